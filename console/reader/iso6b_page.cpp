// The ISO 18000-6B page: single-tag and conditional inventories with the
// identifier list, repeated byte read and write, byte lock and its check.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

#include "RQ71_C.h"
#include "platform/conversion.h"
#include "platform/message_boxes.h"
#include "reader/iso6b_page.h"
#include "reader/repeated_tick.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"
#include "widgets/key_filters.h"

namespace rq71::console {

using namespace ui;

namespace {

// Length in bytes of a 6B identifier and of the condition pattern; an identifier's text is twice
// this, 16 hex digits.
constexpr int kIdLength = 8;
// The most identifiers an inventory reply can count.
constexpr int kMaxIds = 255;
// Columns of the identifier list: caption, sub-item 0, sub-item 1.
constexpr int kUidColumn = 1;
constexpr int kCountColumn = 2;

const GridSpacing kGroupGrid{{4, 2, 4, 2}, 4, 2};

// Set for the lifetime of a scope, cleared on every way out.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    // Copying is refused because a copy's destructor would clear the flag while the original scope
    // is still running.
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    // A reference to the page's own flag, so a BusyFlag must not outlive the page.
    bool& flag_;
};

// Shown when the write data is not a whole number of hex bytes.
const QString kWholeBytes = QStringLiteral("请输入以字节为单位的16进制数！\r\n例如：12、1234");
const QString kBadCondition = QStringLiteral("条件只能是16进制数（0-9、A-F）！请重新输入！");

// The condition's eight bytes, its text padded with zeros, and the mask of
// the bytes typed; refused unless the text is hexadecimal.
struct Condition6B {
    // Filled from the text padded on the right with '0' to 16 digits, so "AB12" gives AB 12 00 00
    // 00 00 00 00.
    unsigned char pattern[kIdLength] = {};
    // One bit per typed byte, counted from the top bit.
    int mask = 0;
};
Condition6B conditionOf(const QString& text) {
    // The throw leaves the tick before any library call, so a bad condition never reaches the
    // reader.
    if (!isHexText(text)) throw platform::RefusedInput(kBadCondition);
    Condition6B c;
    getCharStr(text.leftJustified(2 * kIdLength, u'0'), c.pattern, kIdLength);
    static constexpr int kMasks[kIdLength + 1] = {0, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
    // The index is the count of whole bytes typed, capped at eight so it stays inside kMasks. For
    // "AB12" it is 4/2 = 2, giving 0xC0, so only the first two bytes are compared. For "ABC" it is
    // 1, giving 0x80, so the third digit lands in the pattern but is not compared.
    c.mask = kMasks[std::min<qsizetype>(text.size() / 2, kIdLength)];
    return c;
}

// The target tag's identifier from the list's text; missing bytes are 0.
std::array<unsigned char, kIdLength> targetId(const QComboBox* list) {
    std::array<unsigned char, kIdLength> id{};
    getCharStr(list->currentText(), id.data(), kIdLength);
    return id;
}

}  // namespace

// build() has to run first, because the wiring and settings below use the widget pointers it fills
// in.
Iso6BPage::Iso6BPage(PageHost& host, QWidget* parent) : ReaderPage("TabSheet_6B", host, parent) {
    build();
    connect6BPage();
    // ComboBox_IntervalTime_6BChange turns index k back into k*10+40 ms, so these entries must
    // keep this start and step.
    fillNumbers(ComboBox_IntervalTime_6B, 40, 300, 10, QStringLiteral("ms"));
    // setCurrentIndex does not emit activated. The inventory timer therefore keeps the 50 ms set
    // in build() until the operator picks or types an interval.
    ComboBox_IntervalTime_6B->setCurrentIndex(1);
    // The two buttons sit in different groups, so each group gets its own default: single
    // inventory, and the "different" condition.
    for (QRadioButton* r : {Byone_6B, Different_6B}) r->setChecked(true);
    Timer_Test_6B->stop();
    Timer_6B_ReadWrite->stop();
}

// setChecked does not emit clicked, so raising the buttons here runs none of their handlers and
// writes no exit log.
void Iso6BPage::left() {
    Timer_Test_6B->stop();
    Timer_6B_ReadWrite->stop();
    for (QToolButton* b : {SpeedButton_Query_6B, SpeedButton_Write_6B, SpeedButton_Read_6B}) b->setChecked(false);
}

// Only the page on show refreshes its enable states.
void Iso6BPage::idle(bool current) {
    if (current) Action_CheckLock_6BUpdate();
}

void Iso6BPage::build() {
    QWidget* page = this;
    auto* l = gridIn(page, kGroupGrid);

    auto* inv = group(page, QStringLiteral("询查标签"));
    auto* i = gridIn(inv, kGroupGrid);
    Byone_6B = radio(inv, "Byone_6B", QStringLiteral("单张查询"));
    Bycondition_6B = radio(inv, "Bycondition_6B", QStringLiteral("有条件查询"));
    ComboBox_IntervalTime_6B = list(inv, "ComboBox_IntervalTime_6B", true);
    // A typed interval is a choice, not a new entry.
    ComboBox_IntervalTime_6B->setInsertPolicy(QComboBox::NoInsert);
    SpeedButton_Query_6B = speedButton(inv, "SpeedButton_Query_6B", QStringLiteral("单张查询"));
    SpeedButton_Query_6B->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    i->addWidget(Byone_6B, 0, 0);
    i->addWidget(Bycondition_6B, 0, 1);
    i->addWidget(label(inv, QStringLiteral("询查标签间隔时间：")), 1, 0);
    i->addWidget(ComboBox_IntervalTime_6B, 1, 1);
    i->addWidget(SpeedButton_Query_6B, 2, 0, 1, 2);
    i->setRowStretch(3, 1);
    l->addWidget(inv, 0, 0);
    // Fires every 50 ms until an interval choice resets it. Each timeout goes to Timer_G2_Timer.
    Timer_Test_6B = timer(this, "Timer_Test_6B", 50);

    GroupBox14 = group(page, QStringLiteral("查询条件"), "GroupBox14");
    auto* c = gridIn(GroupBox14, kGroupGrid);
    Same_6B = radio(GroupBox14, "Same_6B", QStringLiteral("与条件相同"));
    Different_6B = radio(GroupBox14, "Different_6B", QStringLiteral("与条件不同"));
    Greater_6B = radio(GroupBox14, "Greater_6B", QStringLiteral("大于条件"));
    Less_6B = radio(GroupBox14, "Less_6B", QStringLiteral("小于条件"));
    Label34 = label(GroupBox14, QStringLiteral("标签数据起始地址(0-233)：     "), "Label34");
    Edit_Query_StartAddress_6B = edit(GroupBox14, "Edit_Query_StartAddress_6B", QStringLiteral("0"), 3);
    Label28 = label(GroupBox14, QStringLiteral("条件(<=8个16进制数)：          "), "Label28");
    Edit_ConditionContent_6B = edit(GroupBox14, "Edit_ConditionContent_6B", QStringLiteral("00"), 16);
    c->addWidget(Same_6B, 0, 0);
    c->addWidget(Different_6B, 0, 1);
    c->addWidget(Greater_6B, 0, 2);
    c->addWidget(Less_6B, 0, 3);
    c->addWidget(Label34, 1, 0, 1, 2);
    c->addWidget(Edit_Query_StartAddress_6B, 1, 2, 1, 2);
    c->addWidget(Label28, 2, 0, 1, 2);
    c->addWidget(Edit_ConditionContent_6B, 2, 2, 1, 2);
    l->addWidget(GroupBox14, 0, 1);

    auto* shown = group(page, QStringLiteral("标签显示"));
    auto* s = new QVBoxLayout(shown);
    s->setContentsMargins(4, 2, 4, 2);
    ListView_ID_6B = named(new QTreeWidget(shown), "ListView_ID_6B");
    ListView_ID_6B->setColumnCount(3);
    ListView_ID_6B->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("UID号"), QStringLiteral("次数")});
    ListView_ID_6B->setRootIsDecorated(false);
    ListView_ID_6B->setFont(dataFont());
    ListView_ID_6B->header()->setFont(windowFont());
    // One height for all rows keeps a long list cheap to lay out.
    ListView_ID_6B->setUniformRowHeights(true);
    ListView_ID_6B->header()->setStretchLastSection(false);
    ListView_ID_6B->setColumnWidth(0, 60);
    ListView_ID_6B->setColumnWidth(kUidColumn, 500);
    ListView_ID_6B->setColumnWidth(kCountColumn, 80);
    // The tag list writes each identifier into the UID column and its sighting count into the
    // count column. countIdentifier6B relies on it to report a first sighting.
    tagList6B_ = TagList(ListView_ID_6B, kUidColumn, kCountColumn);
    s->addWidget(ListView_ID_6B);
    l->addWidget(shown, 1, 0, 1, 2);

    GroupBox13 = group(page, QStringLiteral("读写数据/字节块永久写保护"), "GroupBox13");
    auto* r = gridIn(GroupBox13, kGroupGrid);
    ComboBox_ID1_6B = list(GroupBox13, "ComboBox_ID1_6B");
    ComboBox_ID1_6B->setFont(dataFont());
    Label29 = label(GroupBox13, QStringLiteral("起始/写保护地址：\r\n(00-E9)(16进制数)   "), "Label29");
    Edit_StartAddress_6B = edit(GroupBox13, "Edit_StartAddress_6B", QStringLiteral("00"), 2);
    Label30 = label(GroupBox13, QStringLiteral("数据长度：\r\n(1-32/字节/10进制数)      "), "Label30");
    Edit_Len_6B = edit(GroupBox13, "Edit_Len_6B", QStringLiteral("12"), 2);
    Label31 = label(GroupBox13, QStringLiteral("写数据：(1-32字节/16进制)           "), "Label31");
    Edit_WriteData_6B = edit(GroupBox13, "Edit_WriteData_6B", QStringLiteral("0000"));
    SpeedButton_Read_6B = speedButton(GroupBox13, "SpeedButton_Read_6B", QStringLiteral("读数据"));
    SpeedButton_Write_6B = speedButton(GroupBox13, "SpeedButton_Write_6B", QStringLiteral("写数据"));
    Button14 = button(GroupBox13, "Button14", QStringLiteral("永久写保护"));
    Button15 = button(GroupBox13, "Button15", QStringLiteral("检测字节块永久写保护"));
    Memo_DataShow_6B = named(new QPlainTextEdit(GroupBox13), "Memo_DataShow_6B");
    Memo_DataShow_6B->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    boundLines(Memo_DataShow_6B);
    Memo_DataShow_6B->setFont(dataFont());
    Button22 = button(GroupBox13, "Button22", QStringLiteral("清除显示"));
    for (QToolButton* b : {SpeedButton_Read_6B, SpeedButton_Write_6B})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    r->addWidget(ComboBox_ID1_6B, 0, 0, 1, 4);
    r->addWidget(Label29, 1, 0);
    r->addWidget(Edit_StartAddress_6B, 1, 1);
    r->addWidget(Label30, 1, 2);
    r->addWidget(Edit_Len_6B, 1, 3);
    r->addWidget(Label31, 2, 0);
    r->addWidget(Edit_WriteData_6B, 2, 1, 1, 3);
    r->addWidget(SpeedButton_Read_6B, 3, 0, 1, 2);
    r->addWidget(SpeedButton_Write_6B, 3, 2, 1, 2);
    r->addWidget(Button14, 4, 0, 1, 2);
    r->addWidget(Button15, 4, 2, 1, 2);
    r->addWidget(Memo_DataShow_6B, 0, 4, 5, 1);
    r->addWidget(Button22, 5, 4);
    r->setColumnStretch(4, 1);
    l->addWidget(GroupBox13, 2, 0, 1, 2);
    // Each timeout runs one read or one write, so a pressed button repeats every 200 ms.
    Timer_6B_ReadWrite = timer(this, "Timer_6B_ReadWrite", 200);

    for (QLineEdit* e : {Edit_WriteData_6B, Edit_StartAddress_6B, Edit_Len_6B, Edit_Query_StartAddress_6B,
                         Edit_ConditionContent_6B})
        takeHexDigits(e);
    // The identifier list's row gets all spare height.
    l->setRowStretch(1, 1);
    sizeControls(page);
}

void Iso6BPage::connect6BPage() {
    connect(SpeedButton_Query_6B, &QToolButton::clicked, this, &Iso6BPage::Action_Query_6BExecute);
    connect(Timer_Test_6B, &QTimer::timeout, this, &Iso6BPage::Timer_G2_Timer);
    // Picking an entry and typing into the line edit both recompute the interval, so either way of
    // choosing takes effect at once.
    connect(ComboBox_IntervalTime_6B, &QComboBox::activated, this,
            &Iso6BPage::ComboBox_IntervalTime_6BChange);
    connect(ComboBox_IntervalTime_6B->lineEdit(), &QLineEdit::textEdited, this,
            &Iso6BPage::ComboBox_IntervalTime_6BChange);
    // One group that may be all up: pressing one raises the other.
    for (QToolButton* b : {SpeedButton_Read_6B, SpeedButton_Write_6B}) {
        // Pairs each button with its partner. setChecked on the partner does not emit clicked, so
        // only the pressed button's handler runs, and it sees both states after the raise.
        QToolButton* other = b == SpeedButton_Read_6B ? SpeedButton_Write_6B : SpeedButton_Read_6B;
        connect(b, &QToolButton::clicked, this, [this, b, other](bool down) {
            if (down) other->setChecked(false);
            SpeedButton_ReadWrite_6BClick(b);
        });
    }
    connect(Timer_6B_ReadWrite, &QTimer::timeout, this, &Iso6BPage::Timer_6B_ReadWriteTimer);
    connect(Button14, &QPushButton::clicked, this, &Iso6BPage::Action_LockByte_6BExecute);
    connect(Button15, &QPushButton::clicked, this, &Iso6BPage::Action_CheckLock_6BExecute);
    connect(Button22, &QPushButton::clicked, this, &Iso6BPage::Button22Click);
}

void Iso6BPage::ComboBox_IntervalTime_6BChange() {
    // The entry the text names; a typed text that names none is no selection.
    const int index = ComboBox_IntervalTime_6B->findText(ComboBox_IntervalTime_6B->currentText(), Qt::MatchExactly);
    // Typed text that matches no entry gives -1, which yields 100 ms. Indexes 0 to 5 (40 to 90 ms)
    // also yield 100 ms, and index 6 does too. Index 10 gives 10*10+40 = 140 ms. The inventory is
    // therefore never polled faster than every 100 ms.
    Timer_Test_6B->setInterval(index <= 5 ? 100 : index * 10 + 40);
}

void Iso6BPage::Action_Query_6BExecute() {
    // The click has already toggled the button, so unchecked means the operator released it: log
    // the exit and stop polling.
    if (!SpeedButton_Query_6B->isChecked()) {
        AddCmdLog(QStringLiteral("退出查询"), 0, -1);
        Timer_Test_6B->stop();
        return;
    }
    // Address and condition are checked only in conditional mode; single inventory ignores them.
    if (Bycondition_6B->isChecked() &&
        (Edit_Query_StartAddress_6B->text().isEmpty() || Edit_ConditionContent_6B->text().isEmpty())) {
        platform::information(this, QStringLiteral("起始地址或条件为空！请输入！"));
        SpeedButton_Query_6B->setChecked(false);
        return;
    }
    if (Bycondition_6B->isChecked() && !isHexText(Edit_ConditionContent_6B->text())) {
        SpeedButton_Query_6B->setChecked(false);
        platform::information(this, kBadCondition);
        return;
    }
    // Starting clears the list and the target combo, so a new run counts sightings from zero. No
    // tick runs before the first timeout, so clearing after start() loses nothing.
    Timer_Test_6B->start();
    clearIdentifiers6B();
}

void Iso6BPage::Timer_G2_Timer() {
    // A timeout that arrives while the previous inventory is still in progress is dropped rather
    // than queued.
    if (!Inventory6BBusy) Action_Inventory_6BExecute();
}

void Iso6BPage::clearIdentifiers6B() {
    tagList6B_.clear();
    ComboBox_ID1_6B->clear();
}

void Iso6BPage::countIdentifier6B(const QString& uid) {
    // Only a first sighting adds the identifier to the target combo. Every sighting then resets
    // the target to the first entry.
    if (tagList6B_.count(uid).added) ComboBox_ID1_6B->addItem(uid);
    ComboBox_ID1_6B->setCurrentIndex(0);
}

void Iso6BPage::Action_Inventory_6BExecute() {
    const BusyFlag busy(Inventory6BBusy);
    // A number that is none would be refused again on every tick: the
    // inventory stops as the operator's release would stop it.
    const auto stop = [this] {
        // If the button is still down, it is raised and the query handler logs the exit and stops
        // the timer. The timer is stopped below anyway, for when the button was already up.
        if (SpeedButton_Query_6B->isChecked()) {
            SpeedButton_Query_6B->setChecked(false);
            Action_Query_6BExecute();
        }
        Timer_Test_6B->stop();
    };
    runRepeatedTick(this, stop, [this] {
        const bool single = Byone_6B->isChecked();
        if (single) {
            unsigned char id[kIdLength] = {};
            // A return of 0 means one tag answered, and its eight bytes are listed as 16 hex
            // digits.
            link_.LastReturnCode = Inventory_6B(&link_.ComAdr, id, link_.CurrentPortHandle);
            if (link_.LastReturnCode == 0) countIdentifier6B(getHexStr(getStr(id, kIdLength)));
        } else {
            // Condition codes passed to the library: 0 same (the default when no other button is
            // checked), 1 different, 2 greater, 3 less.
            int condition = 0;
            if (Different_6B->isChecked()) condition = 1;
            else if (Greater_6B->isChecked()) condition = 2;
            else if (Less_6B->isChecked()) condition = 3;
            Condition6B pattern = conditionOf(Edit_ConditionContent_6B->text());
            const int start =
                platform::strToByte(Edit_Query_StartAddress_6B->text(), QStringLiteral("标签数据起始地址"));
            // Room for 255 identifiers of 8 bytes, that is 2040 bytes, zeroed before the call.
            std::array<unsigned char, kMaxIds * kIdLength> ids{};
            int cardNum = 0;
            link_.LastReturnCode = inventory2_6B(&link_.ComAdr, condition, start, pattern.mask, pattern.pattern, ids.data(),
                                           &cardNum, link_.CurrentPortHandle);
            const int rc = link_.LastReturnCode;
            // Identifiers are read from the reply only for return codes 0x15 to 0x18 and 0xFB; any
            // other code leaves the list as it was.
            if ((rc >= 0x15 && rc <= 0x18) || rc == 0xFB) {
                for (int k = 0; k < cardNum; ++k) {
                    // Skips any identifier whose eight bytes would pass the buffer's end. If
                    // cardNum were above 255, k = 255 would need bytes up to 2048 > 2040 and is
                    // skipped.
                    if ((k + 1) * kIdLength > static_cast<int>(ids.size())) continue;
                    countIdentifier6B(getHexStr(getStr(ids.data() + k * kIdLength, kIdLength)));
                }
            }
        }
        // Nothing is reported once the timer has stopped, so the tick that ends a run adds no
        // message after the exit log.
        if (Timer_Test_6B->isActive()) {
            const QString query = QStringLiteral("查询标签");
            if (!single) {
                // Conditional mode logs only failures. Single mode writes 0xFB and 0 straight to
                // the panel and logs everything else.
                if (link_.LastReturnCode != 0) AddCmdLog(query, link_.LastReturnCode, -1);
            } else if (link_.LastReturnCode == 0xFB) {
                setPanelText(0, timeText() + QStringLiteral(" “查询标签”指令返回=0xFB(无电子标签可操作)"));
            } else if (link_.LastReturnCode == 0) {
                setPanelText(0, timeText() + QStringLiteral(" “查询标签”指令返回=0x00(找到一张电子标签)"));
            } else {
                AddCmdLog(query, link_.LastReturnCode, -1);
            }
            // 0xEE also overwrites the panel text, in either mode.
            if (link_.LastReturnCode == 0xEE)
                setPanelText(0, timeText() + QStringLiteral(" “查询标签”指令返回=0xee(返回指令错误)"));
        }
        // A close asked for while a tick was in progress is carried out once the tick has
        // finished.
        if (closeRequested()) window()->close();
    });
}

void Iso6BPage::SpeedButton_ReadWrite_6BClick(QToolButton* clicked) {
    const bool read = SpeedButton_Read_6B->isChecked();
    const bool write = SpeedButton_Write_6B->isChecked();
    const QString bytes = Edit_WriteData_6B->text();
    // Write data must be a non-empty, even count of hex digits: "123" and "" are refused, "12" and
    // "1234" pass.
    if (write && (bytes.isEmpty() || bytes.size() % 2 != 0 || !isHexText(bytes))) {
        platform::information(this, kWholeBytes);
        SpeedButton_Write_6B->setChecked(false);
        return;
    }
    // With either button down, the loop starts only if address and length are both filled in.
    // Otherwise both buttons are raised, so the group never shows a dead loop.
    if (read || write) {
        if (!Edit_StartAddress_6B->text().isEmpty() && !Edit_Len_6B->text().isEmpty()) {
            Timer_6B_ReadWrite->start();
        } else {
            platform::information(this, QStringLiteral("起始地址或长度为空！请输入！"));
            SpeedButton_Read_6B->setChecked(false);
            SpeedButton_Write_6B->setChecked(false);
        }
        return;
    }
    // Both buttons are up here, so the panel names the button that was released and the loop
    // stops.
    if (clicked == SpeedButton_Read_6B) setPanelText(0, timeText() + QStringLiteral(" “读数据”结束"));
    else if (clicked == SpeedButton_Write_6B) setPanelText(0, timeText() + QStringLiteral(" “写数据”结束"));
    Timer_6B_ReadWrite->stop();
}

void Iso6BPage::read6B() {
    auto id = targetId(ComboBox_ID1_6B);
    const int start = platform::hexToInt(Edit_StartAddress_6B->text());
    // The length is decimal and the start is hex. The count is cast to one byte, so at most 255
    // bytes are asked for and the 256-byte buffer holds any reply.
    const auto count = static_cast<unsigned char>(platform::strToInt(Edit_Len_6B->text()));
    unsigned char bytes[256] = {};
    link_.LastReturnCode = ReadCard_6B(&link_.ComAdr, id.data(), start, count, bytes, &link_.LastErrorCode, link_.CurrentPortHandle);
    // Only a successful read is shown, as count bytes in hex. The log line is written either way.
    if (link_.LastReturnCode == 0) Memo_DataShow_6B->appendPlainText(getHexStr(getStr(bytes, count)));
    AddCmdLog(QStringLiteral("读数据"), link_.LastReturnCode, -1);
    // The button is up when the stop path raised it during this tick, so the run's end is reported
    // here.
    if (!SpeedButton_Read_6B->isChecked()) setPanelText(0, timeText() + QStringLiteral(" “读数据”结束"));
}

void Iso6BPage::write6B() {
    auto id = targetId(ComboBox_ID1_6B);
    const int start = platform::hexToInt(Edit_StartAddress_6B->text());
    const QString text = Edit_WriteData_6B->text();
    // Checked again on each tick, since the edit can change while the loop runs. A bad text
    // throws, and the stop path then ends the loop.
    if (text.isEmpty() || text.size() % 2 != 0 || !isHexText(text)) throw platform::RefusedInput(kWholeBytes);
    const int length = static_cast<int>(text.size() / 2);
    // Sized to the byte count, with at least one element.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max(length, 1)), 0);
    getCharStr(text, bytes.data(), length);
    // The library sends only the low byte of the length: past 255 bytes a
    // wrapped count would write a shorter piece and report success. 255 is
    // beyond what one frame holds, so the library refuses it unsent.
    const int sent = std::min(length, 255);
    unsigned char written = 0;
    link_.LastReturnCode =
        WriteCard_6B(&link_.ComAdr, id.data(), start, bytes.data(), sent, &written, &link_.LastErrorCode, link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("写数据"), link_.LastReturnCode, -1);
    if (!SpeedButton_Write_6B->isChecked()) setPanelText(0, timeText() + QStringLiteral(" “写数据”结束"));
}

void Iso6BPage::Timer_6B_ReadWriteTimer() {
    if (ReadWrite6BBusy) return;
    // Cleared on every way out, a conversion error included, so one bad
    // edit does not leave the read and write dead for the session.
    const BusyFlag busy(ReadWrite6BBusy);
    // Raises whichever button is down, Write if Read is not. The click handler then finds both up,
    // writes the end text and stops the timer.
    const auto stop = [this] {
        QToolButton* down = SpeedButton_Read_6B->isChecked() ? SpeedButton_Read_6B : SpeedButton_Write_6B;
        down->setChecked(false);
        SpeedButton_ReadWrite_6BClick(down);
    };
    runRepeatedTick(this, stop, [this] {
        // Read is tried first; the button pairing keeps at most one of them down.
        if (SpeedButton_Read_6B->isChecked()) read6B();
        else if (SpeedButton_Write_6B->isChecked()) write6B();
        if (closeRequested()) window()->close();
    });
}

void Iso6BPage::Action_LockByte_6BExecute() {
    platform::runHandler(this, [this] {
        // The identifier and address are converted before the question, so a bad address is
        // refused without asking.
        auto id = targetId(ComboBox_ID1_6B);
        const int start = platform::hexToInt(Edit_StartAddress_6B->text());
        // Declining sends nothing and writes no log.
        if (!platform::confirmIrreversible(this, QStringLiteral("确定要永久锁定该地址吗？"))) return;
        link_.LastReturnCode = LockByte_6B(&link_.ComAdr, id.data(), start, &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("锁定"), link_.LastReturnCode, -1);
    });
}

void Iso6BPage::Action_CheckLock_6BExecute() {
    platform::runHandler(this, [this] {
        auto id = targetId(ComboBox_ID1_6B);
        const int start = platform::hexToInt(Edit_StartAddress_6B->text());
        unsigned char lockState = 0;
        link_.LastReturnCode = CheckLock_6B(&link_.ComAdr, id.data(), start, &lockState, &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("检测锁定"), link_.LastReturnCode, -1);
        // A failed check leaves the panel as the log left it. Lock states other than 0 and 1 show
        // nothing more.
        if (link_.LastReturnCode != 0) return;
        if (lockState == 0)
            setPanelText(0, timeText() + QStringLiteral(" “检测锁定”指令返回=0x00(该字节未被锁定)"));
        else if (lockState == 1)
            setPanelText(0, timeText() + QStringLiteral(" “检测锁定”指令返回=0x01(该字节已经被锁定)"));
    });
}

void Iso6BPage::Action_CheckLock_6BUpdate() {
    const bool q = SpeedButton_Query_6B->isChecked();
    const bool r = SpeedButton_Read_6B->isChecked();
    const bool w = SpeedButton_Write_6B->isChecked();
    const bool t = !ComboBox_ID1_6B->currentText().isEmpty();
    // True only when none of the query, read or write loops is running.
    const bool still = !q && !r && !w;
    // Query stays enabled while it runs so it can be released, but it is disabled during a read or
    // write loop.
    SpeedButton_Query_6B->setEnabled(link_.LinkOpen && !r && !w);
    ComboBox_IntervalTime_6B->setEnabled(link_.LinkOpen && still);
    enableAll({GroupBox14, Label34, Label28, Edit_Query_StartAddress_6B, Edit_ConditionContent_6B, Same_6B,
               Different_6B, Greater_6B, Less_6B},
              link_.LinkOpen && Bycondition_6B->isChecked() && still);
    // Read and write need an open link and a target identifier, and must not overlap a query. Each
    // disables the other, so during a read loop Read stays enabled for release while Write, Query,
    // the addresses and the lock buttons are disabled.
    const bool group13 = link_.LinkOpen && t && !q;
    enableAll({GroupBox13, Memo_DataShow_6B, Button22}, group13);
    SpeedButton_Read_6B->setEnabled(group13 && !w);
    SpeedButton_Write_6B->setEnabled(group13 && !r);
    enableAll({Label29, Label30, Label31, ComboBox_ID1_6B, Edit_WriteData_6B, Edit_StartAddress_6B, Edit_Len_6B,
               Button14, Button15},
              link_.LinkOpen && t && still);
    // The button's text follows the chosen inventory mode.
    SpeedButton_Query_6B->setText(Byone_6B->isChecked() ? QStringLiteral("单张查询") : QStringLiteral("条件查询"));
}

// Empties the read-data display; nothing else is touched.
void Iso6BPage::Button22Click() { Memo_DataShow_6B->clear(); }

}  // namespace rq71::console
