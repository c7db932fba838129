// EPC C1G2 memory operations: the repeated read, write, block write, erase,
// write EPC, the PC rule, and the preamble and target fields that the tag
// commands of the page share.
#include <QCheckBox>
#include <QPlainTextEdit>

#include <algorithm>
#include <array>
#include <vector>

#include "RQ71_C.h"
#include "platform/conversion.h"
#include "platform/message_boxes.h"
#include "reader/command_log.h"
#include "reader/epc_page.h"
#include "reader/repeated_tick.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"

namespace rq71::console {

namespace {

// What ReadCard_G2 may write into Data.
constexpr int kReadCapacity = 250;
// The reader's frame: Len counts at most 255 bytes behind it.
constexpr int kMaxLen = 255;
// The PC's length field has five bits.
constexpr int kMaxPcWords = 31;

// Shown when the start address or length field is empty, both when the repeated read starts and
// for each memory command.
const QString kEmptyAddress = QStringLiteral("起始地址或长度为空！请输入！");

}  // namespace

// Sets MaskFlag, MaskAdr and MaskLen for the next command; both addresses are zeroed first, so a
// mask that is off goes out as zeros, and an empty or non-hex edit throws RefusedInput, which ends
// the command in the handler that called it.
void EpcPage::epcPreamble() {
    // With the mask off its edits are not read: the library sends no mask.
    MaskFlag = CheckBox1->isChecked() ? 1 : 0;
    MaskAdr = 0;
    MaskLen = 0;
    if (MaskFlag == 0) return;
    for (const QLineEdit* e : {Edit2, Edit3})
        if (e->text().isEmpty() || !isHexText(e->text())) throw platform::RefusedInput(epc::kBadMask);
    MaskAdr = static_cast<unsigned char>(platform::hexToInt(Edit2->text()));
    MaskLen = static_cast<unsigned char>(platform::hexToInt(Edit3->text()));
}

// Copies the selected EPC's hex digits into EPCBytes and returns its byte count, one per pair of
// digits: "E2001234" gives 4, and five digits give 2.
unsigned char EpcPage::takeEpc(const QComboBox* list) {
    const QString text = list->currentText();
    const auto bytes = text.size() / 2;
    // EPCLength bytes of EPCBytes go out; more than it holds would be read past its end.
    if (bytes > kEpcBytes)
        throw platform::RefusedInput(QStringLiteral("EPC号超过%1个字节，无法对该标签操作！").arg(kEpcBytes));
    if (!isHexText(text)) throw platform::RefusedInput(QStringLiteral("EPC号只能是16进制数！"));
    getCharStr(text, EPCBytes, kEpcBytes);
    return static_cast<unsigned char>(bytes);
}

// Fills PasswordBytes with the four bytes of the edit's eight hex digits; fewer than eight
// characters throws tooShort, and non-hex text throws notHex.
void EpcPage::takePassword(const QLineEdit* e, const QString& tooShort, const QString& notHex) {
    const QString text = e->text();
    if (text.size() < 8) throw platform::RefusedInput(tooShort);
    // All eight digits, or nothing of an earlier password stays in what is sent.
    if (!isHexText(text)) throw platform::RefusedInput(notHex);
    getCharStr(text, PasswordBytes, 4);
}

// Writes the time and both parts of the success text to panel 0.
void EpcPage::showSuccess(const QString& first, const QString& second) {
    setPanelText(0, timeText() + first + second);
}

void EpcPage::requireAddressAndLength() const {
    if (Edit_WordPtr->text().isEmpty() || Edit_Len->text().isEmpty()) throw platform::RefusedInput(kEmptyAddress);
}

// Reads the EPC, password, start word as hex and length as decimal, the length through strToByte
// with the field's name for its error; the bank is 0 for reserved, 2 for TID, 3 for user and 1
// otherwise.
EpcPage::MemoryTarget EpcPage::memoryTarget() {
    MemoryTarget t;
    t.epcLength = takeEpc(ComboBox_EPC2);
    takePassword(Edit_AccessCode2);
    t.wordPtr = static_cast<unsigned char>(platform::hexToInt(Edit_WordPtr->text()));
    t.num = static_cast<unsigned char>(platform::strToByte(Edit_Len->text(), QStringLiteral("读/块擦除长度")));
    t.mem = C_Reserve->isChecked() ? 0 : C_TID->isChecked() ? 2 : C_User->isChecked() ? 3 : 1;
    return t;
}

// Checks in this order, mask, password, empty fields, then the whole target, so the message shown
// is that of the first check that fails.
EpcPage::MemoryTarget EpcPage::memoryCommandTarget() {
    epcPreamble();
    takePassword(Edit_AccessCode2);
    requireAddressAndLength();
    return memoryTarget();
}

// Unchecking stops the timer and says the read ended; checking tests the password and both fields
// once before starting, and a refusal unchecks the button again so it does not look running.
void EpcPage::SpeedButton_Read_G2Click() {
    if (!SpeedButton_Read_G2->isChecked()) {
        Timer_G2_Read->stop();
        setPanelText(0, timeText() + QStringLiteral(" “读数据”结束"));
        return;
    }
    try {
        takePassword(Edit_AccessCode2);
        requireAddressAndLength();
    } catch (const platform::RefusedInput& e) {
        SpeedButton_Read_G2->setChecked(false);
        platform::showRefusal(this, e);
        return;
    }
    Timer_G2_Read->start();
}

// Unchecks the button and reuses its click handler, which stops the timer and reports the end.
void EpcPage::stopRead() {
    SpeedButton_Read_G2->setChecked(false);
    SpeedButton_Read_G2Click();
}

// TagReadBusy keeps a tick that arrives while the previous one still waits on the library or a
// message box from starting a second read.
void EpcPage::Timer_G2_ReadTimer() {
    if (TagReadBusy) return;
    TagReadBusy = true;
    // What cannot be read or sent stops the read once: every tick would
    // refuse it again.
    runRepeatedTick(this, [this] { stopRead(); }, [this] {
        // The button may have been released after the tick was queued.
        if (!SpeedButton_Read_G2->isChecked()) return;
        epcPreamble();
        const MemoryTarget t = memoryTarget();
        // Zeroed on every tick, so nothing from an earlier read is shown.
        std::array<unsigned char, kReadCapacity> words{};
        link_.LastReturnCode = ReadCard_G2(&link_.ComAdr, EPCBytes, t.mem, t.wordPtr, t.num, PasswordBytes, MaskAdr, MaskLen,
                                     MaskFlag, words.data(), t.epcLength, &link_.LastErrorCode, link_.CurrentPortHandle);
        // No reply holds more than the buffer; Num x 2 may say more.
        if (link_.LastReturnCode == 0)
            Memo_DataShow->appendPlainText(getHexStr(getStr(words.data(), std::min(t.num * 2, kReadCapacity))));
        // A LastErrorCode of -1 is logged with the return code; any other value is shown with its
        // tag-error text and then set back to -1, so a later tick shows it only if the command
        // sets it again.
        if (link_.LastErrorCode == -1) {
            AddCmdLog(QStringLiteral("读数据"), link_.LastReturnCode, -1);
        } else {
            setPanelText(0, timeText() + QStringLiteral(" “读数据”返回错误代码=0x") + hex2(link_.LastErrorCode) +
                                QStringLiteral("(") + TagErrorText(static_cast<unsigned char>(link_.LastErrorCode)) +
                                QStringLiteral(")"));
            link_.LastErrorCode = -1;
        }
    });
    TagReadBusy = false;
    if (closeRequested()) window()->close();
}

// Write goes straight to writeWords, which runs its own handler; the other senders run the shared
// checks, and only BlockErase then sends a command, so any other sender just validates the fields.
void EpcPage::Action_ShowOrChangeDataExecute(DataAction sender) {
    if (sender == DataAction::Write) {
        writeWords(false);
        return;
    }
    platform::runHandler(this, [this, sender] {
        const MemoryTarget t = memoryCommandTarget();
        if (sender != DataAction::BlockErase) return;
        if (t.wordPtr < 1 && C_EPC->isChecked()) {
            // Word 0 of the EPC bank is the tag's CRC.
            platform::information(this, QStringLiteral("擦除EPC区的起始地址长度必须大于等于0x01！请重新输入！"));
            return;
        }
        link_.LastReturnCode = EraseCard_G2(&link_.ComAdr, EPCBytes, t.mem, t.wordPtr, t.num, PasswordBytes, MaskAdr, MaskLen,
                                      MaskFlag, t.epcLength, &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("擦除数据"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “擦除数据”指令返回=0x00"), QStringLiteral("(擦除数据成功)"));
    });
}

void EpcPage::Button_writeblockClick() { writeWords(true); }

// Shared by write and block write; block chooses WriteBlock_G2, and both take the same arguments.
void EpcPage::writeWords(bool block) {
    platform::runHandler(this, [this, block] {
        MemoryTarget t = memoryCommandTarget();
        const QString typed = Edit_WriteData->text();
        // Whole words only, four hex digits each: "0011" passes, "00112" is refused.
        if (typed.isEmpty() || typed.size() % 4 != 0 || !isHexText(typed)) {
            platform::information(this, epc::kWholeWords);
            return;
        }
        QString hex = typed;
        // With the PC rule on and the EPC bank chosen, the write starts at word 1 with the PC in
        // front: typed "11112222" with PC "1000" sends "100011112222", six bytes at word 1.
        if (CheckBox2->isChecked() && C_EPC->isChecked()) {
            // The PC goes out as typed; anything but one word would shift the data.
            if (Edit_PC->text().size() != 4 || !isHexText(Edit_PC->text())) {
                platform::information(this, QStringLiteral("PC值必须为4位16进制数！请重新输入！"));
                return;
            }
            if (typed.size() / 4 > kMaxPcWords) {
                platform::information(this, QStringLiteral("自动计算并添加PC时，写数据不能超过%1个字！").arg(kMaxPcWords));
                return;
            }
            t.wordPtr = 1;
            hex = Edit_PC->text() + typed;
        }
        const int writeLength = static_cast<int>(hex.size() / 2);
        // Data bytes plus EPC bytes plus 12, or 14 with the mask, must not pass 255: 200 data
        // bytes and a 12-byte EPC give 224 and go out, 240 and 12 give 264 and are refused.
        if (writeLength + t.epcLength + (MaskFlag == 1 ? 14 : 12) > kMaxLen) {
            platform::information(this, QStringLiteral("写数据过长，超出一条指令的长度！请减少写入的字数！"));
            return;
        }
        std::vector<unsigned char> bytes(static_cast<std::size_t>(writeLength), 0);
        getCharStr(hex, bytes.data(), writeLength);
        const auto command = block ? WriteBlock_G2 : WriteCard_G2;
        link_.LastReturnCode = command(&link_.ComAdr, EPCBytes, t.mem, t.wordPtr, static_cast<unsigned char>(writeLength),
                                 bytes.data(), PasswordBytes, MaskAdr, MaskLen, MaskFlag, 0, t.epcLength,
                                 &link_.LastErrorCode, link_.CurrentPortHandle);
        const QString name = block ? QStringLiteral("块写") : QStringLiteral("写数据");
        AddCmdLog(name, link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “") + name + QStringLiteral("”指令返回=0x00"),
                        QStringLiteral("(数据完全写入成功)"));
    });
}

// Writing an EPC needs neither a listed EPC nor the mask; it uses its own password edit and the
// same whole-word rule as the data write.
void EpcPage::Action_WriteEPC_G2Execute() {
    platform::runHandler(this, [this] {
        takePassword(Edit_AccessCode3);
        const QString text = Edit_WriteEPC->text();
        if (text.size() % 4 != 0 || !isHexText(text)) throw platform::RefusedInput(epc::kWholeWords);
        const int length = static_cast<int>(text.size() / 2);
        // At least one byte, so data() points at storage even when the text is empty and length is
        // 0.
        std::vector<unsigned char> newEpc(static_cast<std::size_t>(std::max(length, 1)), 0);
        getCharStr(text, newEpc.data(), length);
        link_.LastReturnCode = WriteEPC_G2(&link_.ComAdr, PasswordBytes, newEpc.data(), static_cast<unsigned char>(length),
                                     &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("写EPC"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “写EPC”指令返回=0x00"), QStringLiteral("(写EPC成功)"));
    });
}

void EpcPage::Button16Click() { Memo_DataShow->clear(); }

// Derives the PC word from the length of the typed data: the word count times 8 as two upper-case
// hex digits, then "00"; 2 words give 16, shown as "1000", and 6 words give 48, shown as "3000".
// When the rule is off, another bank is chosen or the length is not whole words, Edit_PC keeps its
// text.
void EpcPage::applyPcRule() {
    const auto length = Edit_WriteData->text().trimmed().size();
    if (!CheckBox2->isChecked() || length % 4 != 0 || !C_EPC->isChecked()) return;
    const auto words = static_cast<int>(length / 4);
    // The field cannot say more; the write refuses such data.
    if (words > kMaxPcWords) return;
    Edit_PC->setText(QStringLiteral("%1").arg((words & 0x3F) * 8, 2, 16, QLatin1Char('0')).toUpper() +
                     QStringLiteral("00"));
}

// Turning the rule on with the EPC bank chosen sets the start word to 02 and locks it; turning it
// off unlocks the field and leaves its text.
void EpcPage::CheckBox2Click() {
    if (CheckBox2->isChecked() && C_EPC->isChecked()) {
        Edit_WordPtr->setText(QStringLiteral("02"));
        Edit_WordPtr->setReadOnly(true);
    }
    if (!CheckBox2->isChecked()) {
        Edit_WordPtr->setReadOnly(false);
        return;
    }
    applyPcRule();
}

// The PC is computed again on every change of the data.
void EpcPage::Edit_WriteDataChange() { applyPcRule(); }

// Choosing the EPC bank locks the start word at 02 while the PC rule is on, and unlocks it
// otherwise.
void EpcPage::C_EPCClick() {
    if (CheckBox2->isChecked()) {
        Edit_WordPtr->setReadOnly(true);
        Edit_WordPtr->setText(QStringLiteral("02"));
    } else {
        Edit_WordPtr->setReadOnly(false);
    }
}

// The other banks unlock the start word and leave its text as it is.
void EpcPage::C_ReserveClick() { Edit_WordPtr->setReadOnly(false); }
void EpcPage::C_TIDClick() { Edit_WordPtr->setReadOnly(false); }
void EpcPage::C_UserClick() { Edit_WordPtr->setReadOnly(false); }

}  // namespace rq71::console
