// The controls of the work mode group and of the tag and analysis pages that
// the window frame itself fills, selects, enables or stops. Those pages'
// own behaviour is not built yet.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "reader/main_window.h"
#include "reader/text_helpers.h"
#include "reader/ui_helpers.h"

namespace rq71::console {

using namespace ui;

namespace {

QGridLayout* gridOf(QWidget* w) {
    auto* g = new QGridLayout(w);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);
    return g;
}

QRadioButton* numbered(QWidget* parent, QRadioButton** table, int n, const QString& caption) {
    const QByteArray name = "RadioButton" + QByteArray::number(n);
    table[n] = radio(parent, name.constData(), caption);
    return table[n];
}

// Radio buttons of one choice in a frame of their own, side by side.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    for (QWidget* i : items) {
        i->setParent(w);
        h->addWidget(i);
    }
    h->addStretch(1);
    return w;
}

}  // namespace

QWidget* TfrmRQ71_Cdemomain::buildWorkModeGroup() {
    auto* g = group(nullptr, QStringLiteral("工作模式参数"));
    auto* h = new QHBoxLayout(g);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);

    auto* wg = group(g, QStringLiteral("韦根参数设置"));
    auto* w = gridOf(wg);
    w->addWidget(row(wg, {numbered(wg, RadioButton, 1, QStringLiteral("韦根26")),
                          numbered(wg, RadioButton, 2, QStringLiteral("韦根34"))}),
                 0, 0, 1, 2);
    auto* order = new QWidget(wg);
    auto* ov = new QVBoxLayout(order);
    ov->setContentsMargins(0, 0, 0, 0);
    ov->setSpacing(1);
    ov->addWidget(numbered(order, RadioButton, 3, QStringLiteral("韦根输出低字节在前")));
    ov->addWidget(numbered(order, RadioButton, 4, QStringLiteral("韦根输出高字节在前")));
    w->addWidget(order, 1, 0, 1, 2);
    ComboBox1 = list(wg, "ComboBox1");
    ComboBox2 = list(wg, "ComboBox2");
    ComboBox3 = list(wg, "ComboBox3");
    w->addWidget(label(wg, QStringLiteral("数据输出间隔:")), 2, 0);
    w->addWidget(ComboBox1, 2, 1);
    w->addWidget(label(wg, QStringLiteral("脉冲宽度:")), 3, 0);
    w->addWidget(ComboBox2, 3, 1);
    w->addWidget(label(wg, QStringLiteral("脉冲间隔：")), 4, 0);
    w->addWidget(ComboBox3, 4, 1);
    Button6 = button(wg, "Button6", QStringLiteral("韦根设置"));
    w->addWidget(Button6, 5, 1);
    w->setRowStretch(6, 1);
    h->addWidget(wg);

    auto* mg = group(g, QStringLiteral("设置工作模式"));
    auto* m = gridOf(mg);
    ComboBox4 = list(mg, "ComboBox4");
    ComboBox4->addItems({QStringLiteral("应答模式"), QStringLiteral("主动模式"), QStringLiteral("触发模式（低电平）"),
                         QStringLiteral("触发模式（高电平）")});
    m->addWidget(label(mg, QStringLiteral("工作模式:")), 0, 0);
    m->addWidget(ComboBox4, 0, 1);
    m->addWidget(row(mg, {numbered(mg, RadioButton, 5, QStringLiteral("EPCC1-G2")),
                          numbered(mg, RadioButton, 6, QStringLiteral("ISO18000-6B"))}),
                 1, 0, 1, 2);
    auto* outputs = new QWidget(mg);
    auto* og2 = gridOf(outputs);
    og2->setContentsMargins(0, 0, 0, 0);
    og2->addWidget(numbered(outputs, RadioButton, 7, QStringLiteral("韦根输出")), 0, 0);
    og2->addWidget(numbered(outputs, RadioButton, 8, QStringLiteral("RS232/RS485 输出")), 0, 1);
    og2->addWidget(numbered(outputs, RadioButton, 20, QStringLiteral("XYLOR485输出")), 1, 0);
    m->addWidget(outputs, 2, 0, 1, 2);
    auto* banks = group(mg, QStringLiteral("存储区或询查标签"));
    auto* b = gridOf(banks);
    b->addWidget(numbered(banks, RadioButton, 9, QStringLiteral("保留区")), 0, 0);
    b->addWidget(numbered(banks, RadioButton, 10, QStringLiteral("EPC区")), 0, 1);
    b->addWidget(numbered(banks, RadioButton, 11, QStringLiteral("TID区")), 0, 2);
    b->addWidget(numbered(banks, RadioButton, 12, QStringLiteral("用户区")), 0, 3);
    b->addWidget(numbered(banks, RadioButton, 13, QStringLiteral("多张标签询查")), 1, 0, 1, 2);
    b->addWidget(numbered(banks, RadioButton, 18, QStringLiteral("单张标签询查")), 1, 2, 1, 2);
    b->addWidget(numbered(banks, RadioButton, 19, QStringLiteral("EAS检测")), 2, 0, 1, 2);
    m->addWidget(banks, 3, 0, 1, 2);
    m->addWidget(row(mg, {numbered(mg, RadioButton, 14, QStringLiteral("开启蜂鸣器")),
                          numbered(mg, RadioButton, 15, QStringLiteral("关闭蜂鸣器"))}),
                 4, 0, 1, 2);
    m->addWidget(row(mg, {numbered(mg, RadioButton, 16, QStringLiteral("字地址")),
                          numbered(mg, RadioButton, 17, QStringLiteral("字节地址"))}),
                 5, 0, 1, 2);
    RadioButton[20]->setEnabled(false);
    h->addWidget(mg);

    auto* og = new QWidget(g);
    auto* o = gridOf(og);
    o->setContentsMargins(0, 0, 0, 0);
    Label40 = label(og, QStringLiteral("起始字地址(Hex):"), "Label40");
    Edit1 = edit(og, "Edit1", QStringLiteral("02"), 2);
    addHexFilter(Edit1);
    Label41 = label(og, QStringLiteral("读取字数:"), "Label41");
    ComboBox5 = list(og, "ComboBox5");
    ComboBox6 = list(og, "ComboBox6");
    ComboBox7 = list(og, "ComboBox7");
    for (int i = 0; i <= 8; ++i) ComboBox7->addItem(QString::number(i));
    ComboBox_tigTime = list(og, "ComboBox_tigTime");
    ComboBox_offertime = list(og, "ComboBox_offertime");
    Button7 = button(og, "Button7", QStringLiteral("模式设置"));
    Button8 = button(og, "Button8", QStringLiteral("获取工作模式参数"));
    Button10 = button(og, "Button10", QStringLiteral("设置EAS测试精度"));
    Button10->setEnabled(false);
    Button_TiggerTime = button(og, "Button_TiggerTime", QStringLiteral("设置触发时间"));
    Button_GetTiggerTime = button(og, "Button_GetTiggerTime", QStringLiteral("读取触发时间"));
    Button_offertime = button(og, "Button_offertime", QStringLiteral("设置"));
    for (QComboBox* c : {ComboBox5, ComboBox6, ComboBox7, ComboBox_tigTime, ComboBox_offertime}) c->setFixedWidth(78);
    Edit1->setFixedWidth(78);
    o->addWidget(Label40, 0, 0);
    o->addWidget(Edit1, 0, 1);
    o->addWidget(Button7, 0, 2);
    o->addWidget(Label41, 1, 0);
    o->addWidget(ComboBox5, 1, 1);
    o->addWidget(Button8, 1, 2);
    o->addWidget(label(og, QStringLiteral("单张标签过滤时间:")), 2, 0);
    o->addWidget(ComboBox6, 2, 1);
    o->addWidget(label(og, QStringLiteral("EAS测试精度:")), 3, 0);
    o->addWidget(ComboBox7, 3, 1);
    o->addWidget(Button10, 3, 2);
    o->addWidget(label(og, QStringLiteral("触发有效时间：")), 4, 0);
    o->addWidget(ComboBox_tigTime, 4, 1);
    o->addWidget(Button_TiggerTime, 4, 2);
    o->addWidget(Button_GetTiggerTime, 5, 2);
    o->addWidget(label(og, QStringLiteral("Xylor响应偏置时间：")), 6, 0);
    o->addWidget(ComboBox_offertime, 6, 1);
    o->addWidget(Button_offertime, 6, 2);
    Memo1 = named(new QPlainTextEdit(og), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    o->addWidget(Memo1, 7, 0, 2, 2);
    SpeedButton2 = speedButton(og, "SpeedButton2", QStringLiteral("获取"));
    Button9 = button(og, "Button9", QStringLiteral("清除"));
    SpeedButton2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    o->addWidget(SpeedButton2, 7, 2);
    o->addWidget(Button9, 8, 2);
    o->setRowStretch(8, 1);
    h->addWidget(og, 1);
    Timer1 = timer(this, "Timer1", 20);
    return g;
}

QWidget* TfrmRQ71_Cdemomain::buildEpcPage() {
    auto* page = named(new QWidget, "TabSheet_EPCC1G2");
    auto* l = gridOf(page);

    auto* inv = group(page, QStringLiteral("询查标签"));
    auto* i = gridOf(inv);
    SpeedButton_Query = speedButton(inv, "SpeedButton_Query", QStringLiteral("查询标签"));
    ComboBox_IntervalTime = list(inv, "ComboBox_IntervalTime", true);
    i->addWidget(SpeedButton_Query, 0, 0);
    i->addWidget(ComboBox_IntervalTime, 0, 1);
    l->addWidget(inv, 0, 0);
    Timer_Test_ = timer(this, "Timer_Test_", 50);

    auto* mem = group(page, QStringLiteral("读写数据"));
    auto* m = gridOf(mem);
    C_Reserve = radio(mem, "C_Reserve", QStringLiteral("保留区"));
    C_EPC = radio(mem, "C_EPC", QStringLiteral("EPC区"));
    C_TID = radio(mem, "C_TID", QStringLiteral("TID区"));
    C_User = radio(mem, "C_User", QStringLiteral("用户区"));
    SpeedButton_Read_G2 = speedButton(mem, "SpeedButton_Read_G2", QStringLiteral("读"));
    m->addWidget(C_Reserve, 0, 0);
    m->addWidget(C_EPC, 0, 1);
    m->addWidget(C_TID, 0, 2);
    m->addWidget(C_User, 0, 3);
    m->addWidget(SpeedButton_Read_G2, 1, 0);
    l->addWidget(mem, 0, 1);
    Timer_G2_Read = timer(this, "Timer_G2_Read", 200);

    auto* prot = group(page, QStringLiteral("设置保护"));
    auto* p = gridOf(prot);
    P_Reserve = radio(prot, "P_Reserve", QStringLiteral("保留区"));
    P_EPC = radio(prot, "P_EPC", QStringLiteral("EPC区"));
    P_TID = radio(prot, "P_TID", QStringLiteral("TID区"));
    P_User = radio(prot, "P_User", QStringLiteral("用户区"));
    p->addWidget(row(prot, {P_Reserve, P_EPC, P_TID, P_User}), 0, 0);
    auto* reserved = group(prot, QStringLiteral("保留区的读写保护类型"));
    auto* r = gridOf(reserved);
    DestroyCode = radio(reserved, "DestroyCode", QStringLiteral("销毁密码"));
    AccessCode = radio(reserved, "AccessCode", QStringLiteral("访问密码"));
    r->addWidget(row(reserved, {DestroyCode, AccessCode}), 0, 0, 1, 2);
    auto* actions = new QWidget(reserved);
    auto* a = gridOf(actions);
    a->setContentsMargins(0, 0, 0, 0);
    NoProect = radio(actions, "NoProect", QStringLiteral("无保护下的可读可写"));
    Proect = radio(actions, "Proect", QStringLiteral("密码保护下的可读可写"));
    Always = radio(actions, "Always", QStringLiteral("永远可读可写"));
    AlwaysNot = radio(actions, "AlwaysNot", QStringLiteral("永远不能读不能写"));
    a->addWidget(NoProect, 0, 0);
    a->addWidget(Proect, 0, 1);
    a->addWidget(Always, 1, 0);
    a->addWidget(AlwaysNot, 1, 1);
    r->addWidget(actions, 1, 0, 1, 2);
    p->addWidget(reserved, 1, 0);
    auto* others = group(prot, QStringLiteral("EPC-TID-用户区的写保护类型"));
    auto* o = gridOf(others);
    NoProect2 = radio(others, "NoProect2", QStringLiteral("无保护下的可写"));
    Proect2 = radio(others, "Proect2", QStringLiteral("密码保护下的可写"));
    Always2 = radio(others, "Always2", QStringLiteral("永远可写"));
    AlwaysNot2 = radio(others, "AlwaysNot2", QStringLiteral("永远不可写"));
    o->addWidget(NoProect2, 0, 0);
    o->addWidget(Proect2, 0, 1);
    o->addWidget(Always2, 1, 0);
    o->addWidget(AlwaysNot2, 1, 1);
    p->addWidget(others, 2, 0);
    l->addWidget(prot, 1, 0);

    auto* eas = group(page, QStringLiteral("EAS"));
    auto* e = gridOf(eas);
    Alarm_G2 = radio(eas, "Alarm_G2", QStringLiteral("报警"));
    NoAlarm_G2 = radio(eas, "NoAlarm_G2", QStringLiteral("不报警"));
    SpeedButton_CheckAlarm_G2 = speedButton(eas, "SpeedButton_CheckAlarm_G2", QStringLiteral("检测报警"));
    Label_Alarm = label(eas, QStringLiteral("●"), "Label_Alarm");
    QFont lamp = Label_Alarm->font();
    lamp.setPixelSize(30);
    Label_Alarm->setFont(lamp);
    Label_Alarm->setStyleSheet(QStringLiteral("color: red"));
    e->addWidget(Alarm_G2, 0, 0);
    e->addWidget(NoAlarm_G2, 0, 1);
    e->addWidget(SpeedButton_CheckAlarm_G2, 1, 0);
    e->addWidget(Label_Alarm, 1, 1);
    Timer_G2_Alarm = timer(this, "Timer_G2_Alarm", 200);

    auto* block = group(page, QStringLiteral("锁定用户数据块"));
    auto* k = gridOf(block);
    ComboBox_BlockNum = list(block, "ComboBox_BlockNum", true);
    k->addWidget(label(block, QStringLiteral("数据块字地址：")), 0, 0);
    k->addWidget(ComboBox_BlockNum, 0, 1);
    auto* right = new QWidget(page);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(eas);
    rv->addWidget(block);
    rv->addStretch(1);
    l->addWidget(right, 1, 1);
    l->setRowStretch(2, 1);
    return page;
}

QWidget* TfrmRQ71_Cdemomain::build6BPage() {
    auto* page = named(new QWidget, "TabSheet_6B");
    auto* l = gridOf(page);
    auto* inv = group(page, QStringLiteral("询查标签"));
    auto* i = gridOf(inv);
    Byone_6B = radio(inv, "Byone_6B", QStringLiteral("单张查询"));
    Bycondition_6B = radio(inv, "Bycondition_6B", QStringLiteral("有条件查询"));
    SpeedButton_Query_6B = speedButton(inv, "SpeedButton_Query_6B", QStringLiteral("单张查询"));
    ComboBox_IntervalTime_6B = list(inv, "ComboBox_IntervalTime_6B", true);
    i->addWidget(Byone_6B, 0, 0);
    i->addWidget(Bycondition_6B, 0, 1);
    i->addWidget(label(inv, QStringLiteral("询查标签间隔时间：")), 1, 0);
    i->addWidget(ComboBox_IntervalTime_6B, 1, 1);
    i->addWidget(SpeedButton_Query_6B, 2, 0);
    l->addWidget(inv, 0, 0);
    Timer_Test_6B = timer(this, "Timer_Test_6B", 50);

    auto* cond = group(page, QStringLiteral("查询条件"));
    auto* c = gridOf(cond);
    Same_6B = radio(cond, "Same_6B", QStringLiteral("与条件相同"));
    Different_6B = radio(cond, "Different_6B", QStringLiteral("与条件不同"));
    Greater_6B = radio(cond, "Greater_6B", QStringLiteral("大于条件"));
    Less_6B = radio(cond, "Less_6B", QStringLiteral("小于条件"));
    c->addWidget(Same_6B, 0, 0);
    c->addWidget(Different_6B, 0, 1);
    c->addWidget(Greater_6B, 1, 0);
    c->addWidget(Less_6B, 1, 1);
    l->addWidget(cond, 0, 1);

    auto* rw = group(page, QStringLiteral("读写数据/字节块永久写保护"));
    auto* r = gridOf(rw);
    SpeedButton_Read_6B = speedButton(rw, "SpeedButton_Read_6B", QStringLiteral("读数据"));
    SpeedButton_Write_6B = speedButton(rw, "SpeedButton_Write_6B", QStringLiteral("写数据"));
    r->addWidget(SpeedButton_Read_6B, 0, 0);
    r->addWidget(SpeedButton_Write_6B, 0, 1);
    l->addWidget(rw, 1, 0, 1, 2);
    Timer_6B_ReadWrite = timer(this, "Timer_6B_ReadWrite", 200);
    l->setRowStretch(2, 1);
    return page;
}

QWidget* TfrmRQ71_Cdemomain::buildAnalysisPage() {
    auto* page = named(new QWidget, "TabSheet1");
    auto* l = gridOf(page);
    l->addWidget(label(page, QStringLiteral("频点"), "Label48"), 0, 0);
    l->addWidget(label(page, QStringLiteral("读取成功次数"), "Label49"), 0, 1);
    l->addWidget(label(page, QStringLiteral("成功次数百分比"), "Label50"), 0, 2);
    auto* results = named(new QListWidget(page), "ListBox1");
    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::Monospace);
    results->setFont(mono);
    l->addWidget(results, 1, 0, 1, 3);
    auto* side = new QWidget(page);
    auto* s = gridOf(side);
    Button19 = button(side, "Button19", QStringLiteral("分析"));
    Button20 = button(side, "Button20", QStringLiteral("停止"));
    Button20->setEnabled(false);
    Button18 = button(side, "Button18", QStringLiteral("清屏"));
    ComboBox8 = list(side, "ComboBox8");
    ComboBox8->addItems({QStringLiteral("随机跳频"), QStringLiteral("自适应跳频")});
    Button21 = button(side, "Button21", QStringLiteral("设置"));
    Button23 = button(side, "Button23", QStringLiteral("获取"));
    Button21->setEnabled(false);
    Button23->setEnabled(false);
    s->addWidget(Button19, 0, 0, 1, 2);
    s->addWidget(Button20, 1, 0, 1, 2);
    s->addWidget(Button18, 2, 0, 1, 2);
    s->addWidget(label(side, QStringLiteral("跳频模式：")), 3, 0);
    s->addWidget(ComboBox8, 3, 1);
    s->addWidget(Button21, 4, 0);
    s->addWidget(Button23, 4, 1);
    s->setRowStretch(5, 1);
    l->addWidget(side, 1, 3);
    l->setColumnStretch(0, 1);
    l->setColumnStretch(1, 1);
    l->setColumnStretch(2, 1);
    return page;
}

}  // namespace rq71::console
