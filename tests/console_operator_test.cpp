// The console as an operator uses it: the real window driven by clicks on
// its tabs and buttons, by keys and by the clipboard, with its link opened
// from the panel over a pty or loopback TCP. Controls are found by name.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/widgets.h"
#include "support/console_page_fixture.h"

namespace rq71::console {
namespace {

using namespace testing;
using namespace pagetest;

namespace code {
// Command bytes the simulated reader files received frames under; sent() and reader->params() look
// frames up by these codes.
constexpr std::uint8_t kInformation = 0x21;
constexpr std::uint8_t kWrite = 0x03, kErase = 0x07, kRead = 0x02;
constexpr std::uint8_t kInventory6B = 0x50, kInventory6BCondition = 0x51, kWrite6B = 0x53, kLock6B = 0x55;
constexpr std::uint8_t kKill = 0x05, kProtect = 0x06;
}  // namespace code

// Twelve-byte EPC of the G2 tag that listEpcTag puts in the field; the EPC page's target combo
// must then show hexOf of exactly these bytes.
const Bytes kEpc{0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0F};
// Eight-byte UID that list6BTag puts in the field, checked the same way on the 6B page.
const Bytes kUid{0xE0, 0x04, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};

// Box texts are compared character for character, so the CR LF inside the two unit hints must
// match what the page shows.
const QString kWholeWords = QStringLiteral("请输入以字为单位的16进制数！\r\n例如：1234、12345678");
const QString kHexPassword = QStringLiteral("访问密码只能是16进制数（0-9、A-F）！请重新输入！");
const QString kHexKillPassword = QStringLiteral("销毁密码只能是16进制数（0-9、A-F）！请重新输入！");
const QString kBadMask =
    QStringLiteral("EPC掩模已使能：掩模起始字节地址和掩模字节数不能为空，且只能是16进制数！请重新输入！");
const QString kWholeBytes = QStringLiteral("请输入以字节为单位的16进制数！\r\n例如：12、1234");

// Tab order of PageControl1; the Ctrl+Tab walk indexes it with step % 5, so this order must match
// the widget's.
const char* const kPages[] = {"TabSheet_CMD", "TabSheet_EPCC1G2", "TabSheet_6B", "TabSheet1", "TabSheet2"};

// The window on a link an operator opened, with helpers that act as the
// operator does: they click, type and wait for the page's own timers.
class Operator : public ConsolePageTest {
protected:
    // Shows the named page, then opens the link on it; defaults to loopback TCP and the fixture's
    // standard reader state.
    void open(const char* page, Link link = Link::Tcp, const sim::ReaderState& state = readerState()) {
        openOn(find<QWidget>(page), link, state);
    }
    template <typename T = QWidget>
    T* named(const char* name) {
        return find<T>(name);
    }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(name); }
    QAbstractButton* button(const char* name) { return find<QAbstractButton>(name); }
    // Reads status panel n by object name, e.g. n = 1 looks up StatusBar1_Panel1.
    QString panel(int n) {
        const QByteArray name = "StatusBar1_Panel" + QByteArray::number(n);
        return find<StatusPanel>(name.constData())->text();
    }
    // Panel 0 without its time.
    QString line() { return panel(0).mid(8); }
    // Object name of the page now shown, compared against names such as TabSheet_CMD.
    QString currentPage() { return find<QTabWidget>("PageControl1")->currentWidget()->objectName(); }
    // Frames with this command byte that the simulated reader received since its record was last
    // cleared.
    std::size_t sent(std::uint8_t cmd) const { return reader->requests(cmd).size(); }

    // Presses the two-state button, lets its timer run until done() holds,
    // and releases it if it is still down.
    void runUntil(const char* toggle, const std::function<bool()>& done) {
        auto* b = find<QToolButton>(toggle);
        click(b);
        // Waits at most ten seconds; a timeout fails this check, but the release below still runs.
        EXPECT_TRUE(QTest::qWaitFor(done, 10000)) << toggle;
        // Releases only if the page did not release the button itself, since a click on a released
        // button would press it again.
        if (b->isChecked()) click(b);
        idle(w);
    }
    // The tag in the field, listed by an inventory of its page and the
    // target of the page's commands.
    void listTag(const char* query, const char* list, const char* target, const Bytes& id) {
        auto* tags = find<QTreeWidget>(list);
        // The inventory toggle stays down until at least one tag row appears.
        runUntil(query, [tags] { return tags->topLevelItemCount() > 0; });
        ASSERT_EQ(find<QComboBox>(target)->currentText(), hexOf(id));
        // Frames from the inventory are dropped so later counts see only what the test itself
        // causes.
        reader->sim().clearRequests();
    }
    void listEpcTag() {
        reader->sim().addTag(sim::G2Tag::make(kEpc));
        listTag("SpeedButton_Query", "ListView_EPC", "ComboBox_EPC2", kEpc);
    }
    void list6BTag() {
        reader->sim().addTag(sim::Iso6bTag::make(kUid));
        listTag("SpeedButton_Query_6B", "ListView_ID_6B", "ComboBox_ID1_6B", kUid);
    }
    // The last box shown, or "" when none was.
    QString lastBox() const { return boxes().boxes.empty() ? QString() : boxes().boxes.back().text; }
};

// Each TEST_P on this fixture runs once per Link value listed in INSTANTIATE_TEST_SUITE_P below.
class OperatorOnLink : public Operator, public ::testing::WithParamInterface<Link> {};

// Gives each instance its name suffix from the link.
std::string linkCase(const ::testing::TestParamInfo<Link>& info) { return linkName(info.param); }

// Switching tabs by click and by keyboard must only change the shown page: no frame, no box, and
// the indicator and link as they were.
TEST_P(OperatorOnLink, EveryTabShowsItsPageAndSendsNothing) {
    open("TabSheet_CMD", GetParam());
    const QString indicator = panel(1);
    // Over a pty the indicator names the port; over TCP it shows the closed text, while
    // w->link().LinkOpen is still expected true below.
    EXPECT_EQ(indicator, GetParam() == Link::Pty ? QStringLiteral(" COM%1").arg(kLinkCom) : QStringLiteral("通讯关闭"));
    // Pages are revisited out of tab order, so each switch is to a page other than its neighbour.
    for (const char* page : {"TabSheet_EPCC1G2", "TabSheet_6B", "TabSheet1", "TabSheet2", "TabSheet_CMD",
                             "TabSheet1", "TabSheet_EPCC1G2", "TabSheet_CMD"}) {
        SCOPED_TRACE(page);
        pickPage(w, page);
        idle(w);
        EXPECT_EQ(currentPage(), QString::fromLatin1(page));
    }
    // The keyboard walks the tabs too, both ways.
    auto* pages = find<QTabWidget>("PageControl1");
    // Trace: the list above ends on TabSheet_CMD, index 0, so step 1 expects kPages[1], step 4
    // TabSheet2, and step 5 wraps to kPages[0].
    for (int step = 1; step <= 5; ++step) {
        QTest::keyClick(pages->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
        idle(w);
        EXPECT_EQ(currentPage(), QString::fromLatin1(kPages[step % 5])) << "Ctrl+Tab " << step;
    }
    // From TabSheet_CMD, Ctrl+Shift+Backtab goes back one tab and wraps to the last, TabSheet2.
    QTest::keyClick(pages->currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    idle(w);
    EXPECT_EQ(currentPage(), QStringLiteral("TabSheet2"));
    EXPECT_TRUE(reader->sim().requests().empty()) << reader->sim().requests().size() << " frames";
    EXPECT_EQ(panel(1), indicator);
    EXPECT_TRUE(w->link().LinkOpen);
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
}

TEST_P(OperatorOnLink, ParameterWriteKeepsItsSummaryAndThePage) {
    open("TabSheet_CMD", GetParam());
    // Button5 writes the parameter set; the status line must then list all five writes as
    // succeeded, in this order.
    click(button("Button5"));
    idle(w);
    EXPECT_EQ(line(), QStringLiteral(" 写读写器地址成功 写功率成功 写频率成功 写波特率成功 写询查时间成功"));
    EXPECT_EQ(currentPage(), QStringLiteral("TabSheet_CMD"));
    // The write's own information read, and no reopen of the port.
    EXPECT_EQ(sent(code::kInformation), 1u);
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
    EXPECT_TRUE(w->isEnabled());
}

// A field pasted over, the command it feeds, and what the operator is told.
struct PasteCase {
    // Object name of the QLineEdit pasted into.
    const char* field;
    const char* text;
    // Key chord the paste is made with, so both Ctrl+V and Shift+Insert are covered.
    PasteKey key;
    // Button whose command reads the field.
    const char* button;
    QString message;
    const char* before = nullptr;  // option clicked first
};

// Text pasted past the key filter must still be refused when a command reads it: one box with the
// field's message, no frame, and the read toggle left up.
TEST_P(OperatorOnLink, PastedNonHexTextSendsNoFrame) {
    open("TabSheet_EPCC1G2", GetParam());
    // A listed tag gives the commands a target, so a refusal can only come from the pasted field.
    listEpcTag();
    const QString kPcDigits = QStringLiteral("PC值必须为4位16进制数！请重新输入！");
    const PasteCase cases[] = {
        {"Edit_WriteData", "12ZZ", PasteKey::CtrlV, "Button_DataWrite", kWholeWords},
        {"Edit_WriteData", "12 3", PasteKey::ShiftInsert, "Button_writeblock", kWholeWords},
        {"Edit_AccessCode2", "1122ZZZZ", PasteKey::CtrlV, "Button_DataWrite", kHexPassword},
        {"Edit_AccessCode2", "1122334-", PasteKey::ShiftInsert, "Button_BlockErase", kHexPassword},
        {"Edit_AccessCode2", "1122ZZZZ", PasteKey::CtrlV, "SpeedButton_Read_G2", kHexPassword},
        {"Edit_WriteEPC", "12ZZ", PasteKey::CtrlV, "Button_WriteEPC_G2", kWholeWords},
        {"Edit_AccessCode3", "ZZ223344", PasteKey::CtrlV, "Button_WriteEPC_G2", kHexPassword},
        {"Edit_AccessCode1", "1122ZZZZ", PasteKey::CtrlV, "Button_SetProtectState", kHexPassword},
        {"Edit_DestroyCode", "1122ZZZZ", PasteKey::ShiftInsert, "Button_DestroyCard", kHexKillPassword},
        {"Edit_AccessCode4", "1122ZZZZ", PasteKey::CtrlV, "Button_SetReadProtect_G2", kHexPassword},
        {"Edit_AccessCode4", "1122ZZZZ", PasteKey::CtrlV, "Button_SetMultiReadProtect_G2", kHexPassword},
        {"Edit_AccessCode4", "1122ZZZZ", PasteKey::CtrlV, "Button_RemoveReadProtect_G2", kHexPassword},
        {"Edit_AccessCode5", "1122ZZZZ", PasteKey::CtrlV, "Button_SetEASAlarm_G2", kHexPassword},
        {"Edit_AccessCode6", "1122ZZZZ", PasteKey::CtrlV, "Button_LockUserBlock_G2", kHexPassword},
        {"Edit2", "Z1", PasteKey::CtrlV, "Button_DataWrite", kBadMask, "CheckBox1"},
        {"Edit3", "", PasteKey::CtrlV, "Button_SetEASAlarm_G2", kBadMask, "CheckBox1"},
        {"Edit_PC", "08ZZ", PasteKey::CtrlV, "Button_DataWrite", kPcDigits, "CheckBox2"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.text + " for " + c.button);
        // The option is toggled on here and toggled back below, so the next case starts with it
        // off.
        if (c.before) click(button(c.before));
        idle(w);
        // Cleared before the paste so lastBox sees only this case's box.
        boxes().clear();
        paste(edit(c.field), QString::fromLatin1(c.text), c.key);
        // The paste must land unchanged; filtered text would leave the command nothing bad to
        // refuse.
        ASSERT_EQ(edit(c.field)->text(), QString::fromLatin1(c.text));
        click(button(c.button));
        idle(w);
        EXPECT_EQ(lastBox(), c.message) << boxes().texts().join(u'|').toStdString();
        EXPECT_TRUE(reader->sim().requests().empty()) << reader->sim().requests().size() << " frames";
        EXPECT_FALSE(find<QToolButton>("SpeedButton_Read_G2")->isChecked());
        // Back as the page started.
        if (c.before) click(button(c.before));
        // Passwords, data and mask fields go back to valid values so a later case is refused only
        // for its own field.
        for (const char* password : {"Edit_AccessCode1", "Edit_AccessCode2", "Edit_AccessCode3", "Edit_AccessCode4",
                                     "Edit_AccessCode5", "Edit_AccessCode6", "Edit_DestroyCode"})
            edit(password)->setText(QStringLiteral("00000000"));
        for (const auto& [name, text] : {std::pair{"Edit_WriteData", "0000"}, {"Edit_WriteEPC", "0000"},
                                         {"Edit2", "00"}, {"Edit3", "00"}, {"Edit_PC", "0800"}})
            edit(name)->setText(QString::fromLatin1(text));
    }

    // A password typed after a refused one goes out whole, nothing of the
    // earlier text in it.
    boxes().clear();
    // A refused password followed by a retyped one: the write must carry only the new eight
    // digits.
    paste(edit("Edit_AccessCode2"), QStringLiteral("1122ZZZZ"));
    click(button("Button_DataWrite"));
    retype(edit("Edit_AccessCode2"), QStringLiteral("55667788"));
    click(button("C_User"));
    click(button("Button_DataWrite"));
    const auto writes = reader->params(code::kWrite);
    ASSERT_EQ(writes.size(), 1u);
    // The password is the last four bytes of the write's parameters, so those must equal 55 66 77
    // 88.
    EXPECT_EQ(Bytes(writes[0].end() - 4, writes[0].end()), (Bytes{0x55, 0x66, 0x77, 0x88}));
}

// The 6B write and conditional inventory refuse pasted non-hex text, send nothing, and keep the
// earlier inventory's list.
TEST_P(OperatorOnLink, PastedNonHexTextSendsNo6BFrame) {
    open("TabSheet_6B", GetParam());
    list6BTag();
    boxes().clear();
    paste(edit("Edit_WriteData_6B"), QStringLiteral("12ZZ"));
    click(button("SpeedButton_Write_6B"));
    // Exactly one box, and the write toggle is not left down.
    EXPECT_EQ(boxes().texts(), QStringList{kWholeBytes});
    EXPECT_FALSE(find<QToolButton>("SpeedButton_Write_6B")->isChecked());

    // Condition mode is switched on so the condition field is read by the inventory.
    click(button("Bycondition_6B"));
    idle(w);
    boxes().clear();
    paste(edit("Edit_ConditionContent_6B"), QStringLiteral("12G4"), PasteKey::ShiftInsert);
    click(button("SpeedButton_Query_6B"));
    idle(w);
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("条件只能是16进制数（0-9、A-F）！请重新输入！")});
    EXPECT_FALSE(find<QToolButton>("SpeedButton_Query_6B")->isChecked());
    EXPECT_TRUE(reader->sim().requests().empty()) << reader->sim().requests().size() << " frames";
    // The list of the last inventory stays.
    EXPECT_EQ(find<QTreeWidget>("ListView_ID_6B")->topLevelItemCount(), 1);
}

// What each page shows at the fixed window size, over either link.
TEST_P(OperatorOnLink, ParameterPageShowsItsContentsWhole) {
    // Reader state the page reads when the link opens.
    sim::ReaderState state = readerState();
    state.setFrequency(1, 0, 19);  // 920.125 to 924.875 MHz
    // Largest value a byte holds.
    state.scanTime = 255;
    open("TabSheet_CMD", GetParam(), state);
    // Frequency edits show the band edges with three decimals and the unit.
    EXPECT_EQ(edit("Edit_dminfre")->text(), QStringLiteral("920.125MHz"));
    EXPECT_EQ(edit("Edit_dmaxfre")->text(), QStringLiteral("924.875MHz"));
    // Scan time is shown as the raw count times 100ms.
    EXPECT_EQ(edit("Edit_scantime")->text(), QStringLiteral("255*100ms"));
    expectReadable(find<QWidget>("TabSheet_CMD"));
    // At the fixed window size the memo must show at least ten lines.
    EXPECT_GE(visibleLines(find<QPlainTextEdit>("Memo1")), 10);
}

// The EPC page, with one tag listed, shows its controls, list columns and memo whole, and draws
// grid lines in its list.
TEST_P(OperatorOnLink, EpcPageShowsItsContentsWhole) {
    open("TabSheet_EPCC1G2", GetParam());
    listEpcTag();
    auto* page = find<QWidget>("TabSheet_EPCC1G2");
    expectReadable(page);
    auto* list = find<QTreeWidget>("ListView_EPC");
    expectColumnsWhole(list);
    // Column 1 of the listed row holds the EPC hex.
    EXPECT_EQ(list->topLevelItem(0)->text(1), hexOf(kEpc));
    EXPECT_GE(visibleLines(find<QPlainTextEdit>("Memo_DataShow")), 10);
    // Grid lines: the cell's right edge and bottom are drawn in one colour
    // that is not the list's ground.
    const QImage shot = list->viewport()->grab().toImage();
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    // Last pixel column of column 0, where its right grid line lies.
    const int edge = list->header()->sectionViewportPosition(1) - 1;
    const QColor line = shot.pixelColor(edge, row.center().y());
    // The edge pixel differs from the ground three pixels to its left, so a line is drawn there.
    EXPECT_NE(line, shot.pixelColor(edge - 3, row.center().y()));
    // The row's bottom pixel at that same x has the edge colour, so the bottom line shares it.
    EXPECT_EQ(line, shot.pixelColor(edge - 3, row.bottom()));
}

TEST_P(OperatorOnLink, Iso6bPageShowsItsContentsWhole) {
    open("TabSheet_6B", GetParam());
    list6BTag();
    click(button("Bycondition_6B"));
    idle(w);
    expectReadable(find<QWidget>("TabSheet_6B"));
    expectColumnsWhole(find<QTreeWidget>("ListView_ID_6B"));
}

// After an analysis run on one channel, each heading label starts within two pixels of the text
// column it names in the first list row.
TEST_P(OperatorOnLink, AnalysisHeadingsStandOverTheirColumns) {
    open("TabSheet_CMD", GetParam());
    reader->sim().addTag(sim::G2Tag::make(kEpc));
    click(button("RadioButton_band5"));
    pickPage(w, "TabSheet1");
    idle(w);
    auto* list = find<QListWidget>("ListBox1");
    // Button19 starts the run and Button20 below stops it once the wait sees a percentage.
    click(button("Button19"));
    // Stopped once the first channel has its percentage.
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->count() > 0 && list->item(0)->text().endsWith(u'%'); }, 20000));
    click(button("Button20"));
    idle(w);
    auto* page = find<QWidget>("TabSheet1");
    expectReadable(page);
    const QString text = list->item(0)->text();
    // Two characters before "/30", so the column starts at the first digit of a two-digit count.
    const qsizetype countAt = text.indexOf(QStringLiteral("/30")) - 2;
    // The percentage is the last space-separated field of the row.
    const qsizetype percentAt = text.lastIndexOf(u' ') + 1;
    // Item text starts past the focus frame margin plus one pixel.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    // Left edge of the first row's text, mapped into page coordinates like the labels.
    const int textX = list->viewport()->mapTo(page, list->visualItemRect(list->item(0)).topLeft()).x() + margin;
    struct Heading {
        const char* label;
        qsizetype column;
    };
    // Label48 names column 0, Label49 the count and Label50 the percentage.
    for (const Heading h : {Heading{"Label48", 0}, Heading{"Label49", countAt}, Heading{"Label50", percentAt}}) {
        SCOPED_TRACE(h.label);
        auto* label = find<QLabel>(h.label);
        const int labelX = label->mapTo(page, label->contentsRect().topLeft()).x();
        // Pixel width of the row text before the column gives the column's x.
        const int columnX = textX + list->fontMetrics().horizontalAdvance(text.left(h.column));
        EXPECT_NEAR(labelX, columnX, 2);
        // Each heading ends at or above the list's top, so none overlaps the rows.
        EXPECT_LE(label->mapTo(page, QPoint(0, label->height())).y(), list->mapTo(page, QPoint(0, 0)).y());
    }
}

// The network page shows its controls and its list's columns whole.
TEST_P(OperatorOnLink, NetworkPageShowsItsContentsWhole) {
    open("TabSheet2", GetParam());
    expectReadable(find<QWidget>("TabSheet2"));
    expectColumnsWhole(find<QTreeWidget>("ListView1"));
}

// Appending 6000 lines to each memo leaves between 1000 and 5000 blocks, with the newest line
// last.
TEST_F(Operator, MemosKeepTheirLastLinesOnly) {
    for (const char* name : {"Memo1", "Memo_DataShow", "Memo_DataShow_6B"}) {
        SCOPED_TRACE(name);
        auto* memo = find<QPlainTextEdit>(name);
        for (int i = 0; i < 6000; ++i) memo->appendPlainText(QString::number(i));
        EXPECT_LE(memo->blockCount(), 5000);
        EXPECT_GE(memo->blockCount(), 1000);
        // The last block is the last line appended, so trimming drops old lines, not new ones.
        EXPECT_EQ(memo->document()->lastBlock().text(), QStringLiteral("5999"));
    }
}

// Every OperatorOnLink test runs twice, once over a pty and once over loopback TCP.
INSTANTIATE_TEST_SUITE_P(Links, OperatorOnLink, ::testing::Values(Link::Pty, Link::Tcp), linkCase);

// Fields behind the key filters and where they are in use.
struct FilteredField {
    // Page the field is on, shown before the field is used.
    const char* page;
    // Object name of the QLineEdit.
    const char* name;
};

// In every filtered field, editing, clipboard and focus keys behave as in a plain line edit, while
// typed text is still filtered.
TEST_F(Operator, EditingAndNavigationKeysPassEveryFilteredField) {
    open("TabSheet_EPCC1G2");
    listEpcTag();
    // Each field in the state where it takes input.
    click(button("CheckBox_TID"));
    click(button("CheckBox1"));
    pickPage(w, "TabSheet_6B");
    list6BTag();
    click(button("Bycondition_6B"));
    pickPage(w, "TabSheet_CMD");
    pick(find<QComboBox>("ComboBox4"), 1);
    const FilteredField fields[] = {
        {"TabSheet_CMD", "Edit_CmdComAddr"},        {"TabSheet_CMD", "Edit_NewComAdr"},
        {"TabSheet_CMD", "Edit1"},                  {"TabSheet_EPCC1G2", "Edit4"},
        {"TabSheet_EPCC1G2", "Edit5"},              {"TabSheet_EPCC1G2", "Edit2"},
        {"TabSheet_EPCC1G2", "Edit3"},              {"TabSheet_EPCC1G2", "Edit_WordPtr"},
        {"TabSheet_EPCC1G2", "Edit_Len"},           {"TabSheet_EPCC1G2", "Edit_WriteData"},
        {"TabSheet_EPCC1G2", "Edit_WriteEPC"},      {"TabSheet_EPCC1G2", "Edit_AccessCode1"},
        {"TabSheet_EPCC1G2", "Edit_AccessCode2"},   {"TabSheet_EPCC1G2", "Edit_AccessCode3"},
        {"TabSheet_EPCC1G2", "Edit_AccessCode4"},   {"TabSheet_EPCC1G2", "Edit_AccessCode5"},
        {"TabSheet_EPCC1G2", "Edit_AccessCode6"},   {"TabSheet_EPCC1G2", "Edit_DestroyCode"},
        {"TabSheet_6B", "Edit_Query_StartAddress_6B"}, {"TabSheet_6B", "Edit_ConditionContent_6B"},
        {"TabSheet_6B", "Edit_StartAddress_6B"},    {"TabSheet_6B", "Edit_Len_6B"},
        {"TabSheet_6B", "Edit_WriteData_6B"},
    };
    QClipboard* clipboard = QApplication::clipboard();
    for (const FilteredField& f : fields) {
        SCOPED_TRACE(f.name);
        // Switches pages only when the field is on another one.
        if (currentPage() != QString::fromLatin1(f.page)) pickPage(w, f.page);
        idle(w);
        QLineEdit* e = edit(f.name);
        ASSERT_TRUE(e->isEnabled() && e->isVisible());
        // Password edits differ below, in copy, cut and undo.
        const bool masked = e->echoMode() == QLineEdit::Password;
        retype(e, QStringLiteral("12"));
        ASSERT_EQ(e->text(), QStringLiteral("12"));
        // Delete takes the character after the cursor.
        QTest::keyClick(e, Qt::Key_Home);
        QTest::keyClick(e, Qt::Key_Delete);
        EXPECT_EQ(e->text(), QStringLiteral("2")) << "Delete";
        // Select all, then typing replaces the selection.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, QStringLiteral("3"));
        EXPECT_EQ(e->text(), QStringLiteral("3")) << "Ctrl+A";
        // The clipboard is primed with "x" so a copy that does nothing is told apart from one that
        // copies "3".
        clipboard->setText(QStringLiteral("x"));
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
        // Qt copies nothing out of a password edit.
        EXPECT_EQ(clipboard->text(), masked ? QStringLiteral("x") : QStringLiteral("3")) << "Ctrl+C";
        // Pasting "45" over the selected "3" leaves "45"; the undo below brings back "3" in plain
        // edits.
        clipboard->setText(QStringLiteral("45"));
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->text(), QStringLiteral("45")) << "Ctrl+V";
        // Undo in a password edit clears it, as Qt keeps no history there.
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e->text(), masked ? QString() : QStringLiteral("3")) << "Ctrl+Z";
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
        // Ctrl+A then Ctrl+X empties the field; only a plain edit puts "3" on the clipboard.
        EXPECT_EQ(e->text(), QString()) << "Ctrl+X";
        if (!masked) {
            EXPECT_EQ(clipboard->text(), QStringLiteral("3")) << "Ctrl+X";
        }
        // Tab leaves the field, Backtab comes back.
        ASSERT_TRUE(e->hasFocus());
        // Focus must leave and come back by key, so the filter lets Tab and Backtab through.
        QTest::keyClick(e, Qt::Key_Tab);
        EXPECT_FALSE(e->hasFocus()) << "Tab";
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(e->hasFocus()) << "Backtab";
        // What a person types is still filtered.
        retype(e, QStringLiteral("g-1 "));
        EXPECT_EQ(e->text(), QStringLiteral("1"));
    }
}

// Decimal lengths and addresses above 255 are refused with a box that gives the range; 255 itself
// goes out as one byte.
TEST_F(Operator, NumbersOutsideTheirByteAreRefusedWithTheRange) {
    open("TabSheet_EPCC1G2");
    listEpcTag();
    const QString length = QStringLiteral("读/块擦除长度必须在0-255之间！请重新输入！");
    click(button("C_User"));
    // 256 is one past the largest byte value.
    for (const char* typed : {"300", "256", "999"}) {
        SCOPED_TRACE(typed);
        boxes().clear();
        retype(edit("Edit_Len"), QString::fromLatin1(typed));
        click(button("Button_BlockErase"));
        EXPECT_EQ(boxes().texts(), QStringList{length});
    }
    boxes().clear();
    // The minus sign goes in by paste, since typing would filter it.
    paste(edit("Edit_Len"), QStringLiteral("-1"));
    click(button("Button_BlockErase"));
    EXPECT_EQ(boxes().texts(), QStringList{length});
    // The repeated read stops at its first tick and says so once.
    boxes().clear();
    retype(edit("Edit_Len"), QStringLiteral("300"));
    auto* read = find<QToolButton>("SpeedButton_Read_G2");
    // Waits for the page to release the read toggle itself after its first refusal.
    runUntil("SpeedButton_Read_G2", [read] { return !read->isChecked(); });
    EXPECT_EQ(boxes().texts(), QStringList{length});
    // No frame left for any refused value.
    EXPECT_TRUE(reader->sim().requests().empty()) << reader->sim().requests().size() << " frames";
    // The largest that fits goes out as it is.
    retype(edit("Edit_Len"), QStringLiteral("255"));
    click(button("Button_BlockErase"));
    ASSERT_EQ(reader->params(code::kErase).size(), 1u);
    // Mem, WordPtr and Num before the password.
    const Bytes erase = reader->params(code::kErase)[0];
    // The last four bytes are the password, so size - 5 is the length byte, 255.
    EXPECT_EQ(erase[erase.size() - 5], 255);

    pickPage(w, "TabSheet_6B");
    list6BTag();
    click(button("Bycondition_6B"));
    idle(w);
    boxes().clear();
    retype(edit("Edit_Query_StartAddress_6B"), QStringLiteral("999"));
    auto* query = find<QToolButton>("SpeedButton_Query_6B");
    // Refused inside the toggle's timer: one box, and the toggle released, as the wait requires.
    runUntil("SpeedButton_Query_6B", [query] { return !query->isChecked(); });
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("标签数据起始地址必须在0-255之间！请重新输入！")});
    EXPECT_EQ(sent(code::kInventory6BCondition), 0u);
    retype(edit("Edit_Query_StartAddress_6B"), QStringLiteral("255"));
    // Waits for the first conditional inventory frame with the valid address.
    runUntil("SpeedButton_Query_6B", [this] { return sent(code::kInventory6BCondition) > 0; });
    ASSERT_FALSE(reader->params(code::kInventory6BCondition).empty());
    // Byte 1 of the inventory parameters carries the start address.
    EXPECT_EQ(reader->params(code::kInventory6BCondition)[0][1], 255);
}

// Mask fields are read only while the mask is on: empty and off, the commands run; empty and on,
// they refuse; filled in, the mask goes into the write.
TEST_F(Operator, MaskEditsAreReadOnlyWhileTheMaskIsOn) {
    open("TabSheet_EPCC1G2");
    listEpcTag();
    click(button("C_User"));
    // Emptied while on, then switched off: the commands do not read them.
    click(button("CheckBox1"));
    idle(w);
    retype(edit("Edit2"), QString());
    click(button("CheckBox1"));
    idle(w);
    EXPECT_FALSE(edit("Edit2")->isEnabled());
    click(button("Button_DataWrite"));
    // The write goes through with Edit2 empty, as the mask is off.
    EXPECT_EQ(line(), QStringLiteral(" “写数据”指令返回=0x00(数据完全写入成功)"));
    ASSERT_EQ(reader->params(code::kWrite).size(), 1u);
    auto* read = find<QToolButton>("SpeedButton_Read_G2");
    // The repeated read also runs; the wait ends at its first read frame.
    runUntil("SpeedButton_Read_G2", [this] { return sent(code::kRead) > 0; });
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();

    // On and empty: said, and nothing goes out; the read stops once.
    reader->sim().clearRequests();
    click(button("CheckBox1"));
    idle(w);
    click(button("Button_DataWrite"));
    // The write is refused with the mask message and sends nothing.
    EXPECT_EQ(boxes().texts(), QStringList{kBadMask});
    boxes().clear();
    // The repeated read refuses on its tick, says so once and releases the toggle.
    runUntil("SpeedButton_Read_G2", [read] { return !read->isChecked(); });
    EXPECT_EQ(boxes().texts(), QStringList{kBadMask});
    EXPECT_TRUE(reader->sim().requests().empty()) << reader->sim().requests().size() << " frames";
    // Filled in, the mask goes out.
    retype(edit("Edit2"), QStringLiteral("04"));
    retype(edit("Edit3"), QStringLiteral("02"));
    click(button("Button_DataWrite"));
    ASSERT_EQ(reader->params(code::kWrite).size(), 1u);
    const Bytes write = reader->params(code::kWrite)[0];
    // The last two write parameters carry 04 and 02 from Edit2 and Edit3.
    EXPECT_EQ(Bytes(write.end() - 2, write.end()), (Bytes{0x04, 0x02}));
}

// Answers the next real message box: checks it, then presses a key on it.
void answerBox(const std::function<void(QMessageBox*)>& check, Qt::Key key, bool& seen) {
    // Posted with zero delay, this runs once the click below has entered the box's own event loop.
    QTimer::singleShot(0, [check, key, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no modal box open, seen stays false and the caller's check fails.
        if (box == nullptr) return;
        seen = true;
        check(box);
        // The key answers the box, which ends the click that opened it.
        QTest::keyClick(box, key);
    });
}

QString buttonText(QMessageBox* box, QMessageBox::StandardButton b) {
    return box->button(b) ? box->button(b)->text() : QStringLiteral("<none>");
}

// Real message boxes use Chinese titles and buttons, and the irreversible kill, permanent-protect
// and 6B lock questions default to Cancel, so Return sends no frame.
TEST_F(Operator, BoxesSpeakChineseAndIrreversibleQuestionsDefaultToCancel) {
    // Qt's own texts, as in the line edits' context menu.
    auto* data = find<QLineEdit>("Edit_WriteData");
    // The menu is owned here and deleted at the end of the test.
    std::unique_ptr<QMenu> menu(data->createStandardContextMenu());
    QStringList actions;
    for (const QAction* a : menu->actions()) actions << a->text();
    EXPECT_TRUE(actions.join(u'|').contains(QStringLiteral("粘贴"))) << actions.join(u'|').toStdString();

    open("TabSheet_EPCC1G2");
    listEpcTag();
    // With no hook the page shows real QMessageBox dialogs that answerBox can find.
    platform::setMessageBoxes(nullptr);
    // Puts the test hook back on any exit, including a failed ASSERT.
    struct Restore {
        ~Restore() { platform::setMessageBoxes(&boxes()); }
    } restore;

    struct Question {
        const char* option;  // clicked first
        const char* button;
        const char* text;
    };
    const Question questions[] = {
        {nullptr, "Button_DestroyCard", "确定要销毁这张标签吗？"},
        {"Always2", "Button_SetProtectState", "确定要设置为永远可写吗？"},
        {"AlwaysNot2", "Button_SetProtectState", "确定要设置为永远不可写吗？"},
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(q.text);
        // Picks the protect mode whose question is checked.
        if (q.option) click(button(q.option));
        idle(w);
        bool seen = false;
        answerBox(
            [&q](QMessageBox* box) {
                EXPECT_EQ(box->text(), QString::fromUtf8(q.text));
                EXPECT_EQ(box->windowTitle(), QStringLiteral("信息提示"));
                EXPECT_EQ(buttonText(box, QMessageBox::Ok), QStringLiteral("确定"));
                EXPECT_EQ(buttonText(box, QMessageBox::Cancel), QStringLiteral("取消"));
                // The default is Cancel, so the Return that answerBox presses declines.
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
            },
            Qt::Key_Return, seen);
        click(button(q.button));
        // The box must have appeared during the click.
        EXPECT_TRUE(seen);
    }
    // Both questions were declined, so no kill and no protect frame went out.
    EXPECT_EQ(sent(code::kKill) + sent(code::kProtect), 0u);

    // A notice has its OK in Chinese.
    bool seen = false;
    // A one-digit password gives a notice rather than a question.
    edit("Edit_AccessCode2")->setText(QStringLiteral("1"));
    answerBox([](QMessageBox* box) { EXPECT_EQ(buttonText(box, QMessageBox::Ok), QStringLiteral("确定")); },
              Qt::Key_Return, seen);
    click(button("Button_DataWrite"));
    EXPECT_TRUE(seen);

    // The 6B byte lock.
    pickPage(w, "TabSheet_6B");
    list6BTag();
    seen = false;
    answerBox(
        [](QMessageBox* box) {
            EXPECT_EQ(box->text(), QStringLiteral("确定要永久锁定该地址吗？"));
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
        },
        Qt::Key_Return, seen);
    // Button14 asks before locking; Return declines it.
    click(button("Button14"));
    EXPECT_TRUE(seen);
    // The declined lock sends no frame.
    EXPECT_EQ(sent(code::kLock6B), 0u);
}

}  // namespace
}  // namespace rq71::console
