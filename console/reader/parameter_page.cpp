// The reader parameter page: information read, band and channel lists,
// parameter write and factory restore, relays.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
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
#include "reader/parameter_page.h"
#include "reader/progress_window.h"
#include "reader/text_helpers.h"
#include "reader/workmode_group.h"
#include "widgets/controls.h"
#include "widgets/key_filters.h"
#include "widgets/widgets.h"

namespace rq71::console {

using namespace ui;

ParameterPage::ParameterPage(PageHost& host, QWidget* parent) : ReaderPage("TabSheet_CMD", host, parent) {
    // build() creates every control that connectHandlers() wires, so it has to run first. The
    // lists' starting choices wait for start().
    build();
    connectHandlers();
}

void ParameterPage::start() {
    // The lists are filled before their entries are chosen: on an empty QComboBox, setCurrentIndex
    // leaves no selection. The work mode group starts last, after the page's own choices.
    InitComList();
    InitReaderList();
    RadioButton_band[0]->setChecked(true);
    ComboBox_baud->setCurrentIndex(3);
    RD_Port->setChecked(true);
    ComboBox_baud2->setCurrentIndex(3);
    ComboBox9->setCurrentIndex(0);
    ComboBox10->setCurrentIndex(0);
    workMode_->start();
}

void ParameterPage::followLink(bool linkOpen) {
    // The read, write and factory buttons follow the link. The relay button is enabled whatever
    // the link state.
    enableAll({Button3, Button5, Button1}, linkOpen);
    workMode_->followLink(linkOpen);
    Button_relay->setEnabled(true);
}

void ParameterPage::connectHandlers() {
    connect(Button2, &QPushButton::clicked, this, &ParameterPage::Action_OpenCOMExecute);
    connect(Button4, &QPushButton::clicked, this, &ParameterPage::Action_CloseCOMExecute);
    connect(ComboBox_AlreadyOpenCOM, &CloseUpComboBox::closedUp, this,
            &ParameterPage::ComboBox_AlreadyOpenCOMCloseUp);
    connect(ComboBox_COM, &QComboBox::activated, this, &ParameterPage::ComboBox_COMChange);
    connect(opnet, &QPushButton::clicked, this, &ParameterPage::opnetClick);
    connect(closenet, &QPushButton::clicked, this, &ParameterPage::closenetClick);
    onSelected(RD_Port, this, [this] { RD_PortClick(); });
    onSelected(RD_Net, this, [this] { RD_NetClick(); });

    connect(Button3, &QPushButton::clicked, this, &ParameterPage::Action_GetReaderInformationExecute);
    connect(Button5, &QPushButton::clicked, this, [this] { Action_SetReaderInformationExecute(false); });
    connect(Button1, &QPushButton::clicked, this, [this] { Action_SetReaderInformationExecute(true); });
    for (int i = 0; i < 5; ++i) onSelected(RadioButton_band[i], this, [this, i] { RadioButton_bandClick(i); });
    connect(CheckBox_SameFre, &QCheckBox::toggled, this, &ParameterPage::CheckBox_SameFreClick);
    connect(ComboBox_dminfre, &QComboBox::activated, this, [this] { ComboBox_dfreSelect(0); });
    connect(ComboBox_dmaxfre, &QComboBox::activated, this, [this] { ComboBox_dfreSelect(1); });
    connect(Button_relay, &QPushButton::clicked, this, &ParameterPage::Button_relayClick);
}

void ParameterPage::build() {
    QWidget* page = this;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(3);
    auto* middle = new QWidget(page);
    auto* mv = new QVBoxLayout(middle);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(3);
    mv->addWidget(buildInformationGroup());
    mv->addWidget(buildRelayGroup());
    mv->addStretch(1);
    // The layout has three columns: the connection panel, then the information and relay groups,
    // then the settings. The work mode group spans all three in row 1 and takes the extra height.
    // sizeControls runs once every control exists.
    grid->addWidget(buildConnectionPanel(), 0, 0);
    grid->addWidget(middle, 0, 1);
    grid->addWidget(buildSettingsGroup(), 0, 2);
    workMode_ = new WorkModeGroup(host_);
    grid->addWidget(workMode_, 1, 0, 1, 3);
    grid->setRowStretch(1, 1);
    sizeControls(page);
}

namespace {
// The margins and spacing shared by the grid groups: serial, network, information, settings and
// bands.
const GridSpacing kGroupGrid{{4, 1, 4, 2}, 4, 1};
}  // namespace

QWidget* ParameterPage::buildConnectionPanel() {
    auto* g = group(nullptr, QStringLiteral("通讯"));
    auto* v = new QVBoxLayout(g);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
    auto* kinds = new QHBoxLayout;
    RD_Port = radio(g, "RD_Port", QStringLiteral("串口"));
    RD_Net = radio(g, "RD_Net", QStringLiteral("网口"));
    kinds->addWidget(RD_Port);
    kinds->addWidget(RD_Net);
    v->addLayout(kinds);

    auto* serial = group(g, QStringLiteral("串口通讯"));
    auto* s = gridIn(serial, kGroupGrid);
    ComboBox_COM = list(serial, "ComboBox_COM");
    Edit_CmdComAddr = edit(serial, "Edit_CmdComAddr", QStringLiteral("FF"), 2);
    takeHexDigits(Edit_CmdComAddr);
    Button2 = button(serial, "Button2", QStringLiteral("打开端口"));
    ComboBox_baud2 = list(serial, "ComboBox_baud2");
    ComboBox_baud2->addItems(rateEntries());
    ComboBox_AlreadyOpenCOM = named(new CloseUpComboBox(serial), "ComboBox_AlreadyOpenCOM");
    Button4 = button(serial, "Button4", QStringLiteral("关闭端口"));
    s->addWidget(label(serial, QStringLiteral("端口：")), 0, 0);
    s->addWidget(ComboBox_COM, 0, 1);
    s->addWidget(label(serial, QStringLiteral("读写器地址：")), 1, 0);
    s->addWidget(Edit_CmdComAddr, 1, 1);
    s->addWidget(label(serial, QStringLiteral("波特率：")), 2, 0);
    s->addWidget(ComboBox_baud2, 2, 1);
    s->addWidget(label(serial, QStringLiteral("已打开端口：")), 3, 0);
    s->addWidget(ComboBox_AlreadyOpenCOM, 3, 1);
    s->addLayout(inRow({Button2, Button4}), 4, 0, 1, 2);
    v->addWidget(serial);

    auto* net = group(g, QStringLiteral("网口通讯"));
    auto* n = gridIn(net, kGroupGrid);
    Edit6 = edit(net, "Edit6", QStringLiteral("6000"));
    Edit6->setMinimumWidth(48);
    Edit7 = edit(net, "Edit7", QStringLiteral("192.168.1.192"));
    Edit8 = edit(net, "Edit8", QStringLiteral("FF"), 2);
    Edit8->setFixedWidth(30);
    opnet = button(net, "opnet", QStringLiteral("打开"));
    closenet = button(net, "closenet", QStringLiteral("关闭"));
    opnet->setEnabled(false);
    closenet->setEnabled(false);
    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(4);
    portRow->addWidget(label(net, QStringLiteral("端口：")));
    portRow->addWidget(Edit6, 1);
    portRow->addWidget(label(net, QStringLiteral("读写器地址：")));
    portRow->addWidget(Edit8);
    n->addLayout(portRow, 0, 0, 1, 2);
    n->addWidget(label(net, QStringLiteral("IP地址：")), 1, 0);
    n->addWidget(Edit7, 1, 1);
    n->addLayout(inRow({opnet, closenet}), 2, 0, 1, 2);
    v->addWidget(net);
    g->setFixedWidth(226);
    return g;
}

QWidget* ParameterPage::buildInformationGroup() {
    auto* g = group(nullptr, QStringLiteral("读写器信息"));
    auto* l = gridIn(g, kGroupGrid);
    Edit_Type = display(g, "Edit_Type");
    Edit_Version = display(g, "Edit_Version");
    ISO180006B = check(g, "ISO180006B", QStringLiteral("ISO18000-6B"));
    EPCC1G2 = check(g, "EPCC1G2", QStringLiteral("EPCC1-G2"));
    // Display only: the operator does not tick these.
    ISO180006B->setAttribute(Qt::WA_TransparentForMouseEvents);
    ISO180006B->setFocusPolicy(Qt::NoFocus);
    EPCC1G2->setAttribute(Qt::WA_TransparentForMouseEvents);
    EPCC1G2->setFocusPolicy(Qt::NoFocus);
    Edit_ComAdr = display(g, "Edit_ComAdr");
    Edit_powerdBm = display(g, "Edit_powerdBm");
    Edit_scantime = display(g, "Edit_scantime");
    Edit_dminfre = display(g, "Edit_dminfre");
    Edit_dmaxfre = display(g, "Edit_dmaxfre");
    Button3 = button(g, "Button3", QStringLiteral("获得读写器信息"));
    l->addWidget(label(g, QStringLiteral("型号：")), 0, 0);
    l->addWidget(Edit_Type, 0, 1);
    l->addWidget(label(g, QStringLiteral("版本：")), 0, 2);
    l->addWidget(Edit_Version, 0, 3);
    l->addWidget(label(g, QStringLiteral("地址：")), 1, 0);
    l->addWidget(Edit_ComAdr, 1, 1);
    l->addWidget(label(g, QStringLiteral("功率：")), 1, 2);
    l->addWidget(Edit_powerdBm, 1, 3);
    l->addWidget(label(g, QStringLiteral("支持协议：")), 2, 0);
    auto* protocols = new QHBoxLayout;
    protocols->addWidget(ISO180006B);
    protocols->addWidget(EPCC1G2);
    l->addLayout(protocols, 2, 1, 1, 3);
    l->addWidget(label(g, QStringLiteral("询查命令最大响应时间：")), 3, 0, 1, 2);
    l->addWidget(Edit_scantime, 3, 2, 1, 2);
    l->addWidget(label(g, QStringLiteral("最低频率：")), 4, 0);
    l->addWidget(Edit_dminfre, 4, 1);
    l->addWidget(label(g, QStringLiteral("最高频率：")), 4, 2);
    l->addWidget(Edit_dmaxfre, 4, 3);
    l->addWidget(Button3, 5, 0, 1, 4);
    l->setColumnStretch(1, 1);
    l->setColumnStretch(3, 1);
    return g;
}

QWidget* ParameterPage::buildSettingsGroup() {
    auto* g = group(nullptr, QStringLiteral("设置读写器参数"));
    auto* l = gridIn(g, kGroupGrid);
    Edit_NewComAdr = edit(g, "Edit_NewComAdr", QStringLiteral("00"), 2);
    takeHexDigits(Edit_NewComAdr);
    ComboBox_PowerDbm = list(g, "ComboBox_PowerDbm");
    // The power entries run from 0 to 30, so an entry's index equals its dBm value, and the write
    // sends currentIndex as the power.
    for (int i = 0; i <= 30; ++i) ComboBox_PowerDbm->addItem(QString::number(i));
    ComboBox_dminfre = list(g, "ComboBox_dminfre");
    ComboBox_dmaxfre = list(g, "ComboBox_dmaxfre");
    // Tags 0 and 1 match the tags the connections pass to ComboBox_dfreSelect: 0 for the low list,
    // 1 for the high list.
    ComboBox_dminfre->setProperty("Tag", 0);
    ComboBox_dmaxfre->setProperty("Tag", 1);
    CheckBox_SameFre = check(g, "CheckBox_SameFre", QStringLiteral("单频点"));
    ComboBox_baud = list(g, "ComboBox_baud");
    ComboBox_baud->addItems(rateEntries());
    ComboBox_scantime = list(g, "ComboBox_scantime");
    l->addWidget(label(g, QStringLiteral("地址(HEX)：")), 0, 0);
    l->addWidget(Edit_NewComAdr, 0, 1);
    l->addWidget(label(g, QStringLiteral("功率：")), 1, 0);
    l->addWidget(ComboBox_PowerDbm, 1, 1);
    l->addWidget(label(g, QStringLiteral("最低频率：")), 2, 0);
    l->addWidget(ComboBox_dminfre, 2, 1);
    l->addWidget(label(g, QStringLiteral("最高频率：")), 3, 0);
    l->addWidget(ComboBox_dmaxfre, 3, 1);
    l->addWidget(CheckBox_SameFre, 4, 1);
    l->addWidget(label(g, QStringLiteral("波特率：")), 5, 0);
    l->addWidget(ComboBox_baud, 5, 1);
    auto* scan = new QHBoxLayout;
    scan->addWidget(label(g, QStringLiteral("询查命令最大响应时间：")));
    scan->addWidget(ComboBox_scantime, 1);
    l->addLayout(scan, 6, 0, 1, 2);

    auto* bands = group(g, QStringLiteral("频段选择"));
    auto* b = gridIn(bands, kGroupGrid);
    static const char* const names[5] = {"RadioButton_band1", "RadioButton_band2", "RadioButton_band3",
                                         "RadioButton_band4", "RadioButton_band5"};
    static const char* const captions[5] = {"User band", "Chinese band2", "US band", "Korean band", "EU band"};
    for (int i = 0; i < 5; ++i) {
        RadioButton_band[i] = radio(bands, names[i], QString::fromLatin1(captions[i]));
        // i/2 and i%2 place two bands per row: 0 and 1 on row 0, 2 and 3 on row 1, band 4 alone on
        // row 2. i is also the code checkedBand returns.
        b->addWidget(RadioButton_band[i], i / 2, i % 2);
    }
    l->addWidget(bands, 7, 0, 1, 2);
    Button5 = button(g, "Button5", QStringLiteral("设置参数"));
    Button1 = button(g, "Button1", QStringLiteral("恢复出厂参数"));
    l->addLayout(inRow({Button5, Button1}), 8, 0, 1, 2);
    g->setFixedWidth(250);
    return g;
}

QWidget* ParameterPage::buildRelayGroup() {
    auto* g = group(nullptr, QStringLiteral("继电器"));
    auto* l = new QHBoxLayout(g);
    l->setContentsMargins(4, 2, 4, 2);
    ComboBox9 = list(g, "ComboBox9");
    ComboBox10 = list(g, "ComboBox10");
    // Both relay lists hold the same two entries in the same order. Button_relayClick tests for
    // the second one.
    for (QComboBox* c : {ComboBox9, ComboBox10}) c->addItems({QStringLiteral("释放"), QStringLiteral("吸合")});
    Button_relay = button(g, "Button_relay", QStringLiteral("设置"));
    l->addWidget(label(g, QStringLiteral("1")));
    l->addWidget(ComboBox9);
    l->addWidget(label(g, QStringLiteral("2")));
    l->addWidget(ComboBox10);
    l->addWidget(Button_relay);
    return g;
}

void ParameterPage::InitReaderList() {
    rebuildChannelLists(0);  // the User band's 63 channels, all chosen
    fillNumbers(ComboBox_scantime, 3, 255, 1, QStringLiteral("*100ms"));
    // Index 7 sends a scan value of 10, because the write sends index + 3. This is the same as the
    // factory scan value.
    ComboBox_scantime->setCurrentIndex(7);
    // Index 30 is 30 dBm.
    ComboBox_PowerDbm->setCurrentIndex(30);
    ComboBox_baud->setCurrentIndex(3);
    ComboBox9->setCurrentIndex(0);
    ComboBox10->setCurrentIndex(0);
}

void ParameterPage::Action_GetReaderInformationExecute() {
    // Every display is cleared first, so a field the read does not refill stays empty. The power
    // list is emptied because it is rebuilt below, with a top that depends on the version.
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
    // The fields below are filled from these buffers even when the read fails. The zeroed version
    // then shows as 00.00 and gives an 18 dBm power list.
    link_.LastReturnCode = GetReaderInformation(&link_.ComAdr, version, &type, protocol, &maxByte, &minByte, &power, &scan,
                                          link_.CurrentPortHandle);

    Edit_Version->setText(ZeroPadInt(version[0], 2) + QStringLiteral(".") + ZeroPadInt(version[1], 2));
    // Two-digit strings compare like their numbers. Minor version 35 gives "35", not below "30",
    // so the list is 0..30. Minor version 12 gives 0..18.
    const int top = ZeroPadInt(version[1], 2) < QStringLiteral("30") ? 18 : 30;
    for (int i = 0; i <= top; ++i) ComboBox_PowerDbm->addItem(QString::number(i));
    ComboBox_PowerDbm->setCurrentIndex(top);
    Edit_ComAdr->setText(hex2(link_.ComAdr));
    Edit_NewComAdr->setText(hex2(link_.ComAdr));
    Edit_scantime->setText(QString::number(scan) + QStringLiteral("*100ms"));
    // The scan list starts at 3, so the index is scan − 3: a scan of 10 selects index 7. A value
    // under 3 clears the selection.
    ComboBox_scantime->setCurrentIndex(scan >= 3 ? scan - 3 : -1);
    Edit_powerdBm->setText(QString::number(power));
    // The power value is also its index. A value beyond the rebuilt list clears the choice, for
    // example 25 on a 0..18 list.
    ComboBox_PowerDbm->setCurrentIndex(power < ComboBox_PowerDbm->count() ? power : -1);

    // A band code above 4 checks no band option and keeps lowFreq_ and highFreq_ from before. The
    // channel number is in the low six bits of each byte, 0..63.
    const int bandCode = decodeBand(maxByte, minByte);
    if (bandCode <= 4) {
        RadioButton_band[bandCode]->setChecked(true);
        lowFreq_ = channelMHz(bandCode, minByte & 0x3F);
        highFreq_ = channelMHz(bandCode, maxByte & 0x3F);
    }
    Edit_dminfre->setText(frequencyText(lowFreq_) + QStringLiteral("MHz"));
    Edit_dmaxfre->setText(frequencyText(highFreq_) + QStringLiteral("MHz"));
    // Different frequencies untick the single-channel box. Equal frequencies leave the box as it
    // was.
    if (lowFreq_ != highFreq_) CheckBox_SameFre->setChecked(false);
    const int minChannel = minByte & 0x3F;
    const int maxChannel = maxByte & 0x3F;
    // A channel number is its list index. A channel beyond the current list clears that list's
    // choice.
    ComboBox_dminfre->setCurrentIndex(minChannel < ComboBox_dminfre->count() ? minChannel : -1);
    ComboBox_dmaxfre->setCurrentIndex(maxChannel < ComboBox_dmaxfre->count() ? maxChannel : -1);
    // Only type 9 writes a model name. Any other type leaves the cleared field empty.
    if (type == 9) Edit_Type->setText(QStringLiteral("RQ71-C"));
    // Both protocol boxes follow one bit, 0x02 of the first protocol byte.
    const bool both = (protocol[0] & 0x02) != 0;
    ISO180006B->setChecked(both);
    EPCC1G2->setChecked(both);
    // An error code of -1 means a failed read writes only the status line, with no tag error box.
    AddCmdLog(QStringLiteral("获取读写器信息"), link_.LastReturnCode, -1);
    link_.informationRead();
}

void ParameterPage::rebuildChannelLists(int bandCode) {
    // Both lists get every channel of the band, with the same entries in each. The widest range is
    // selected: the lowest channel in the low list, the highest in the high list. A band with no
    // channels leaves both lists without a selection.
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

void ParameterPage::RadioButton_bandClick(int bandCode) {
    // Codes 0..3 untick the single-channel box. Band 4 leaves the box as it is.
    if (bandCode <= 3) CheckBox_SameFre->setChecked(false);
    rebuildChannelLists(bandCode);
}

void ParameterPage::CheckBox_SameFreClick() {
    // Ticking copies the low channel into the high list. Unticking changes neither list.
    if (CheckBox_SameFre->isChecked()) ComboBox_dmaxfre->setCurrentIndex(ComboBox_dminfre->currentIndex());
}

void ParameterPage::ComboBox_dfreSelect(int tag) {
    // tag names the list the operator changed. With the single-channel box ticked, the other list
    // follows the changed one. Otherwise an inverted pair is undone by moving the changed list
    // back to the other list's index, then the notice appears. For example, with the high list at
    // 10 and the low list picked at 12, the low list goes back to 10.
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

int ParameterPage::checkedBand() const {
    for (int i = 0; i < 5; ++i)
        if (RadioButton_band[i]->isChecked()) return i;
    // When no band option is checked, the result is 0, the same as the User band.
    return 0;
}

namespace {

// Enables the window and closes the progress window when the write ends,
// also when a conversion error ends it early.
class WriteScope {
public:
    WriteScope(QWidget* window, TfrmProgress* progress) : window_(window), progress_(progress) {
        // The whole window is disabled while the write runs, and the bar starts at 0, centred on
        // the window. Each use of progress_ checks for null.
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
        // The bar moves forward from its current value. Each of the five steps and the closing
        // read adds 20.
        if (progress_) progress_->setPosition(progress_->ProgressBar1->value() + by);
    }
    void finish() {
        // done_ makes the work run only once, so the explicit call and the destructor's call do
        // not close or enable twice.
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

// Texts for one write step. ok, commandError and failed go into the status summary. errorEntry
// begins that step's line in the error box, followed by the hex return code.
struct WriteStep {
    const char16_t* ok;
    const char16_t* commandError;
    const char16_t* failed;
    const char16_t* errorEntry;
};

// Indexed by step number, in the order the loop sends: address, power, frequency, rate, scan time.
constexpr WriteStep kSteps[5] = {
    {u"读写器地址成功", u"读写器地址返回指令错误", u"读写器地址失败", u"读写器地址失败指令返回=0x"},
    {u"功率成功", u"功率返回指令错误", u"功率失败", u"功率dbm失败指令返回=0x"},
    {u"频率成功", u"频率返回指令错误", u"频率失败", u"频率失败指令返回=0x"},
    {u"波特率成功", u"波特率返回指令错误", u"波特率失败", u"波特率失败指令返回=0x"},
    {u"询查时间成功", u"询查时间返回指令错误", u"询查时间失败", u"询查时间失败指令返回=0x"},
};

}  // namespace

void ParameterPage::Action_SetReaderInformationExecute(bool factory) {
    // factory sends fixed values instead of the operator's choices. Both paths send the same five
    // commands in the same order.
    platform::runHandler(this, [this, factory] {
        const int bandCode = checkedBand();
        WriteScope scope(window(), host_.progress());

        // These starting values are the factory values. The operator path overwrites each of them.
        unsigned char minByte = 0x00;
        unsigned char maxByte = 0x3E;
        unsigned char newAddress = 0x00;
        int power = 0;
        unsigned char scan = 10;
        QString prefix;
        if (factory) {
            // Edit_Version reads as two digits, a dot and two digits, so mid(3, 2) is the minor
            // part. It is compared as in the information read: "35" gives 30 dBm, "12" gives 18.
            power = Edit_Version->text().mid(3, 2) < QStringLiteral("30") ? 18 : 30;
            link_.BaudCode = 5;
            // The settings list moves to the entry for rate code 5, so it shows the rate being
            // written.
            ComboBox_baud->setCurrentIndex(indexFromBaudCode(5));
            prefix = QStringLiteral(" 恢复");
        } else {
            minByte = encodeMinByte(bandCode, ComboBox_dminfre->currentIndex());
            maxByte = encodeMaxByte(bandCode, ComboBox_dmaxfre->currentIndex());
            newAddress = static_cast<unsigned char>(platform::hexToInt(Edit_NewComAdr->text()));
            power = ComboBox_PowerDbm->currentIndex();
            link_.BaudCode = static_cast<unsigned char>(baudCodeFromIndex(ComboBox_baud->currentIndex()));
            // The scan list starts at 3, so index 7 sends 10.
            scan = static_cast<unsigned char>(ComboBox_scantime->currentIndex() + 3);
            prefix = QStringLiteral(" 写");
        }

        QString summary;
        QString errors;
        // Every step runs whatever the one before returned. Each result goes to LastReturnCode,
        // and the closing read overwrites it.
        for (int step = 0; step < 5; ++step) {
            scope.advance(20);
            int r = 0;
            switch (step) {
            case 0:
                // The address is sent first and updated right after, so the four later commands go
                // to the new address.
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
                // Error lines are joined with a line break. A failure of the first step gets no
                // break in front of it.
                errors += (step == 0 ? QString() : QStringLiteral("\r\n")) + prefix + QString::fromUtf16(s.errorEntry) +
                          hex2(r) + QStringLiteral("(") + ReturnCodeText(static_cast<unsigned char>(r & 0xFF)) +
                          QStringLiteral(")");
            }
            // The reader keeps a new address it could not store until power-off.
            if (step == 0 && (r == 0 || r == 0x13)) link_.ComAdr = newAddress;
            // A serial port follows the new rate unless no valid reply came.
            if (step == 3 && ComboBox_AlreadyOpenCOM->count() > 0 && link_.CurrentPortHandle >= 1 &&
                link_.CurrentPortHandle <= 255 && r != RQ71_COMMUNICATION_ERROR && r != RQ71_CRC_ERROR) {
                // Only the open-port entry that is selected and matches the handle in use gets the
                // new rate code. Other entries keep their rates.
                const int current = ComboBox_AlreadyOpenCOM->currentIndex();
                if (current >= 0 && entryPort(current) == link_.CurrentPortHandle)
                    link_.setPortRate(current, link_.BaudCode);
            }
        }
        scope.advance(20);
        // The reader is read again so the displays show what it now holds. This read also writes
        // its own status line.
        Action_GetReaderInformationExecute();
        // Closed before the status text and the box, so the box does not appear over a disabled
        // window with the progress window still open.
        scope.finish();
        // Written after the read-back, so the summary replaces the read's log line in panel 0.
        setPanelText(0, timeText() + summary);
        // Only failures other than command errors reach the box. Command errors appear only in the
        // summary.
        if (!errors.isEmpty()) platform::information(this, errors);
    });
}

void ParameterPage::Button_relayClick() {
    // Bit 0 is relay 1 and bit 1 is relay 2. Both lists on their second entry give 3; only relay 2
    // on it gives 2.
    const int relay = (ComboBox9->currentText() == QStringLiteral("吸合") ? 1 : 0) +
                      (ComboBox10->currentText() == QStringLiteral("吸合") ? 2 : 0);
    link_.LastReturnCode = SetRelay(&link_.ComAdr, relay, link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("设置"), link_.LastReturnCode, -1);
}

}  // namespace rq71::console
