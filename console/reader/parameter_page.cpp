// The reader parameter page: information read, band and channel lists,
// parameter write and factory restore, relays.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "RQ71_C.h"
#include "platform/conversion.h"
#include "platform/message_boxes.h"
#include "reader/command_log.h"
#include "reader/main_window.h"
#include "reader/progress_window.h"
#include "reader/text_helpers.h"
#include "widgets/widgets.h"

namespace rq71::console {

void TfrmRQ71_Cdemomain::Action_GetReaderInformationExecute() {
    for (QLineEdit* e : {Edit_Type, Edit_Version, Edit_ComAdr, Edit_powerdBm, Edit_scantime, Edit_dminfre,
                         Edit_dmaxfre})
        e->clear();
    ISO180006B->setChecked(false);
    EPCC1G2->setChecked(false);
    ComboBox_PowerDbm->clear();

    unsigned char version[2] = {0, 0};
    unsigned char type = 0;
    unsigned char protocol[2] = {0, 0};
    unsigned char maxByte = 0;
    unsigned char minByte = 0;
    unsigned char power = 0;
    unsigned char scan = 0;
    link_.LastReturnCode = GetReaderInformation(&link_.ComAdr, version, &type, protocol, &maxByte, &minByte, &power, &scan,
                                          link_.CurrentPortHandle);

    Edit_Version->setText(ZeroPadInt(version[0], 2) + QStringLiteral(".") + ZeroPadInt(version[1], 2));
    const int top = ZeroPadInt(version[1], 2) < QStringLiteral("30") ? 18 : 30;
    for (int i = 0; i <= top; ++i) ComboBox_PowerDbm->addItem(QString::number(i));
    ComboBox_PowerDbm->setCurrentIndex(top);
    Edit_ComAdr->setText(hex2(link_.ComAdr));
    Edit_NewComAdr->setText(hex2(link_.ComAdr));
    Edit_scantime->setText(QString::number(scan) + QStringLiteral("*100ms"));
    ComboBox_scantime->setCurrentIndex(scan >= 3 ? scan - 3 : -1);
    Edit_powerdBm->setText(QString::number(power));
    ComboBox_PowerDbm->setCurrentIndex(power < ComboBox_PowerDbm->count() ? power : -1);

    const int bandCode = decodeBand(maxByte, minByte);
    if (bandCode <= 4) {
        RadioButton_band[bandCode]->setChecked(true);
        lowFreq_ = channelMHz(bandCode, minByte & 0x3F);
        highFreq_ = channelMHz(bandCode, maxByte & 0x3F);
    }
    Edit_dminfre->setText(frequencyText(lowFreq_) + QStringLiteral("MHz"));
    Edit_dmaxfre->setText(frequencyText(highFreq_) + QStringLiteral("MHz"));
    if (lowFreq_ != highFreq_) CheckBox_SameFre->setChecked(false);
    const int minChannel = minByte & 0x3F;
    const int maxChannel = maxByte & 0x3F;
    ComboBox_dminfre->setCurrentIndex(minChannel < ComboBox_dminfre->count() ? minChannel : -1);
    ComboBox_dmaxfre->setCurrentIndex(maxChannel < ComboBox_dmaxfre->count() ? maxChannel : -1);
    if (type == 9) Edit_Type->setText(QStringLiteral("RQ71-C"));
    const bool both = (protocol[0] & 0x02) != 0;
    ISO180006B->setChecked(both);
    EPCC1G2->setChecked(both);
    AddCmdLog(QStringLiteral("获取读写器信息"), link_.LastReturnCode, -1);
}

void TfrmRQ71_Cdemomain::rebuildChannelLists(int bandCode) {
    ComboBox_dminfre->clear();
    ComboBox_dmaxfre->clear();
    const Band& b = band(bandCode);
    for (int n = 0; n < b.channels; ++n) {
        const QString entry = frequencyText(channelMHz(bandCode, n)) + QStringLiteral(" MHz");
        ComboBox_dminfre->addItem(entry);
        ComboBox_dmaxfre->addItem(entry);
    }
    ComboBox_dminfre->setCurrentIndex(0);
    ComboBox_dmaxfre->setCurrentIndex(b.channels - 1);
}

void TfrmRQ71_Cdemomain::RadioButton_bandClick(int bandCode) {
    if (bandCode <= 3) CheckBox_SameFre->setChecked(false);
    rebuildChannelLists(bandCode);
}

void TfrmRQ71_Cdemomain::CheckBox_SameFreClick() {
    if (CheckBox_SameFre->isChecked()) ComboBox_dmaxfre->setCurrentIndex(ComboBox_dminfre->currentIndex());
}

void TfrmRQ71_Cdemomain::ComboBox_dfreSelect(int tag) {
    if (CheckBox_SameFre->isChecked()) {
        if (tag == 1)
            ComboBox_dminfre->setCurrentIndex(ComboBox_dmaxfre->currentIndex());
        else
            ComboBox_dmaxfre->setCurrentIndex(ComboBox_dminfre->currentIndex());
        return;
    }
    if (ComboBox_dminfre->currentIndex() > ComboBox_dmaxfre->currentIndex()) {
        if (tag == 0)
            ComboBox_dminfre->setCurrentIndex(ComboBox_dmaxfre->currentIndex());
        else
            ComboBox_dmaxfre->setCurrentIndex(ComboBox_dminfre->currentIndex());
        platform::errorNotice(this, QStringLiteral("最低频率应小于或等于最高频率"));
    }
}

int TfrmRQ71_Cdemomain::checkedBand() const {
    for (int i = 0; i < 5; ++i)
        if (RadioButton_band[i]->isChecked()) return i;
    return 0;
}

namespace {

// Enables the window and closes the progress window when the write ends,
// also when a conversion error ends it early.
class WriteScope {
public:
    WriteScope(QWidget* window, TfrmProgress* progress) : window_(window), progress_(progress) {
        window_->setEnabled(false);
        if (progress_) {
            progress_->setPosition(0);
            progress_->showCentredOn(window_);
        }
    }
    ~WriteScope() { finish(); }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    void advance(int by) {
        if (progress_) progress_->setPosition(progress_->ProgressBar1->value() + by);
    }
    void finish() {
        if (done_) return;
        done_ = true;
        if (progress_) progress_->close();
        window_->setEnabled(true);
    }

private:
    QWidget* window_;
    TfrmProgress* progress_;
    bool done_ = false;
};

struct WriteStep {
    const char16_t* ok;
    const char16_t* commandError;
    const char16_t* failed;
    const char16_t* errorEntry;
};

constexpr WriteStep kSteps[5] = {
    {u"读写器地址成功", u"读写器地址返回指令错误", u"读写器地址失败", u"读写器地址失败指令返回=0x"},
    {u"功率成功", u"功率返回指令错误", u"功率失败", u"功率dbm失败指令返回=0x"},
    {u"频率成功", u"频率返回指令错误", u"频率失败", u"频率失败指令返回=0x"},
    {u"波特率成功", u"波特率返回指令错误", u"波特率失败", u"波特率失败指令返回=0x"},
    {u"询查时间成功", u"询查时间返回指令错误", u"询查时间失败", u"询查时间失败指令返回=0x"},
};

}  // namespace

void TfrmRQ71_Cdemomain::Action_SetReaderInformationExecute(bool factory) {
    platform::runHandler(this, [this, factory] {
        const int bandCode = checkedBand();
        WriteScope scope(this, progress_);

        unsigned char minByte = 0x00;
        unsigned char maxByte = 0x3E;
        unsigned char newAddress = 0x00;
        int power = 0;
        unsigned char scan = 10;
        QString prefix;
        if (factory) {
            power = Edit_Version->text().mid(3, 2) < QStringLiteral("30") ? 18 : 30;
            link_.BaudCode = 5;
            ComboBox_baud->setCurrentIndex(indexFromBaudCode(5));
            prefix = QStringLiteral(" 恢复");
        } else {
            minByte = encodeMinByte(bandCode, ComboBox_dminfre->currentIndex());
            maxByte = encodeMaxByte(bandCode, ComboBox_dmaxfre->currentIndex());
            newAddress = static_cast<unsigned char>(platform::hexToInt(Edit_NewComAdr->text()));
            power = ComboBox_PowerDbm->currentIndex();
            link_.BaudCode = static_cast<unsigned char>(baudCodeFromIndex(ComboBox_baud->currentIndex()));
            scan = static_cast<unsigned char>(ComboBox_scantime->currentIndex() + 3);
            prefix = QStringLiteral(" 写");
        }

        QString summary;
        QString errors;
        for (int step = 0; step < 5; ++step) {
            scope.advance(20);
            int r = 0;
            switch (step) {
            case 0:
                r = WriteComAdr(&link_.ComAdr, &newAddress, link_.CurrentPortHandle);
                break;
            case 1: r = SetPowerDbm(&link_.ComAdr, power, link_.CurrentPortHandle); break;
            case 2: r = Writedfre(&link_.ComAdr, &maxByte, &minByte, link_.CurrentPortHandle); break;
            case 3: r = Writebaud(&link_.ComAdr, &link_.BaudCode, link_.CurrentPortHandle); break;
            default: r = WriteScanTime(&link_.ComAdr, &scan, link_.CurrentPortHandle); break;
            }
            link_.LastReturnCode = r;
            const WriteStep& s = kSteps[step];
            if (r == 0) {
                summary += prefix + QString::fromUtf16(s.ok);
            } else if (r == RQ71_REPLY_COMMAND_ERROR) {
                summary += prefix + QString::fromUtf16(s.commandError);
            } else {
                summary += prefix + QString::fromUtf16(s.failed);
                errors += (step == 0 ? QString() : QStringLiteral("\r\n")) + prefix + QString::fromUtf16(s.errorEntry) +
                          hex2(r) + QStringLiteral("(") + ReturnCodeText(static_cast<unsigned char>(r & 0xFF)) +
                          QStringLiteral(")");
            }
            // The reader keeps a new address it could not store until power-off.
            if (step == 0 && (r == 0 || r == 0x13)) link_.ComAdr = newAddress;
            // A serial port follows the new rate unless no valid reply came.
            if (step == 3 && ComboBox_AlreadyOpenCOM->count() > 0 && link_.CurrentPortHandle >= 1 &&
                link_.CurrentPortHandle <= 255 && r != RQ71_COMMUNICATION_ERROR && r != RQ71_CRC_ERROR) {
                const int current = ComboBox_AlreadyOpenCOM->currentIndex();
                if (current >= 0 && entryPort(current) == link_.CurrentPortHandle)
                    ComboBox_AlreadyOpenCOM->setItemData(current, link_.BaudCode, kBaudRole);
            }
        }
        scope.advance(20);
        Action_GetReaderInformationExecute();
        scope.finish();
        setPanelText(0, timeText() + summary);
        if (!errors.isEmpty()) platform::information(this, errors);
    });
}

void TfrmRQ71_Cdemomain::Button_relayClick() {
    const int relay = (ComboBox9->currentText() == QStringLiteral("吸合") ? 1 : 0) +
                      (ComboBox10->currentText() == QStringLiteral("吸合") ? 2 : 0);
    link_.LastReturnCode = SetRelay(&link_.ComAdr, relay, link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("设置"), link_.LastReturnCode, -1);
}

}  // namespace rq71::console
