// The EPC C1G2 page: its controls, their connections and the page-wide
// enabling rule.
#include "reader/epc_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "reader/text_helpers.h"
#include "widgets/controls.h"
#include "widgets/widgets.h"
#include "widgets/key_filters.h"

namespace rq71::console {

using namespace ui;

namespace {

// One grid spacing for every group of the page, so all groups line up alike.
const GridSpacing kGroupGrid{{3, 1, 3, 2}, 3, 1};

// Installs a vertical layout on w with no margins and 2 pixels between its items.
QVBoxLayout* columnIn(QWidget* w) {
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    return v;
}

// Options of one choice share a parent of their own, two to a row.
QWidget* choice(QWidget* parent, std::initializer_list<QRadioButton*> options) {
    // Qt makes radio buttons that share a parent exclusive, so each call makes one choice of its
    // own; with four options they fill row 0, columns 0 and 1, then row 1, columns 0 and 1.
    auto* w = new QWidget(parent);
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(0);
    int i = 0;
    for (QRadioButton* r : options) {
        r->setParent(w);
        g->addWidget(r, i / 2, i % 2);
        ++i;
    }
    return w;
}

// Eight hex digits, shown as bullets.
QLineEdit* password(QWidget* parent, const char* name) {
    QLineEdit* e = edit(parent, name, QStringLiteral("00000000"), 8);
    e->setEchoMode(QLineEdit::Password);
    takeHexDigits(e);
    return e;
}

// The EPC lists share the data font and a width derived from 24 hex digits.
QComboBox* epcList(QWidget* parent, const char* name) {
    QComboBox* c = list(parent, name);
    c->setFont(dataFont());
    // A 12-byte EPC shows whole; the list is as wide as that needs.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(1);
    c->setMinimumWidth(comboWidthFor(c, QString(24, u'D')));
    return c;
}

}  // namespace


// Builds the page, sizes the tag list's columns, fills the interval list and the block list,
// selects the first choice of each option group, and makes sure no timer runs and the alarm lamp
// is hidden.
EpcPage::EpcPage(PageHost& host, QWidget* parent) : ReaderPage("TabSheet_EPCC1G2", host, parent) {
    build();
    fitEpcColumns();
    fillNumbers(ComboBox_IntervalTime, 40, 300, 10, QStringLiteral("ms"));
    ComboBox_IntervalTime->setCurrentIndex(1);
    ComboBox_BlockNum->clear();
    // Seven entries, from "0和1" to "12和13": each names two word addresses 2k and 2k+1.
    for (int k = 0; k <= 6; ++k)
        ComboBox_BlockNum->addItem(QString::number(2 * k) + QStringLiteral("和") + QString::number(2 * k + 1));
    ComboBox_BlockNum->setCurrentIndex(0);
    // One default per exclusive group: no alarm, EPC bank for protection and for memory, the kill
    // password, and no protection in both protection groups.
    for (QRadioButton* r : {NoAlarm_G2, P_EPC, C_EPC, DestroyCode, NoProect, NoProect2}) r->setChecked(true);
    for (QTimer* t : {Timer_Test_, Timer_G2_Alarm, Timer_G2_Read}) t->stop();
    Label_Alarm->setVisible(false);
}

// Leaving the page stops all three timers and releases their buttons; setChecked emits no clicked
// signal, so the click handlers and their end messages do not run.
void EpcPage::left() {
    Timer_Test_->stop();
    Timer_G2_Alarm->stop();
    Timer_G2_Read->stop();
    for (QToolButton* b : {SpeedButton_Query, SpeedButton_CheckAlarm_G2, SpeedButton_Read_G2}) b->setChecked(false);
}

// The page's rule runs whichever page shows.
void EpcPage::idle(bool) { Action_SetProtectStateUpdate(); }

// Three columns side by side; controls are sized after all of them exist, and signals are
// connected last, once every widget they name has been built.
void EpcPage::build() {
    QWidget* page = this;
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(2);
    // The tag list and the protection options take what they need to be
    // read whole; the memory column takes the rest.
    h->addWidget(buildEpcInventoryColumn(page));
    h->addWidget(buildEpcMemoryGroup(page), 1);
    h->addWidget(buildEpcProtectionGroups(page));
    // Sizing needs the finished widget tree, so it runs after all three columns are added.
    sizeControls(page);
    connectEpcPage();
}

// The inventory, the tag list, the mask, and the commands that need no EPC
// of the list or only one besides (read protection, write EPC).
QWidget* EpcPage::buildEpcInventoryColumn(QWidget* page) {
    auto* column = new QWidget(page);
    auto* v = columnIn(column);

    auto* inv = group(column, QStringLiteral("询查标签"));
    auto* i = gridIn(inv, kGroupGrid);
    SpeedButton_Query = speedButton(inv, "SpeedButton_Query", QStringLiteral("查询标签"));
    SpeedButton_Query->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The interval list is editable: its line edit is connected so that a typed interval takes
    // effect.
    ComboBox_IntervalTime = list(inv, "ComboBox_IntervalTime", true);
    // A typed interval is a choice, not a new entry.
    ComboBox_IntervalTime->setInsertPolicy(QComboBox::NoInsert);
    // The timer belongs to the page, not to the group, so it lives as long as the page.
    Timer_Test_ = timer(this, "Timer_Test_", 50);
    CheckBox_TID = check(inv, "CheckBox_TID", QStringLiteral("TID询查"));
    GroupBox31 = group(inv, QStringLiteral("TID寻查条件"), "GroupBox31");
    auto* t = gridIn(GroupBox31, kGroupGrid);
    Edit4 = edit(GroupBox31, "Edit4", QStringLiteral("00"), 2);
    Edit5 = edit(GroupBox31, "Edit5", QStringLiteral("00"), 2);
    // The TID edits start disabled; the TID check box enables them, with their group, while it is
    // checked.
    for (QLineEdit* e : {Edit4, Edit5}) {
        takeHexDigits(e);
        e->setEnabled(false);
    }
    t->addWidget(label(GroupBox31, QStringLiteral("起始地址：")), 0, 0);
    t->addWidget(Edit4, 0, 1);
    t->addWidget(label(GroupBox31, QStringLiteral("数据字数：")), 0, 2);
    t->addWidget(Edit5, 0, 3);
    // The stretch past the last column keeps the edits at their own width on the left.
    t->setColumnStretch(4, 1);
    i->addWidget(SpeedButton_Query, 0, 0);
    i->addWidget(ComboBox_IntervalTime, 0, 1);
    i->addWidget(CheckBox_TID, 0, 2);
    i->addWidget(GroupBox31, 1, 0, 1, 3);
    i->setColumnStretch(0, 1);
    v->addWidget(inv);

    auto* shown = group(column, QStringLiteral("标签显示"));
    auto* s = columnIn(shown);
    s->setContentsMargins(2, 1, 2, 2);
    // Four columns: position, EPC, EPC length, count.
    ListView_EPC = named(new QTreeWidget(shown), "ListView_EPC");
    ListView_EPC->setColumnCount(4);
    ListView_EPC->setHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("EPC号"), QStringLiteral("EPC长度"), QStringLiteral("次数")});
    ListView_EPC->setRootIsDecorated(false);
    // One height for all rows keeps a long list cheap to lay out.
    ListView_EPC->setUniformRowHeights(true);
    ListView_EPC->setAllColumnsShowFocus(true);
    ListView_EPC->setItemDelegate(new GridLinesDelegate(ListView_EPC));
    ListView_EPC->setFont(dataFont());
    ListView_EPC->header()->setFont(windowFont());
    ListView_EPC->header()->setStretchLastSection(false);
    // The tag list is built once its view has its columns; it is told which columns hold the EPC
    // and the count.
    tagList_ = TagList(ListView_EPC, epc::kEpcColumn, epc::kCountColumn);
    s->addWidget(ListView_EPC);
    v->addWidget(shown, 1);

    auto* mask = group(column, QStringLiteral("EPC掩模使能"));
    auto* m = gridIn(mask, kGroupGrid);
    CheckBox1 = check(mask, "CheckBox1", QStringLiteral("使能"));
    Edit2 = edit(mask, "Edit2", QStringLiteral("00"), 2);
    Edit3 = edit(mask, "Edit3", QStringLiteral("00"), 2);
    takeHexDigits(Edit2);
    takeHexDigits(Edit3);
    m->addWidget(CheckBox1, 0, 0);
    m->addWidget(label(mask, QStringLiteral("掩模起始字节地址：")), 0, 1);
    m->addWidget(Edit2, 0, 2);
    m->addWidget(label(mask, QStringLiteral("掩模字节数：")), 0, 3);
    m->addWidget(Edit3, 0, 4);
    m->setColumnStretch(5, 1);
    v->addWidget(mask);

    // Read protection and write EPC go at the bottom of this column, under the mask.
    v->addWidget(buildEpcReadProtectionGroups(column));
    v->addWidget(buildEpcWriteEpcGroup(column));
    return column;
}

// Memory operations, with room for the memo of what the reads return, and
// the EAS alarm.
QWidget* EpcPage::buildEpcMemoryGroup(QWidget* page) {
    auto* column = new QWidget(page);
    auto* v = columnIn(column);

    auto* mem = group(column, QStringLiteral("读数据/写数据/块擦除"));
    auto* m = gridIn(mem, kGroupGrid);
    // The EPC whose memory the read, write and erase commands address.
    ComboBox_EPC2 = epcList(mem, "ComboBox_EPC2");
    GroupBox6 = group(mem, QString(), "GroupBox6");
    auto* banks = columnIn(GroupBox6);
    banks->setContentsMargins(3, 0, 3, 0);
    C_Reserve = radio(GroupBox6, "C_Reserve", QStringLiteral("保留区"));
    C_EPC = radio(GroupBox6, "C_EPC", QStringLiteral("EPC区"));
    C_TID = radio(GroupBox6, "C_TID", QStringLiteral("TID区"));
    C_User = radio(GroupBox6, "C_User", QStringLiteral("用户区"));
    // The four bank options get a parent of their own, so they form one exclusive choice.
    banks->addWidget(choice(GroupBox6, {C_Reserve, C_EPC, C_TID, C_User}));
    Label18 = label(mem, QStringLiteral("起始地址:\r\n(字/16进制数)"), "Label18");
    // The start word is typed in hex; the length below is typed in decimal, as memoryTarget reads
    // them.
    Edit_WordPtr = edit(mem, "Edit_WordPtr", QStringLiteral("00"), 2);
    takeHexDigits(Edit_WordPtr);
    Label19 = label(mem, QStringLiteral("读/块擦除长度：\r\n(0-120/字/10进制数)"), "Label19");
    Edit_Len = edit(mem, "Edit_Len", QStringLiteral("4"), 3);
    takeDecimalDigits(Edit_Len);
    Label9 = label(mem, QStringLiteral("访问密码："), "Label9");
    Edit_AccessCode2 = password(mem, "Edit_AccessCode2");
    Label20 = label(mem, QStringLiteral("写数据：(16进制)"), "Label20");
    Edit_WriteData = edit(mem, "Edit_WriteData", QStringLiteral("0000"));
    takeHexDigits(Edit_WriteData);
    // The PC rule check box shares a row with the PC it fills in.
    CheckBox2 = check(mem, "CheckBox2", QStringLiteral("自动计算并添加PC"));
    Edit_PC = edit(mem, "Edit_PC", QStringLiteral("0800"));
    Button_DataWrite = button(mem, "Button_DataWrite", QStringLiteral("写"));
    Button_writeblock = button(mem, "Button_writeblock", QStringLiteral("块写"));
    Button_BlockErase = button(mem, "Button_BlockErase", QStringLiteral("块擦除"));
    auto* writes = new QHBoxLayout;
    writes->setSpacing(3);
    for (QPushButton* b : {Button_DataWrite, Button_writeblock, Button_BlockErase}) writes->addWidget(b);

    GroupBox10 = group(mem, QString(), "GroupBox10");
    auto* r = gridIn(GroupBox10, kGroupGrid);
    SpeedButton_Read_G2 = speedButton(GroupBox10, "SpeedButton_Read_G2", QStringLiteral("读"));
    SpeedButton_Read_G2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The read timer belongs to the page, like the inventory timer.
    Timer_G2_Read = timer(this, "Timer_G2_Read", 200);
    Memo_DataShow = named(new QPlainTextEdit(GroupBox10), "Memo_DataShow");
    Memo_DataShow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    boundLines(Memo_DataShow);
    Memo_DataShow->setFont(dataFont());
    Button16 = button(GroupBox10, "Button16", QStringLiteral("清除显示"));
    r->addWidget(SpeedButton_Read_G2, 0, 0);
    r->addWidget(Button16, 0, 1);
    r->addWidget(Memo_DataShow, 1, 0, 1, 2);

    // Rows from top to bottom: the EPC, the bank, start word, length, password, the write data
    // with its label, the PC rule, the write buttons and the read area.
    m->addWidget(ComboBox_EPC2, 0, 0, 1, 2);
    m->addWidget(GroupBox6, 1, 0, 1, 2);
    m->addWidget(Label18, 2, 0);
    m->addWidget(Edit_WordPtr, 2, 1);
    m->addWidget(Label19, 3, 0);
    m->addWidget(Edit_Len, 3, 1);
    m->addWidget(Label9, 4, 0);
    m->addWidget(Edit_AccessCode2, 4, 1);
    m->addWidget(Label20, 5, 0, 1, 2);
    m->addWidget(Edit_WriteData, 6, 0, 1, 2);
    m->addWidget(CheckBox2, 7, 0);
    m->addWidget(Edit_PC, 7, 1);
    m->addLayout(writes, 8, 0, 1, 2);
    m->addWidget(GroupBox10, 9, 0, 1, 2);
    // Row 9 takes the spare height, so the memo of read data grows with the window.
    m->setRowStretch(9, 1);

    v->addWidget(mem, 1);
    v->addWidget(buildEpcEasGroup(column));
    return column;
}

QWidget* EpcPage::buildEpcWriteEpcGroup(QWidget* column) {
    // Writes a new EPC to one tag in the antenna's field; no EPC from the list is needed.
    GroupBox23 = group(column, QStringLiteral("写EPC号（只改写天线范围内某一张标签）"), "GroupBox23");
    auto* w = gridIn(GroupBox23, kGroupGrid);
    Label38 = label(GroupBox23, QStringLiteral("写EPC号:\r\n(1-15字)"), "Label38");
    Edit_WriteEPC = edit(GroupBox23, "Edit_WriteEPC", QStringLiteral("0000"), 60);
    takeHexDigits(Edit_WriteEPC);
    Label39 = label(GroupBox23, QStringLiteral("访问密码："), "Label39");
    Edit_AccessCode3 = password(GroupBox23, "Edit_AccessCode3");
    Button_WriteEPC_G2 = button(GroupBox23, "Button_WriteEPC_G2", QStringLiteral("写EPC"));
    w->addWidget(Label38, 0, 0);
    w->addWidget(Edit_WriteEPC, 0, 1, 1, 2);
    w->addWidget(Label39, 1, 0);
    w->addWidget(Edit_AccessCode3, 1, 1);
    w->addWidget(Button_WriteEPC_G2, 1, 2);
    return GroupBox23;
}

// One button needs an EPC from the list; the other three work on a single tag without one, and the
// check needs no password.
QWidget* EpcPage::buildEpcReadProtectionGroups(QWidget* column) {
    GroupBox20 = group(column, QStringLiteral("读保护"), "GroupBox20");
    auto* r = gridIn(GroupBox20, kGroupGrid);
    ComboBox_EPC4 = epcList(GroupBox20, "ComboBox_EPC4");
    Label32 = label(GroupBox20, QStringLiteral("访问密码："), "Label32");
    Edit_AccessCode4 = password(GroupBox20, "Edit_AccessCode4");
    Button_SetReadProtect_G2 = button(GroupBox20, "Button_SetReadProtect_G2", QStringLiteral("设置单张读保护"));
    Button_SetMultiReadProtect_G2 =
        button(GroupBox20, "Button_SetMultiReadProtect_G2", QStringLiteral("设置单张读保护（不需EPC号）"));
    Button_RemoveReadProtect_G2 =
        button(GroupBox20, "Button_RemoveReadProtect_G2", QStringLiteral("解除单张读保护（不需EPC号）"));
    Button_CheckReadProtected_G2 = button(GroupBox20, "Button_CheckReadProtected_G2",
                                          QStringLiteral("检测单张被读保护（不需要访问密码）       "));
    r->addWidget(ComboBox_EPC4, 0, 0, 1, 2);
    r->addWidget(Label32, 1, 0);
    r->addWidget(Edit_AccessCode4, 1, 1);
    r->addWidget(Button_SetReadProtect_G2, 2, 0, 1, 2);
    r->addWidget(Button_SetMultiReadProtect_G2, 3, 0, 1, 2);
    r->addWidget(Button_RemoveReadProtect_G2, 4, 0, 1, 2);
    r->addWidget(Button_CheckReadProtected_G2, 5, 0, 1, 2);
    return GroupBox20;
}

// Protection, kill and the user-block lock: what changes a tag for good.
QWidget* EpcPage::buildEpcProtectionGroups(QWidget* page) {
    // The protection group, the kill group and the block lock, stacked, with the spare height left
    // at the bottom.
    auto* column = new QWidget(page);
    auto* v = columnIn(column);

    GroupBox5 = group(column, QStringLiteral("设置读写保护状态"), "GroupBox5");
    auto* p = gridIn(GroupBox5, kGroupGrid);
    Label24 = label(GroupBox5, QStringLiteral("EPC号："), "Label24");
    ComboBox_EPC1 = epcList(GroupBox5, "ComboBox_EPC1");
    GroupBox1 = group(GroupBox5, QString(), "GroupBox1");
    P_Reserve = radio(GroupBox1, "P_Reserve", QStringLiteral("保留区"));
    P_EPC = radio(GroupBox1, "P_EPC", QStringLiteral("EPC区"));
    P_TID = radio(GroupBox1, "P_TID", QStringLiteral("TID区"));
    P_User = radio(GroupBox1, "P_User", QStringLiteral("用户区"));
    columnIn(GroupBox1)->addWidget(choice(GroupBox1, {P_Reserve, P_EPC, P_TID, P_User}));
    // columnIn installed GroupBox1's layout, so its margins are set through layout().
    GroupBox1->layout()->setContentsMargins(3, 0, 3, 0);
    auto* reserved = group(GroupBox5, QStringLiteral("保留区的读写保护类型"));
    auto* rv = columnIn(reserved);
    rv->setContentsMargins(3, 0, 3, 1);
    DestroyCode = radio(reserved, "DestroyCode", QStringLiteral("销毁密码"));
    AccessCode = radio(reserved, "AccessCode", QStringLiteral("访问密码"));
    NoProect = radio(reserved, "NoProect", QStringLiteral("无保护下的可读可写"));
    Proect = radio(reserved, "Proect", QStringLiteral("密码保护下的可读可写"));
    Always = radio(reserved, "Always", QStringLiteral("永远可读可写"));
    AlwaysNot = radio(reserved, "AlwaysNot", QStringLiteral("永远不能读不能写"));
    // The two password options get a parent of their own, while the four protection types share
    // the group's, so which password and which protection are two separate choices.
    rv->addWidget(choice(reserved, {DestroyCode, AccessCode}));
    // One to a row: two to a row would not fit the column whole.
    for (QRadioButton* r : {NoProect, Proect, Always, AlwaysNot}) rv->addWidget(r);
    auto* others = group(GroupBox5, QStringLiteral("EPC-TID-用户区的写保护类型"));
    auto* ov = columnIn(others);
    ov->setContentsMargins(3, 0, 3, 1);
    NoProect2 = radio(others, "NoProect2", QStringLiteral("无保护下的可写"));
    Proect2 = radio(others, "Proect2", QStringLiteral("密码保护下的可写"));
    Always2 = radio(others, "Always2", QStringLiteral("永远可写"));
    AlwaysNot2 = radio(others, "AlwaysNot2", QStringLiteral("永远不可写"));
    // The choices that can be undone on the left, the permanent ones right.
    ov->addWidget(choice(others, {NoProect2, Always2, Proect2, AlwaysNot2}));
    // The access password sits in a group of its own, under both protection type groups.
    GroupBox18 = group(GroupBox5, QString(), "GroupBox18");
    auto* a = gridIn(GroupBox18, kGroupGrid);
    Edit_AccessCode1 = password(GroupBox18, "Edit_AccessCode1");
    a->addWidget(label(GroupBox18, QStringLiteral("访问密码：(8个16进制数)")), 0, 0);
    a->addWidget(Edit_AccessCode1, 0, 1);
    Button_SetProtectState = button(GroupBox5, "Button_SetProtectState", QStringLiteral("设置保护"));
    p->addWidget(Label24, 0, 0);
    p->addWidget(ComboBox_EPC1, 1, 0);
    p->addWidget(GroupBox1, 2, 0);
    p->addWidget(reserved, 3, 0);
    p->addWidget(others, 4, 0);
    p->addWidget(GroupBox18, 5, 0);
    p->addWidget(Button_SetProtectState, 6, 0);
    v->addWidget(GroupBox5);

    GroupBox9 = group(column, QStringLiteral("销毁标签"), "GroupBox9");
    auto* k = gridIn(GroupBox9, kGroupGrid);
    ComboBox_EPC3 = epcList(GroupBox9, "ComboBox_EPC3");
    Label33 = label(GroupBox9, QStringLiteral("销毁密码：\r\n(8个16进制数)"), "Label33");
    Edit_DestroyCode = password(GroupBox9, "Edit_DestroyCode");
    Button_DestroyCard = button(GroupBox9, "Button_DestroyCard", QStringLiteral("销毁"));
    k->addWidget(ComboBox_EPC3, 0, 0, 1, 3);
    k->addWidget(Label33, 1, 0);
    k->addWidget(Edit_DestroyCode, 1, 1);
    k->addWidget(Button_DestroyCard, 1, 2);
    v->addWidget(GroupBox9);

    v->addWidget(buildEpcBlockLockGroup(column));
    // The stretch keeps the three groups at the top of the column.
    v->addStretch(1);
    return column;
}

QWidget* EpcPage::buildEpcEasGroup(QWidget* column) {
    auto* eas = group(column, QStringLiteral("EAS报警"));
    auto* e = gridIn(eas, kGroupGrid);
    ComboBox_EPC5 = epcList(eas, "ComboBox_EPC5");
    Label35 = label(eas, QStringLiteral("访问密码："), "Label35");
    Edit_AccessCode5 = password(eas, "Edit_AccessCode5");
    GroupBox24 = group(eas, QString(), "GroupBox24");
    Alarm_G2 = radio(GroupBox24, "Alarm_G2", QStringLiteral("报警"));
    NoAlarm_G2 = radio(GroupBox24, "NoAlarm_G2", QStringLiteral("不报警"));
    columnIn(GroupBox24)->addWidget(choice(GroupBox24, {Alarm_G2, NoAlarm_G2}));
    GroupBox24->layout()->setContentsMargins(0, 0, 0, 0);
    // The alarm choice is drawn without a frame, inside the EAS group.
    GroupBox24->setFlat(true);
    Button_SetEASAlarm_G2 = button(eas, "Button_SetEASAlarm_G2", QStringLiteral("报警设置"));
    GroupBox21 = group(eas, QString(), "GroupBox21");
    auto* c = gridIn(GroupBox21, kGroupGrid);
    SpeedButton_CheckAlarm_G2 = speedButton(GroupBox21, "SpeedButton_CheckAlarm_G2", QStringLiteral("检测报警"));
    SpeedButton_CheckAlarm_G2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A large red dot that the alarm check shows and hides.
    Label_Alarm = label(GroupBox21, QStringLiteral("●"), "Label_Alarm");
    QFont lamp = Label_Alarm->font();
    lamp.setPixelSize(30);
    Label_Alarm->setFont(lamp);
    Label_Alarm->setStyleSheet(QStringLiteral("color: red"));
    // The lamp keeps its room when hidden, so nothing moves when it lights.
    QSizePolicy keep = Label_Alarm->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Label_Alarm->setSizePolicy(keep);
    // The alarm check timer belongs to the page, like the other two.
    Timer_G2_Alarm = timer(this, "Timer_G2_Alarm", 200);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(SpeedButton_CheckAlarm_G2, 0, 0);
    c->addWidget(Label_Alarm, 0, 1);
    c->setColumnStretch(0, 1);
    e->addWidget(ComboBox_EPC5, 0, 0, 1, 3);
    e->addWidget(Label35, 1, 0);
    e->addWidget(Edit_AccessCode5, 1, 1, 1, 2);
    e->addWidget(GroupBox24, 2, 0, 1, 2);
    e->addWidget(Button_SetEASAlarm_G2, 2, 2);
    e->addWidget(GroupBox21, 3, 0, 1, 3);
    return eas;
}

QWidget* EpcPage::buildEpcBlockLockGroup(QWidget* column) {
    GroupBox22 = group(column, QStringLiteral("锁定用户区数据块锁（永久锁定）"), "GroupBox22");
    auto* b = gridIn(GroupBox22, kGroupGrid);
    ComboBox_EPC6 = epcList(GroupBox22, "ComboBox_EPC6");
    Label36 = label(GroupBox22, QStringLiteral("数据块字地址："), "Label36");
    ComboBox_BlockNum = list(GroupBox22, "ComboBox_BlockNum", true);
    ComboBox_BlockNum->setInsertPolicy(QComboBox::NoInsert);
    Label37 = label(GroupBox22, QStringLiteral("访问密码："), "Label37");
    Edit_AccessCode6 = password(GroupBox22, "Edit_AccessCode6");
    Button_LockUserBlock_G2 = button(GroupBox22, "Button_LockUserBlock_G2", QStringLiteral("锁定"));
    b->addWidget(ComboBox_EPC6, 0, 0, 1, 3);
    b->addWidget(Label36, 1, 0);
    b->addWidget(ComboBox_BlockNum, 1, 1, 1, 2);
    b->addWidget(Label37, 2, 0);
    b->addWidget(Edit_AccessCode6, 2, 1);
    b->addWidget(Button_LockUserBlock_G2, 2, 2);
    return GroupBox22;
}

// Wires every control of the page to its handler; the inventory, read and alarm timers each call
// their own tick.
void EpcPage::connectEpcPage() {
    connect(SpeedButton_Query, &QToolButton::clicked, this, &EpcPage::Action_OpenTestModeExecute);
    connect(Timer_Test_, &QTimer::timeout, this, &EpcPage::Timer_Test_Timer);
    // activated covers picks from the list, textEdited covers typing, so a typed interval takes
    // effect without Enter.
    connect(ComboBox_IntervalTime, &QComboBox::activated, this, &EpcPage::ComboBox_IntervalTimeChange);
    connect(ComboBox_IntervalTime->lineEdit(), &QLineEdit::textEdited, this,
            &EpcPage::ComboBox_IntervalTimeChange);
    // A check box runs its click handling however it changes.
    connect(CheckBox_TID, &QCheckBox::toggled, this, &EpcPage::CheckBox_TIDClick);

    connect(SpeedButton_Read_G2, &QToolButton::clicked, this, &EpcPage::SpeedButton_Read_G2Click);
    connect(Timer_G2_Read, &QTimer::timeout, this, &EpcPage::Timer_G2_ReadTimer);
    // Write and block erase share one handler, told apart by the DataAction passed in.
    connect(Button_DataWrite, &QPushButton::clicked, this, [this] { Action_ShowOrChangeDataExecute(DataAction::Write); });
    connect(Button_BlockErase, &QPushButton::clicked, this,
            [this] { Action_ShowOrChangeDataExecute(DataAction::BlockErase); });
    connect(Button_writeblock, &QPushButton::clicked, this, &EpcPage::Button_writeblockClick);
    connect(Button_WriteEPC_G2, &QPushButton::clicked, this, &EpcPage::Action_WriteEPC_G2Execute);
    connect(Button16, &QPushButton::clicked, this, &EpcPage::Button16Click);
    // toggled, not clicked, so the PC rule also runs when the box changes from code.
    connect(CheckBox2, &QCheckBox::toggled, this, &EpcPage::CheckBox2Click);
    // The PC is recomputed as the data is typed.
    connect(Edit_WriteData, &QLineEdit::textChanged, this, &EpcPage::Edit_WriteDataChange);
    onSelected(C_EPC, this, [this] { C_EPCClick(); });
    onSelected(C_Reserve, this, [this] { C_ReserveClick(); });
    onSelected(C_TID, this, [this] { C_TIDClick(); });
    onSelected(C_User, this, [this] { C_UserClick(); });

    connect(Button_SetProtectState, &QPushButton::clicked, this, &EpcPage::Action_SetProtectStateExecute);
    connect(Button_DestroyCard, &QPushButton::clicked, this, &EpcPage::Action_DestroyCardExecute);
    connect(Button_SetReadProtect_G2, &QPushButton::clicked, this,
            &EpcPage::Action_SetReadProtect_G2Execute);
    connect(Button_SetMultiReadProtect_G2, &QPushButton::clicked, this,
            &EpcPage::Action_SetMultiReadProtect_G2Execute);
    connect(Button_RemoveReadProtect_G2, &QPushButton::clicked, this,
            &EpcPage::Action_RemoveReadProtect_G2Execute);
    connect(Button_CheckReadProtected_G2, &QPushButton::clicked, this,
            &EpcPage::Action_CheckReadProtected_G2Execute);
    connect(Button_SetEASAlarm_G2, &QPushButton::clicked, this, &EpcPage::Action_SetEASAlarm_G2Execute);
    connect(SpeedButton_CheckAlarm_G2, &QToolButton::clicked, this,
            &EpcPage::Action_CheckEASAlarm_G2Execute);
    connect(Timer_G2_Alarm, &QTimer::timeout, this, &EpcPage::Timer_G2_AlarmTimer);
    connect(Button_LockUserBlock_G2, &QPushButton::clicked, this,
            &EpcPage::Action_LockUserBlock_G2Execute);
}

// Example: the EPC column gets the larger of its heading's hint and the width of 24 'D' characters
// plus the margin.
void EpcPage::fitEpcColumns() {
    // Each column as wide as its heading and its widest cell: up to four
    // digits of position, a 12-byte EPC, two digits of length, the count.
    const QFontMetrics fm(ListView_EPC->font());
    // The focus frame margin plus one pixel, on both sides of each cell.
    const int margin = 2 * (ListView_EPC->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView_EPC) + 1);
    const QString widest[4] = {QStringLiteral("9999"), QString(24, u'D'), QStringLiteral("0C"),
                               QStringLiteral("99999")};
    QHeaderView* header = ListView_EPC->header();
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        const int width = std::max(header->sectionSizeHint(c), fm.horizontalAdvance(widest[c]) + margin);
        ListView_EPC->setColumnWidth(c, width);
        total += width;
    }
    // Room for them all with the vertical scroll bar shown.
    const int frame = 2 * ListView_EPC->frameWidth();
    const int scrollBar = ListView_EPC->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView_EPC);
    ListView_EPC->setMinimumWidth(total + frame + scrollBar);
}

// Enables controls from four facts: inventory running (q), alarm check running (a), read running
// (r), and whether any tag is listed. The inventory button needs an open link and neither the
// alarm check nor the read; commands that need no tag also need the inventory stopped, and
// commands on a listed tag also need a tag listed. While an inventory runs, only its own button
// stays usable, so it can be stopped.
void EpcPage::Action_SetProtectStateUpdate() {
    const bool q = SpeedButton_Query->isChecked();
    const bool a = SpeedButton_CheckAlarm_G2->isChecked();
    const bool r = SpeedButton_Read_G2->isChecked();
    const bool listed = ListView_EPC->topLevelItemCount() > 0;
    const bool queryAllowed = link_.LinkOpen && !a && !r;
    const bool freeOps = !q && link_.LinkOpen && !a && !r;
    const bool tagOps = freeOps && listed;
    const bool reserve = P_Reserve->isChecked();
    SpeedButton_Query->setEnabled(queryAllowed);
    ComboBox_IntervalTime->setEnabled(freeOps);
    enableAll({GroupBox5, Label24, ComboBox_EPC1, GroupBox18, Edit_AccessCode1, GroupBox1, P_Reserve, P_EPC, P_TID,
            P_User, Button_SetProtectState},
           tagOps);
    // The reserved-area options go with the reserved bank; the write-protect options go with the
    // other three banks.
    enableAll({AccessCode, DestroyCode, NoProect, Proect, Always, AlwaysNot}, tagOps && reserve);
    enableAll({NoProect2, Proect2, Always2, AlwaysNot2}, tagOps && !reserve);
    enableAll({GroupBox9, Label33, Edit_DestroyCode, ComboBox_EPC3, Button_DestroyCard}, tagOps);
    // A running read stays stoppable.
    GroupBox10->setEnabled(!q && link_.LinkOpen && listed && !a);
    enableAll({Label9, Label18, Label19, Label20, ComboBox_EPC2, Edit_AccessCode2, Edit_WriteData, Edit_WordPtr,
            Edit_Len, GroupBox6, C_Reserve, C_EPC, C_TID, C_User, Button_DataWrite, Button_BlockErase,
            Button_writeblock, CheckBox1},
           tagOps);
    // The mask edits follow their check box even without an open link, but are locked while a read
    // runs.
    enableAll({Edit2, Edit3}, CheckBox1->isChecked() && !r);
    // Writing an EPC needs no listed tag, only no running operation and an open link.
    enableAll({GroupBox23, Label38, Label39, Edit_AccessCode3, Button_WriteEPC_G2, Edit_WriteEPC}, freeOps);
    enableAll({ComboBox_EPC4, Button_SetReadProtect_G2}, tagOps);
    // The read-protection commands that need no EPC follow the same rule as writing an EPC.
    enableAll({GroupBox20, Label32, Edit_AccessCode4, Button_SetMultiReadProtect_G2, Button_RemoveReadProtect_G2,
            Button_CheckReadProtected_G2},
           freeOps);
    enableAll({Label35, Button_SetEASAlarm_G2, ComboBox_EPC5, Edit_AccessCode5, GroupBox24, Alarm_G2, NoAlarm_G2},
           tagOps);
    // A running alarm check stays stoppable.
    GroupBox21->setEnabled(!q && link_.LinkOpen && !r);
    // Locking a user block needs a listed tag, like the other commands on one tag.
    enableAll({GroupBox22, Label36, Label37, Button_LockUserBlock_G2, ComboBox_BlockNum, ComboBox_EPC6,
            Edit_AccessCode6},
           tagOps);
}

}  // namespace rq71::console
