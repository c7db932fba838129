// The memory operations of the EPC C1G2 page offscreen against the simulated
// reader: read, write, block write and erase round trips, the PC rule, tag
// errors, and every refusal before a library call.
#include <QTest>

#include "console_epc_fixture.h"

namespace rq71::console {
namespace {

using namespace epctest;

// Refusal texts are compared exactly, line break included.
const QString kWholeWords = QStringLiteral("请输入以字为单位的16进制数！\r\n例如：1234、12345678");
const QString kShortPassword = QStringLiteral("访问密码小于8位！请重新输入！");
const QString kLongEpc = QStringLiteral("EPC号超过36个字节，无法对该标签操作！");
const QString kBadMask =
    QStringLiteral("EPC掩模已使能：掩模起始字节地址和掩模字节数不能为空，且只能是16进制数！请重新输入！");

// Reads two hex digits per byte and drops an odd trailing digit, so "1111" gives {0x11, 0x11} and
// "123" gives {0x12}.
Bytes bytesOf(const QString& hex) {
    Bytes b;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<std::uint8_t>(hex.mid(i, 2).toUInt(nullptr, 16)));
    return b;
}

// Word w of the user bank is bytes 2w and 2w + 1, so from 0 with 4 words gives bytes 0 to 7. The
// tag's user bank must be at least 2 × (from + words) bytes long.
Bytes userWords(const sim::G2Tag& t, std::size_t from, std::size_t words) {
    return Bytes(t.user.begin() + static_cast<std::ptrdiff_t>(2 * from),
                 t.user.begin() + static_cast<std::ptrdiff_t>(2 * (from + words)));
}

// Every test starts with kA listed in the EPC lists and with the requests from the set-up
// inventory cleared, so only the test's own commands are counted.
class ConsoleEpcMemory : public ConsoleEpc {
protected:
    void SetUp() override {
        ConsoleEpc::SetUp();
        tag = addTag(kA);
        inventory();
        // The memory commands name their tag through ComboBox_EPC2, so it must show kA.
        ASSERT_EQ(control<QComboBox>(w, "ComboBox_EPC2")->currentText(), hexOf(kA));
        reader->sim().clearRequests();
    }
    sim::TagId tag = 0;
};

// Default fields: pointer 00, length 4, an all-zero password, mask off.
TEST_F(ConsoleEpcMemory, UserBankReadWriteEraseRoundTrip) {
    click(control<QRadioButton>(w, "C_User"));
    retype(control<QLineEdit>(w, "Edit_WriteData"), QStringLiteral("1111222233334444"));
    // Layout: 4 data words, 6 EPC words since kA is 12 bytes, the EPC, bank 3 (user), pointer 0,
    // the eight data bytes, and the password.
    click(control<QPushButton>(w, "Button_DataWrite"));
    EXPECT_EQ(line(w), QStringLiteral(" “写数据”指令返回=0x00(数据完全写入成功)"));
    EXPECT_EQ(userWords(tagNow(tag), 0, 4), bytesOf(QStringLiteral("1111222233334444")));
    // Word count, EPC word count and EPC, bank, pointer, data, password.
    EXPECT_EQ(reader->params(code::kWrite),
              std::vector<Bytes>{join({{4, 6}, kA, {3, 0}, bytesOf(QStringLiteral("1111222233334444")), {0, 0, 0, 0}})});

    // A read from the broadcast address takes on the reader's own.
    w->link().ComAdr = 0xFF;
    // The first read tick replaces the broadcast address 0xFF with the reader's own address, 0x00.
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    fireTimer(w, "Timer_G2_Read");
    EXPECT_EQ(line(w), QStringLiteral(" “读数据” : 执行成功"));
    EXPECT_EQ(w->link().ComAdr, 0x00);
    fireTimer(w, "Timer_G2_Read");
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “读数据”结束"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_G2_Read")->isActive());
    // Each tick adds one line to the memo, so two ticks show the four words twice.
    EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow")->toPlainText(), QStringLiteral("1111222233334444\n1111222233334444"));
    // Layout: EPC word count, the EPC, bank 3, pointer 0, word count 4, and the password.
    EXPECT_EQ(reader->params(code::kRead).back(), join({{6}, kA, {3, 0, 4}, {0, 0, 0, 0}}));
    idle(w);

    // Erase two words from word 1; the erase keeps the broadcast address.
    w->link().ComAdr = 0xFF;
    // Erasing two words from word 1 clears words 1 and 2: 1111 2222 3333 4444 becomes 1111 0000
    // 0000 4444.
    retype(control<QLineEdit>(w, "Edit_WordPtr"), QStringLiteral("01"));
    retype(control<QLineEdit>(w, "Edit_Len"), QStringLiteral("2"));
    click(control<QPushButton>(w, "Button_BlockErase"));
    EXPECT_EQ(line(w), QStringLiteral(" “擦除数据”指令返回=0x00(擦除数据成功)"));
    // Unlike the read, the erase leaves the broadcast address unchanged.
    EXPECT_EQ(w->link().ComAdr, 0xFF);
    EXPECT_EQ(userWords(tagNow(tag), 0, 4), bytesOf(QStringLiteral("1111000000004444")));
    EXPECT_EQ(reader->params(code::kErase), std::vector<Bytes>{join({{6}, kA, {3, 1, 2}, {0, 0, 0, 0}})});

    // Block write at word 2.
    retype(control<QLineEdit>(w, "Edit_WordPtr"), QStringLiteral("02"));
    retype(control<QLineEdit>(w, "Edit_WriteData"), QStringLiteral("ABCD"));
    // The block write sends one data word, 0xABCD, at word 2, with the same EPC and password
    // framing as the write.
    click(control<QPushButton>(w, "Button_writeblock"));
    EXPECT_EQ(line(w), QStringLiteral(" “块写”指令返回=0x00(数据完全写入成功)"));
    EXPECT_EQ(reader->params(code::kWriteBlock),
              std::vector<Bytes>{join({{1, 6}, kA, {3, 2, 0xAB, 0xCD}, {0, 0, 0, 0}})});

    retype(control<QLineEdit>(w, "Edit_WordPtr"), QStringLiteral("00"));
    retype(control<QLineEdit>(w, "Edit_Len"), QStringLiteral("4"));
    control<QPlainTextEdit>(w, "Memo_DataShow")->clear();
    // Pointer 0 and length 4 read the whole result: ABCD has replaced the cleared word 2.
    readTicks();
    EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow")->toPlainText(), QStringLiteral("11110000ABCD4444"));
    // Button16 empties the memo.
    click(control<QPushButton>(w, "Button16"));
    EXPECT_TRUE(control<QPlainTextEdit>(w, "Memo_DataShow")->toPlainText().isEmpty());
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
}

TEST_F(ConsoleEpcMemory, LockedMemoryRaisesTheTagErrorBox) {
    // A permanently locked user bank makes the simulated tag refuse every write to it.
    editTag(tag, [](sim::G2Tag& t) { t.locks[sim::g2::kUserBank] = sim::g2::kPermanentlyLocked; });
    click(control<QRadioButton>(w, "C_User"));
    struct Case {
        QPushButton* button;
        const char* name;
    };
    // Each of the three writing commands is checked with its own name in the message.
    for (const Case c : {Case{control<QPushButton>(w, "Button_DataWrite"), "写数据"}, Case{control<QPushButton>(w, "Button_writeblock"), "块写"},
                         Case{control<QPushButton>(w, "Button_BlockErase"), "擦除数据"}}) {
        SCOPED_TRACE(c.name);
        boxes().clear();
        // LastErrorCode is set to -1 beforehand to show that the tag error does not change it.
        w->link().LastErrorCode = -1;
        click(c.button);
        const QString expected = QStringLiteral(" “") + QString::fromUtf8(c.name) +
                                 QStringLiteral("” 指令返回=0xFC(电子标签返回错误代码)\r\nErrorCode=0x04(存储器锁定 "
                                                "存储位置锁定或永久锁定，且不可写入)");
        // Each refusal shows one error box, titled 错误提示, with return code 0xFC and the tag's error
        // code 0x04; the same text goes to the status line.
        ASSERT_EQ(boxes().boxes.size(), 1u);
        EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("错误提示"));
        EXPECT_EQ(boxes().boxes[0].text, expected);
        EXPECT_EQ(line(w), expected);
        EXPECT_EQ(w->link().LastErrorCode, -1);
        idle(w);
    }

    // The read shows a tag error in the status bar instead: past the bank.
    boxes().clear();
    // Word 0x40 is past the end of the simulated user bank, so the tag answers with error 0x03.
    retype(control<QLineEdit>(w, "Edit_WordPtr"), QStringLiteral("40"));
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    fireTimer(w, "Timer_G2_Read");
    EXPECT_EQ(line(w), QStringLiteral(" “读数据”返回错误代码=0x03(存储器超限或不被支持的PC值 "
                                      "规定存储位置不存在或标签不支持PC值)"));
    EXPECT_EQ(w->link().LastErrorCode, -1);
    // The read stays running after a tag error and shows no data and no box.
    EXPECT_TRUE(control<QToolButton>(w, "SpeedButton_Read_G2")->isChecked());
    EXPECT_TRUE(control<QPlainTextEdit>(w, "Memo_DataShow")->toPlainText().isEmpty());
    EXPECT_TRUE(boxes().boxes.empty());
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
}

// With the PC rule on, the pointer is fixed at 02 and read-only, and Edit_PC follows the write
// data as word count × 0x0800: one word gives 0800, two words 1000, six words (24 digits) 3000, 31
// words F800.
TEST_F(ConsoleEpcMemory, PcRuleSetsThePcAndWritesItBeforeTheEpc) {
    click(control<QCheckBox>(w, "CheckBox2"));
    EXPECT_EQ(control<QLineEdit>(w, "Edit_WordPtr")->text(), QStringLiteral("02"));
    EXPECT_TRUE(control<QLineEdit>(w, "Edit_WordPtr")->isReadOnly());
    struct Case {
        QString data;
        const char* pc;
    };
    const Case cases[] = {
        {QStringLiteral("1111"), "0800"},
        {QStringLiteral("11112222"), "1000"},
        {QString(24, u'A'), "3000"},
        {QString(), "0000"},
        {QStringLiteral("123"), "0000"},       // not whole words: unchanged
        {QString(31 * 4, u'1'), "F800"},
        {QString(32 * 4, u'1'), "F800"},       // the field cannot say 32: unchanged
        {QStringLiteral("11112222"), "1000"},
    };
    // The cases run in order, so a case that leaves the PC unchanged shows the value from the case
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        control<QLineEdit>(w, "Edit_WriteData")->setText(c.data);
        EXPECT_EQ(control<QLineEdit>(w, "Edit_PC")->text(), QString::fromLatin1(c.pc));
    }
    // Another bank frees the pointer and stops the rule.
    click(control<QRadioButton>(w, "C_User"));
    // Under the user bank the pointer is editable again and keeps its text 02.
    EXPECT_FALSE(control<QLineEdit>(w, "Edit_WordPtr")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>(w, "Edit_WordPtr")->text(), QStringLiteral("02"));
    control<QLineEdit>(w, "Edit_WriteData")->setText(QStringLiteral("1111"));
    // The rule is off under another bank, so "1111" leaves the PC at 1000 from the last two-word
    // case.
    EXPECT_EQ(control<QLineEdit>(w, "Edit_PC")->text(), QStringLiteral("1000"));
    click(control<QRadioButton>(w, "C_EPC"));
    // Going back to the EPC bank makes the pointer read-only again.
    EXPECT_TRUE(control<QLineEdit>(w, "Edit_WordPtr")->isReadOnly());
    control<QLineEdit>(w, "Edit_WriteData")->setText(QStringLiteral("11112222"));

    // The write starts at word 1 with the PC in front, whatever the pointer shows.
    click(control<QPushButton>(w, "Button_DataWrite"));
    // The data goes out as three words, the PC first and then the two data words, to bank 1 from
    // word 1; the pointer's 02 plays no part.
    EXPECT_EQ(line(w), QStringLiteral(" “写数据”指令返回=0x00(数据完全写入成功)"));
    EXPECT_EQ(reader->params(code::kWrite),
              std::vector<Bytes>{join({{3, 6}, kA, {1, 1, 0x10, 0x00, 0x11, 0x11, 0x22, 0x22}, {0, 0, 0, 0}})});
    reader->sim().clearRequests();
    idle(w);
    // The tag now carries the two written words as its EPC, so a new inventory lists 11112222 with
    // length 04.
    inventory();
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_EPC2")), QStringList{QStringLiteral("11112222")});
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), QStringList{QStringLiteral("1|11112222|04|1")});

    // Unchecked, the pointer is editable and keeps its text.
    click(control<QCheckBox>(w, "CheckBox2"));
    EXPECT_FALSE(control<QLineEdit>(w, "Edit_WordPtr")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>(w, "Edit_WordPtr")->text(), QStringLiteral("02"));
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
}

// Each case changes one field from the defaults and presses one command; the command must show its
// information box and send no tag command at all.
TEST_F(ConsoleEpcMemory, RefusalsComeBeforeAnyLibraryCall) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QAbstractButton* button;
        QString message;
    };
    // setText is used rather than typing, so the key filters are bypassed and pasted text is
    // imitated.
    auto set = [](QLineEdit* e, const char* text) { e->setText(QString::fromUtf8(text)); };
    const QString emptyAddress = QStringLiteral("起始地址或长度为空！请输入！");
    const QString tooLong = QStringLiteral("写数据过长，超出一条指令的长度！请减少写入的字数！");
    const QString pcDigits = QStringLiteral("PC值必须为4位16进制数！请重新输入！");
    const QString pcWords = QStringLiteral("自动计算并添加PC时，写数据不能超过31个字！");
    // Cases cover non-whole-word data, empty data, short passwords, an empty pointer or length,
    // erasing the EPC bank from word 0, frames that are too long, a bad PC, too many words under
    // the PC, and bad mask edits.
    const Case cases[] = {
        {"five digits", [&] { set(control<QLineEdit>(w, "Edit_WriteData"), "12345"); }, control<QPushButton>(w, "Button_DataWrite"), kWholeWords},
        {"no data", [&] { set(control<QLineEdit>(w, "Edit_WriteData"), ""); }, control<QPushButton>(w, "Button_writeblock"), kWholeWords},
        {"short password", [&] { set(control<QLineEdit>(w, "Edit_AccessCode2"), "1234567"); }, control<QPushButton>(w, "Button_DataWrite"), kShortPassword},
        {"short password erase", [&] { set(control<QLineEdit>(w, "Edit_AccessCode2"), "1"); }, control<QPushButton>(w, "Button_BlockErase"), kShortPassword},
        {"short password read", [&] { set(control<QLineEdit>(w, "Edit_AccessCode2"), ""); }, control<QToolButton>(w, "SpeedButton_Read_G2"), kShortPassword},
        {"no pointer", [&] { set(control<QLineEdit>(w, "Edit_WordPtr"), ""); }, control<QPushButton>(w, "Button_DataWrite"), emptyAddress},
        {"no length", [&] { set(control<QLineEdit>(w, "Edit_Len"), ""); }, control<QPushButton>(w, "Button_BlockErase"), emptyAddress},
        {"no length read", [&] { set(control<QLineEdit>(w, "Edit_Len"), ""); }, control<QToolButton>(w, "SpeedButton_Read_G2"), emptyAddress},
        {"EPC word 0", [&] { set(control<QLineEdit>(w, "Edit_WordPtr"), "00"); }, control<QPushButton>(w, "Button_BlockErase"),
         QStringLiteral("擦除EPC区的起始地址长度必须大于等于0x01！请重新输入！")},
        // 12 + 12 + 232 bytes behind Len: one over.
        {"frame too long", [&] { control<QLineEdit>(w, "Edit_WriteData")->setText(QString(116 * 4, u'1')); }, control<QPushButton>(w, "Button_DataWrite"), tooLong},
        {"frame too long with mask",
         [&] {
             // Turning the mask on adds two mask bytes to the frame, so 115 words, which pass
             // without a mask, become one too many.
             control<QCheckBox>(w, "CheckBox1")->setChecked(true);
             control<QLineEdit>(w, "Edit_WriteData")->setText(QString(115 * 4, u'1'));
         },
         control<QPushButton>(w, "Button_writeblock"), tooLong},
        {"PC of two digits",
         [&] {
             // The PC must be exactly four hex digits: two digits, a non-hex digit and five digits
             // are each refused.
             control<QCheckBox>(w, "CheckBox2")->setChecked(true);
             set(control<QLineEdit>(w, "Edit_PC"), "08");
         },
         control<QPushButton>(w, "Button_DataWrite"), pcDigits},
        {"PC not hexadecimal",
         [&] {
             control<QCheckBox>(w, "CheckBox2")->setChecked(true);
             set(control<QLineEdit>(w, "Edit_PC"), "08G0");
         },
         control<QPushButton>(w, "Button_writeblock"), pcDigits},
        {"PC of five digits",
         [&] {
             control<QCheckBox>(w, "CheckBox2")->setChecked(true);
             set(control<QLineEdit>(w, "Edit_PC"), "08000");
         },
         control<QPushButton>(w, "Button_DataWrite"), pcDigits},
        {"32 words under the PC",
         [&] {
             // The PC field can count up to 31 words, so 32 words under the rule are refused
             // before the frame is built.
             control<QCheckBox>(w, "CheckBox2")->setChecked(true);
             control<QLineEdit>(w, "Edit_WriteData")->setText(QString(32 * 4, u'1'));
         },
         control<QPushButton>(w, "Button_DataWrite"), pcWords},
        // Read only while the mask is on; then they must hold a number.
        {"empty mask write",
         [&] {
             // Empty or non-hex mask edits are refused only while the mask option is checked.
             control<QCheckBox>(w, "CheckBox1")->setChecked(true);
             set(control<QLineEdit>(w, "Edit2"), "");
         },
         control<QPushButton>(w, "Button_DataWrite"), kBadMask},
        {"empty mask erase",
         [&] {
             control<QCheckBox>(w, "CheckBox1")->setChecked(true);
             set(control<QLineEdit>(w, "Edit3"), "");
         },
         control<QPushButton>(w, "Button_BlockErase"), kBadMask},
        {"pasted mask block write",
         [&] {
             control<QCheckBox>(w, "CheckBox1")->setChecked(true);
             set(control<QLineEdit>(w, "Edit3"), "G1");
         },
         control<QPushButton>(w, "Button_writeblock"), kBadMask},
    };
    // Every case starts from the same fields so that only its own change can cause the refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fields as the page starts, with a tag listed.
        control<QCheckBox>(w, "CheckBox1")->setChecked(false);
        control<QCheckBox>(w, "CheckBox2")->setChecked(false);
        for (auto [e, text] : std::initializer_list<std::pair<QLineEdit*, const char*>>{
                 {control<QLineEdit>(w, "Edit_WriteData"), "0000"}, {control<QLineEdit>(w, "Edit_AccessCode2"), "00000000"}, {control<QLineEdit>(w, "Edit_WordPtr"), "00"},
                 {control<QLineEdit>(w, "Edit_Len"), "4"}, {control<QLineEdit>(w, "Edit2"), "00"}, {control<QLineEdit>(w, "Edit3"), "00"}, {control<QLineEdit>(w, "Edit_PC"), "0800"}})
            set(e, text);
        // The case's change is applied after the reset and before idle(w).
        c.setUp();
        idle(w);
        boxes().clear();
        click(c.button);
        expectNotice(c.message);
        // A refused read also leaves its button up and its timer stopped.
        if (c.button == control<QToolButton>(w, "SpeedButton_Read_G2")) {
            EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Read_G2")->isChecked());
            EXPECT_FALSE(control<QTimer>(w, "Timer_G2_Read")->isActive());
        }
        // The refusal must come before any of the page's tag commands is sent.
        EXPECT_EQ(tagCommandsSent(), 0u);
    }

    // The same lengths one shorter go out.
    boxes().clear();
    control<QCheckBox>(w, "CheckBox2")->setChecked(false);
    control<QCheckBox>(w, "CheckBox1")->setChecked(false);
    control<QLineEdit>(w, "Edit3")->setText(QStringLiteral("00"));
    // 115 words with the mask off are one fewer than the refused 116 and go out.
    control<QLineEdit>(w, "Edit_WriteData")->setText(QString(115 * 4, u'1'));
    click(control<QPushButton>(w, "Button_DataWrite"));
    ASSERT_EQ(reader->params(code::kWrite).size(), 1u);
    // Frame: word count, EPC word count, 12 EPC bytes, bank and pointer, 230 data bytes and a
    // 4-byte password, 250 bytes in all.
    EXPECT_EQ(reader->params(code::kWrite)[0].size(), 1u + 1 + 12 + 2 + 230 + 4);
    control<QCheckBox>(w, "CheckBox2")->setChecked(true);
    // 31 words with the PC rule, one fewer than the refused 32, go out.
    control<QLineEdit>(w, "Edit_WriteData")->setText(QString(31 * 4, u'1'));
    click(control<QPushButton>(w, "Button_DataWrite"));
    ASSERT_EQ(reader->params(code::kWrite).size(), 2u);
    // The word count is 32 because the PC word is sent in front of the 31 data words.
    EXPECT_EQ(reader->params(code::kWrite)[1][0], 32);
    // Byte 16 follows the word count, EPC word count, 12 EPC bytes, bank and pointer: it is the
    // PC's high byte, 0xF8 for 31 words.
    EXPECT_EQ(reader->params(code::kWrite)[1][16], 0xF8);
    // Erasing the user bank from word 0 is allowed.
    control<QCheckBox>(w, "CheckBox2")->setChecked(false);
    click(control<QRadioButton>(w, "C_User"));
    control<QLineEdit>(w, "Edit_WordPtr")->setText(QStringLiteral("00"));
    // The word-0 refusal holds for the EPC bank only; under the user bank the erase goes out.
    click(control<QPushButton>(w, "Button_BlockErase"));
    EXPECT_EQ(reader->params(code::kErase).size(), 1u);
}

// Edit3 is set to 02 while the mask option is off, so the first read must not carry it.
TEST_F(ConsoleEpcMemory, MaskGoesOutOnlyWhenEnabled) {
    control<QLineEdit>(w, "Edit3")->setText(QStringLiteral("02"));
    readTicks();
    // Turning the mask on enables the mask edits for typing.
    click(control<QCheckBox>(w, "CheckBox1"));
    idle(w);
    retype(control<QLineEdit>(w, "Edit2"), QStringLiteral("0A"));
    readTicks();
    const auto reads = reader->params(code::kRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0], join({{6}, kA, {1, 0, 4}, {0, 0, 0, 0}}));
    // The read goes to bank 1 from word 0 for four words; the masked read adds the mask start byte
    // and byte count at the end.
    EXPECT_EQ(reads[1], join({{6}, kA, {1, 0, 4}, {0, 0, 0, 0}, {0x0A, 0x02}}));
    // The mask went out as typed: start byte 0x0A, two bytes.
    ASSERT_EQ(reads[1].size(), reads[0].size() + 2);
    EXPECT_EQ(reads[1][reads[1].size() - 2], 0x0A);
    EXPECT_EQ(reads[1].back(), 0x02);
    // The EPC bank read: StoredCRC, PC, first EPC word and a half.
    EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow")->toPlainText().split(u'\n').size(), 2);
}

// The handler replaces the simulated read so that every read answers with the same 240 bytes,
// whatever was asked for.
TEST_F(ConsoleEpcMemory, ReadShowsNoMoreThanTheDataBufferHolds) {
    // A reader that answers any read with the most a reply frame can carry.
    Bytes words(240);
    // Bytes count up from 0, so a wrong offset in the shown data would show in the comparison.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint8_t>(i);
    reader->sim().withModel([words](sim::ReaderModel& m) {
        m.setHandler(code::kRead, [words](sim::ReaderModel& model, const sim::Request& req) {
            return std::vector<sim::Frame>{model.reply(req, 0x00, words)};
        });
    });
    // 200 words would be 400 bytes of a 250-byte buffer.
    retype(control<QLineEdit>(w, "Edit_Len"), QStringLiteral("200"));
    readTicks();
    // The requested count of 200 goes out unchanged.
    EXPECT_EQ(reader->params(code::kRead).back(), join({{6}, kA, {1, 0, 200}, {0, 0, 0, 0}}));
    // The memo shows the 240 reply bytes followed by 10 zero bytes (20 zero digits): 250 bytes in
    // all, the size of the data buffer.
    EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow")->toPlainText(), hexOf(words) + QString(20, u'0'));
}

TEST_F(ConsoleEpcMemory, ReadStopsOnceWhenItsFieldsCannotBeRead) {
    // Only a paste gets past the key filter.
    control<QLineEdit>(w, "Edit_WordPtr")->setText(QStringLiteral("G0"));
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    ASSERT_TRUE(control<QTimer>(w, "Timer_G2_Read")->isActive());
    fireTimer(w, "Timer_G2_Read");
    // The tick shows one error box with the number conversion's message, unchecks the button and
    // stops the timer.
    ASSERT_EQ(boxes().boxes.size(), 1u);
    EXPECT_EQ(boxes().boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes().boxes[0].text, QStringLiteral("'G0' 不是有效的整数值"));
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Read_G2")->isChecked());
    EXPECT_FALSE(control<QTimer>(w, "Timer_G2_Read")->isActive());
    // A further tick after the stop adds no box and sends nothing.
    fireTimer(w, "Timer_G2_Read");
    EXPECT_EQ(boxes().boxes.size(), 1u);
    EXPECT_EQ(tagCommandsSent(), 0u);
    // The refused tick is over: a read started again goes out.
    control<QLineEdit>(w, "Edit_WordPtr")->setText(QStringLiteral("00"));
    // With a valid pointer the read works again and sends exactly one request, so the failed tick
    // left nothing behind.
    readTicks();
    EXPECT_EQ(reader->requests(code::kRead).size(), 1u);
}

TEST_F(ConsoleEpcMemory, WriteEpcRewritesTheTagInTheField) {
    // Six hex digits are not whole words and are refused.
    retype(control<QLineEdit>(w, "Edit_WriteEPC"), QStringLiteral("123456"));
    click(control<QPushButton>(w, "Button_WriteEPC_G2"));
    expectNotice(kWholeWords);
    boxes().clear();
    // A three-digit password is refused before anything is sent.
    retype(control<QLineEdit>(w, "Edit_AccessCode3"), QStringLiteral("123"));
    retype(control<QLineEdit>(w, "Edit_WriteEPC"), QStringLiteral("1111"));
    click(control<QPushButton>(w, "Button_WriteEPC_G2"));
    expectNotice(kShortPassword);
    EXPECT_EQ(tagCommandsSent(), 0u);

    boxes().clear();
    retype(control<QLineEdit>(w, "Edit_AccessCode3"), QStringLiteral("00000000"));
    // An empty EPC passes the check and goes out with length 0.
    retype(control<QLineEdit>(w, "Edit_WriteEPC"), QString());
    // An empty EPC is sent as a zero word count followed by the four password bytes.
    click(control<QPushButton>(w, "Button_WriteEPC_G2"));
    EXPECT_EQ(reader->params(code::kWriteEpc), (std::vector<Bytes>{{0, 0, 0, 0, 0}}));
    retype(control<QLineEdit>(w, "Edit_WriteEPC"), QStringLiteral("aabbccdd"));
    click(control<QPushButton>(w, "Button_WriteEPC_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “写EPC”指令返回=0x00(写EPC成功)"));
    // "aabbccdd" goes out as a word count of 2, the password, then the bytes in upper-case hex,
    // and the tag's EPC becomes those four bytes.
    EXPECT_EQ(reader->params(code::kWriteEpc).back(), (Bytes{2, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(tagNow(tag).epc(), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
}

// A 40-byte EPC is longer than the 36 bytes the commands can carry, so every tag command refuses
// it with a notice.
TEST_F(ConsoleEpc, EpcsLongerThanTheFieldAreRefused) {
    const Bytes longEpc(40, 0x5A);
    addTag(longEpc);
    inventory();
    // The long EPC is listed, so it is the one each command names.
    ASSERT_EQ(control<QComboBox>(w, "ComboBox_EPC1")->currentText(), hexOf(longEpc));
    reader->sim().clearRequests();
    control<QTimer>(w, "Timer_G2_Read")->setInterval(kFrozen);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             control<QPushButton>(w, "Button_DataWrite"), control<QPushButton>(w, "Button_writeblock"), control<QPushButton>(w, "Button_BlockErase"), control<QPushButton>(w, "Button_SetProtectState"),
             control<QPushButton>(w, "Button_DestroyCard"), control<QPushButton>(w, "Button_SetReadProtect_G2"), control<QPushButton>(w, "Button_SetEASAlarm_G2"),
             control<QPushButton>(w, "Button_LockUserBlock_G2")}) {
        SCOPED_TRACE(b->objectName().toStdString());
        boxes().clear();
        // The user bank is chosen again before each command.
        click(control<QRadioButton>(w, "C_User"));
        click(b);
        // The kill asks first.
        if (b == control<QPushButton>(w, "Button_DestroyCard")) {
            // The kill's confirmation box comes first; it is dropped so only the refusal is
            // checked.
            ASSERT_EQ(boxes().boxes.size(), 2u);
            boxes().boxes.erase(boxes().boxes.begin());
        }
        expectNotice(kLongEpc);
        idle(w);
    }
    // The repeated read stops at its first tick and says it once.
    boxes().clear();
    // The repeated read is refused on its first tick, not when it starts.
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    fireTimer(w, "Timer_G2_Read");
    // The refusal shows one notice, stops the timer and unchecks the button, and no command is
    // sent.
    expectNotice(kLongEpc);
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Read_G2")->isChecked());
    EXPECT_FALSE(control<QTimer>(w, "Timer_G2_Read")->isActive());
    EXPECT_EQ(tagCommandsSent(), 0u);
}

}  // namespace
}  // namespace rq71::console
