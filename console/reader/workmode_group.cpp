// The work mode group of the first page: the Wiegand output, the reader's
// autonomous modes with their six-byte block, EAS accuracy, trigger and
// offset times, the read-back, and the memo of what a reader in active mode
// sends on its own.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "RQ71_C.h"
#include "platform/conversion.h"
#include "platform/message_boxes.h"
#include "reader/workmode_group.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"
#include "widgets/key_filters.h"

namespace rq71::console {

using namespace ui;

namespace {

// GetWorkModeParameter copies every data byte of the reply; the header asks
// for room for a whole frame's worth, of which the page reads the first 12.
constexpr std::size_t kWorkModeReplySize = 250;
// This is the receiving buffer of ReadActiveModeData, sized once in build; each tick clamps the
// reported length to it.
constexpr std::size_t kActiveDataSize = 40960;

// The memory or inventory options, in the order of their codes 0 to 6.
constexpr int kAreaOptions[7] = {9, 10, 11, 12, 13, 18, 19};

// ModeState bits.
constexpr unsigned char kIso6b = 0x01, kSerialOutput = 0x02, kBuzzerOff = 0x04, kByteAddress = 0x08,
                        kXylor = 0x10;

// These are the captions of Label40 (start address) and Label41 (length), switched between word
// and byte wording as the output, protocol and address options change.
QString wordStart() { return QStringLiteral("起始字地址(Hex):"); }
QString wordStartNoColon() { return QStringLiteral("起始字地址(Hex)"); }
QString byteStart() { return QStringLiteral("起始字节地址(Hex):"); }
QString wordsToRead() { return QStringLiteral("读取字数:"); }
QString bytesToRead() { return QStringLiteral("读取字节数:"); }

const GridSpacing kGroupGrid{{4, 2, 4, 2}, 4, 1};

// Stores the option at table[n] and names it RadioButton plus n, so n = 13 gives RadioButton13,
// and the rest of the group reaches each option by that number.
QRadioButton* numbered(QWidget* parent, QRadioButton** table, int n, const QString& caption) {
    const QByteArray name = "RadioButton" + QByteArray::number(n);
    table[n] = radio(parent, name.constData(), caption);
    return table[n];
}

// Options of one choice in a frame of their own, side by side.
QWidget* sideBySide(QWidget* parent, std::initializer_list<QWidget*> items) {
    // Radio buttons with the same parent widget exclude each other, so each pair gets a frame of
    // its own and becomes a separate choice; the stretch keeps the pair to the left.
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

void enable(QRadioButton* const* table, std::initializer_list<int> numbers, bool on) {
    for (int n : numbers) table[n]->setEnabled(on);
}

// The length list: 1 to 4 bytes for the XYLOR output (the fourth chosen),
// else 1 to 32 words (the first chosen).
void refillLengths(QComboBox* list, bool xylor) {
    // Clearing drops the old pick; with xylor, index 3 selects "4", else index 0 selects "1".
    list->clear();
    const int top = xylor ? 4 : 32;
    for (int i = 1; i <= top; ++i) list->addItem(QString::number(i));
    list->setCurrentIndex(xylor ? 3 : 0);
}

// Keeps the low byte: 256 gives 0, 300 gives 44.
unsigned char low(int value) { return static_cast<unsigned char>(value & 0xFF); }

}  // namespace

// The controls are built first, since linkClosed touches them.
WorkModeGroup::WorkModeGroup(PageHost& host) : QGroupBox(QStringLiteral("工作模式参数")), PageServices(host) {
    build();
    connect(&link_, &LinkState::linkClosed, this, &WorkModeGroup::linkClosed);
}

void WorkModeGroup::start() {
    // The lists hold indices that are sent as they stand or plus one; e.g. ComboBox2 at index 9 is
    // sent as 10 by Button6Click.
    fillNumbers(ComboBox1, 0, 255, 1, QStringLiteral("*10ms"));
    ComboBox1->setCurrentIndex(30);
    fillNumbers(ComboBox2, 1, 255, 1, QStringLiteral("*10us"));
    ComboBox2->setCurrentIndex(9);
    fillNumbers(ComboBox3, 1, 255, 1, QStringLiteral("*100us"));
    ComboBox3->setCurrentIndex(14);
    // Response mode, the first entry of the work mode list.
    ComboBox4->setCurrentIndex(0);
    fillNumbers(ComboBox5, 1, 32, 1, QString());
    ComboBox5->setCurrentIndex(0);
    fillNumbers(ComboBox6, 0, 255, 1, QStringLiteral("*1s"));
    ComboBox6->setCurrentIndex(0);
    // The last of the accuracy entries 0 to 8.
    ComboBox7->setCurrentIndex(8);
    fillNumbers(ComboBox_tigTime, 0, 254, 1, QStringLiteral("*1s"));
    ComboBox_tigTime->setCurrentIndex(0);
    fillNumbers(ComboBox_offertime, 0, 100, 1, QStringLiteral("*1ms"));
    ComboBox_offertime->setCurrentIndex(5);
    // Selects Wiegand 26, high byte first, EPC protocol, Wiegand output, EPC area and buzzer on.
    // The handlers connected in build run for each selection; RadioButton7Click enables options,
    // while RadioButton5Click returns early because the mode is still 0.
    for (int n : {1, 4, 5, 7, 10, 14}) RadioButton[n]->setChecked(true);
    enableAll({Button6, Button7, Button8, Button9, SpeedButton2}, false);
    // Comes after the selections, so the options their handlers enabled are disabled again for
    // response mode.
    disableAutonomousOptions();
    // Word address, which also sets Label40 through RadioButton16Click.
    RadioButton[16]->setChecked(true);
}

void WorkModeGroup::followLink(bool linkOpen) {
    // Button9 and SpeedButton2 are left out: they follow the work mode through allowActiveRead.
    enableAll({Button10, Button_TiggerTime, Button_offertime, Button_GetTiggerTime, Button6, Button7, Button8},
              linkOpen);
}

void WorkModeGroup::linkClosed(LinkState::Kind kind) {
    // A closed serial link disables the setting buttons; any other kind unchecks SpeedButton2 and
    // disables Button9. Both cases then reset the active-mode controls, which stops Timer1.
    if (kind == LinkState::Kind::Serial) {
        enableAll({Button6, Button7, Button8, Button9}, false);
    } else {
        SpeedButton2->setChecked(false);
        Button9->setEnabled(false);
    }
    resetActiveModeControls();
}

void WorkModeGroup::disableAutonomousOptions() {
    // Options 5 to 20 are all the work mode options; the Wiegand options 1 to 4 stay usable.
    for (int i = 5; i <= 20; ++i) RadioButton[i]->setEnabled(false);
    enableAll({Edit1, ComboBox5, ComboBox6}, false);
}

void WorkModeGroup::allowActiveRead(bool on) { enableAll({Button9, SpeedButton2}, on); }

void WorkModeGroup::resetActiveModeControls() {
    // setChecked emits no clicked signal, so SpeedButton2Click does not run, and the timer is
    // stopped here directly.
    SpeedButton2->setChecked(false);
    SpeedButton2->setText(QStringLiteral("获取"));
    SpeedButton2->setEnabled(false);
    Timer1->stop();
}

void WorkModeGroup::build() {
    // Zero-filled once; each tick reuses it.
    activeData_.assign(kActiveDataSize, 0);
    QGroupBox* g = this;
    auto* h = new QHBoxLayout(g);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);

    auto* wg = group(g, QStringLiteral("韦根参数设置"));
    auto* w = gridIn(wg, kGroupGrid);
    w->addWidget(sideBySide(wg, {numbered(wg, RadioButton, 1, QStringLiteral("韦根26")),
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
    auto* m = gridIn(mg, kGroupGrid);
    ComboBox4 = list(mg, "ComboBox4");
    ComboBox4->addItems({QStringLiteral("应答模式"), QStringLiteral("主动模式"), QStringLiteral("触发模式（低电平）"),
                         QStringLiteral("触发模式（高电平）")});
    m->addWidget(label(mg, QStringLiteral("工作模式:")), 0, 0);
    m->addWidget(ComboBox4, 0, 1);
    m->addWidget(sideBySide(mg, {numbered(mg, RadioButton, 5, QStringLiteral("EPCC1-G2")),
                                 numbered(mg, RadioButton, 6, QStringLiteral("ISO18000-6B"))}),
                 1, 0, 1, 2);
    auto* outputs = new QWidget(mg);
    auto* og = gridIn(outputs, kGroupGrid);
    og->setContentsMargins(0, 0, 0, 0);
    og->addWidget(numbered(outputs, RadioButton, 7, QStringLiteral("韦根输出")), 0, 0);
    og->addWidget(numbered(outputs, RadioButton, 8, QStringLiteral("RS232/RS485 输出")), 0, 1);
    og->addWidget(numbered(outputs, RadioButton, 20, QStringLiteral("XYLOR485输出")), 1, 0);
    m->addWidget(outputs, 2, 0, 1, 2);
    auto* banks = group(mg, QStringLiteral("存储区或询查标签"));
    auto* b = gridIn(banks, kGroupGrid);
    b->addWidget(numbered(banks, RadioButton, 9, QStringLiteral("保留区")), 0, 0);
    b->addWidget(numbered(banks, RadioButton, 10, QStringLiteral("EPC区")), 0, 1);
    b->addWidget(numbered(banks, RadioButton, 11, QStringLiteral("TID区")), 0, 2);
    b->addWidget(numbered(banks, RadioButton, 12, QStringLiteral("用户区")), 0, 3);
    b->addWidget(numbered(banks, RadioButton, 13, QStringLiteral("多张标签询查")), 1, 0, 1, 2);
    b->addWidget(numbered(banks, RadioButton, 18, QStringLiteral("单张标签询查")), 1, 2, 1, 2);
    b->addWidget(numbered(banks, RadioButton, 19, QStringLiteral("EAS检测")), 2, 0, 1, 2);
    m->addWidget(banks, 3, 0, 1, 2);
    m->addWidget(sideBySide(mg, {numbered(mg, RadioButton, 14, QStringLiteral("开启蜂鸣器")),
                                 numbered(mg, RadioButton, 15, QStringLiteral("关闭蜂鸣器"))}),
                 4, 0, 1, 2);
    m->addWidget(sideBySide(mg, {numbered(mg, RadioButton, 16, QStringLiteral("字地址")),
                                 numbered(mg, RadioButton, 17, QStringLiteral("字节地址"))}),
                 5, 0, 1, 2);
    // The XYLOR output starts disabled and is enabled only by the mode handling.
    RadioButton[20]->setEnabled(false);
    // Bytes 3 to 5 of the block: start address, length, filter time.
    Label40 = label(mg, wordStart(), "Label40");
    // At most two characters: the one start-address byte that Button7Click parses as hex.
    Edit1 = edit(mg, "Edit1", QStringLiteral("02"), 2);
    takeHexDigits(Edit1);
    Label41 = label(mg, wordsToRead(), "Label41");
    ComboBox5 = list(mg, "ComboBox5");
    ComboBox6 = list(mg, "ComboBox6");
    Edit1->setFixedWidth(36);
    ComboBox5->setFixedWidth(48);
    auto* block = new QHBoxLayout;
    block->setSpacing(4);
    block->addWidget(Label40);
    block->addWidget(Edit1);
    block->addStretch(1);
    block->addWidget(Label41);
    block->addWidget(ComboBox5);
    m->addLayout(block, 6, 0, 1, 2);
    m->addWidget(label(mg, QStringLiteral("单张标签过滤时间:")), 7, 0);
    m->addWidget(ComboBox6, 7, 1);
    m->setRowStretch(8, 1);
    h->addWidget(mg);

    auto* sg = new QWidget(g);
    auto* o = gridIn(sg, kGroupGrid);
    o->setContentsMargins(0, 0, 0, 0);
    ComboBox7 = list(sg, "ComboBox7");
    for (int i = 0; i <= 8; ++i) ComboBox7->addItem(QString::number(i));
    ComboBox_tigTime = list(sg, "ComboBox_tigTime");
    ComboBox_offertime = list(sg, "ComboBox_offertime");
    Button7 = button(sg, "Button7", QStringLiteral("模式设置"));
    Button8 = button(sg, "Button8", QStringLiteral("获取工作模式参数"));
    Button10 = button(sg, "Button10", QStringLiteral("设置EAS测试精度"));
    // Enabled by followLink once the link is open.
    Button10->setEnabled(false);
    Button_TiggerTime = button(sg, "Button_TiggerTime", QStringLiteral("设置触发时间"));
    Button_GetTiggerTime = button(sg, "Button_GetTiggerTime", QStringLiteral("读取触发时间"));
    Button_offertime = button(sg, "Button_offertime", QStringLiteral("设置"));
    for (QComboBox* c : {ComboBox7, ComboBox_tigTime, ComboBox_offertime}) c->setFixedWidth(78);
    o->addLayout(inRow({Button7, Button8}), 0, 0, 1, 3);
    o->addWidget(label(sg, QStringLiteral("EAS测试精度:")), 1, 0);
    o->addWidget(ComboBox7, 1, 1);
    o->addWidget(Button10, 1, 2);
    o->addWidget(label(sg, QStringLiteral("触发有效时间：")), 2, 0);
    o->addWidget(ComboBox_tigTime, 2, 1);
    o->addWidget(Button_TiggerTime, 2, 2);
    o->addWidget(Button_GetTiggerTime, 3, 2);
    o->addWidget(label(sg, QStringLiteral("Xylor响应偏置时间：")), 4, 0);
    o->addWidget(ComboBox_offertime, 4, 1);
    o->addWidget(Button_offertime, 4, 2);
    Memo1 = named(new QPlainTextEdit(sg), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    boundLines(Memo1);
    Memo1->setFont(dataFont());
    o->addWidget(Memo1, 5, 0, 3, 2);
    SpeedButton2 = speedButton(sg, "SpeedButton2", QStringLiteral("获取"));
    Button9 = button(sg, "Button9", QStringLiteral("清除"));
    SpeedButton2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    o->addWidget(SpeedButton2, 5, 2);
    o->addWidget(Button9, 6, 2);
    o->setRowStretch(7, 1);
    h->addWidget(sg, 1);
    // Polls every 20 ms, but only between a press and a release of SpeedButton2.
    Timer1 = timer(this, "Timer1", 20);
    // Connected now, so that the start-up selections run the option handling.
    connectWorkModeGroup();
}

void WorkModeGroup::connectWorkModeGroup() {
    connect(Button6, &QPushButton::clicked, this, &WorkModeGroup::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &WorkModeGroup::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &WorkModeGroup::Button8Click);
    connect(Button10, &QPushButton::clicked, this, &WorkModeGroup::Button10Click);
    connect(Button_TiggerTime, &QPushButton::clicked, this, &WorkModeGroup::Button_TiggerTimeClick);
    connect(Button_GetTiggerTime, &QPushButton::clicked, this, &WorkModeGroup::Button_GetTiggerTimeClick);
    connect(Button_offertime, &QPushButton::clicked, this, &WorkModeGroup::Button_offertimeClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &WorkModeGroup::SpeedButton2Click);
    connect(Timer1, &QTimer::timeout, this, &WorkModeGroup::Timer1Timer);
    connect(Button9, &QPushButton::clicked, this, &WorkModeGroup::Button9Click);
    // The operator's choices only; a selection made from code runs nothing.
    connect(ComboBox4, &QComboBox::activated, this, &WorkModeGroup::ComboBox4Change);
    // A new filter time re-runs the whole mode enabling, just as a new mode does.
    connect(ComboBox6, &QComboBox::activated, this, &WorkModeGroup::ComboBox4Change);
    // Both protocol options share one handler, which reads RadioButton[6] to tell them apart;
    // options 8 and 20 share RadioButton8Click in the same way.
    onSelected(RadioButton[5], this, [this] { RadioButton5Click(); });
    onSelected(RadioButton[6], this, [this] { RadioButton5Click(); });
    onSelected(RadioButton[7], this, [this] { RadioButton7Click(); });
    onSelected(RadioButton[8], this, [this] { RadioButton8Click(); });
    onSelected(RadioButton[20], this, [this] { RadioButton8Click(); });
    onSelected(RadioButton[9], this, [this] { RadioButton9Click(); });
    onSelected(RadioButton[10], this, [this] { RadioButton10Click(); });
    onSelected(RadioButton[11], this, [this] { RadioButton11Click(); });
    onSelected(RadioButton[12], this, [this] { RadioButton12Click(); });
    onSelected(RadioButton[13], this, [this] { RadioButton13Click(); });
    onSelected(RadioButton[18], this, [this] { RadioButton18Click(); });
    onSelected(RadioButton[19], this, [this] { RadioButton19Click(); });
    onSelected(RadioButton[16], this, [this] { RadioButton16Click(); });
    onSelected(RadioButton[17], this, [this] { RadioButton17Click(); });
}

// These are the options without a filter time, which keep ComboBox6 disabled.
bool WorkModeGroup::multiTagOrEas() const { return RadioButton[13]->isChecked() || RadioButton[19]->isChecked(); }

unsigned char WorkModeGroup::modeStateBits() const {
    // E.g. ISO18000-6B, RS232 output, buzzer off and word address give 0x01 | 0x02 | 0x04 = 0x07.
    // The XYLOR output sets both the serial and XYLOR bits, 0x12, since option 7 is then
    // unchecked.
    unsigned char bits = 0;
    if (RadioButton[6]->isChecked()) bits |= kIso6b;
    if (!RadioButton[7]->isChecked()) bits |= kSerialOutput;
    if (RadioButton[15]->isChecked()) bits |= kBuzzerOff;
    if (RadioButton[17]->isChecked()) bits |= kByteAddress;
    if (RadioButton[20]->isChecked()) bits |= kXylor;
    return bits;
}

unsigned char WorkModeGroup::memoryAreaCode() const {
    // The code is the option's position in kAreaOptions: single-tag inventory, option 18, gives 5;
    // with none checked the result is 0, the reserved area.
    for (unsigned char code = 0; code < 7; ++code)
        if (RadioButton[kAreaOptions[code]]->isChecked()) return code;
    return 0;
}

void WorkModeGroup::Button6Click() {
    // Bit 0 is set for Wiegand 34 and bit 1 for low byte first. Wiegand 34 with low byte first
    // gives 3, the same coding applyWorkModeReply reads back.
    const int format = (RadioButton[2]->isChecked() ? 1 : 0) | (RadioButton[3]->isChecked() ? 2 : 0);
    // The output interval goes as its index; the pulse lists start at 1, so their index plus one
    // is sent.
    link_.LastReturnCode = SetWGParameter(&link_.ComAdr, format, ComboBox1->currentIndex(), ComboBox2->currentIndex() + 1,
                                    ComboBox3->currentIndex() + 1, link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("韦根设置"), link_.LastReturnCode, -1);
}

void WorkModeGroup::Button7Click() {
    platform::runHandler(this, [this] {
        // An empty start address is refused before anything is sent.
        if (Edit1->text().isEmpty()) {
            platform::information(this, QStringLiteral("起始地址不能为空！"));
            return;
        }
        const int mode = ComboBox4->currentIndex();
        // E.g. active mode, EPC, Wiegand output, EPC area, start 02, one word and filter 0 give
        // the bytes 01 00 01 02 01 00.
        unsigned char block[6] = {
            low(mode),
            modeStateBits(),
            memoryAreaCode(),
            low(platform::hexToInt(Edit1->text().trimmed())),
            low(ComboBox5->currentIndex() + 1),
            low(ComboBox6->currentIndex()),
        };
        link_.LastReturnCode = SetWorkMode(&link_.ComAdr, block, link_.CurrentPortHandle);
        if (link_.LastReturnCode == 0) {
            // This runs only after the reader accepts the block. Modes 1 to 3 allow the
            // active-mode read, and ISO18000-6B or the XYLOR output rules out multi-tag inventory
            // and EAS; mode 0 forbids the read again.
            if (mode >= 1 && mode <= 3) {
                if (RadioButton[6]->isChecked() || RadioButton[20]->isChecked()) enable(RadioButton, {13, 19}, false);
                allowActiveRead(true);
            } else if (mode == 0) {
                allowActiveRead(false);
            }
        }
        AddCmdLog(QStringLiteral("模式设置"), link_.LastReturnCode, -1);
    });
}

void WorkModeGroup::Button8Click() {
    // Zeroed, so any byte the reply leaves unwritten reads as 0.
    std::array<unsigned char, kWorkModeReplySize> reply{};
    link_.LastReturnCode = GetWorkModeParameter(&link_.ComAdr, reply.data(), link_.CurrentPortHandle);
    if (link_.LastReturnCode == 0) applyWorkModeReply(reply.data());
    AddCmdLog(QStringLiteral("获取工作模式参数"), link_.LastReturnCode, -1);
}

void WorkModeGroup::applyWorkModeReply(const unsigned char* r) {
    // The reply bytes are: 0 Wiegand format, 1 to 3 its times, 4 mode, 5 state bits, 6 area code,
    // 7 start address, 8 length, 9 filter time, 10 EAS accuracy, 11 offset time.
    const int format = r[0], mode = r[4], state = r[5], area = r[6];
    // Wiegand 26/34 option and byte order option of each format.
    static constexpr int kWiegand[4][2] = {{1, 4}, {2, 4}, {1, 3}, {2, 3}};
    // A format above 3 leaves the Wiegand options as they are.
    if (format <= 3) {
        RadioButton[kWiegand[format][0]]->setChecked(true);
        RadioButton[kWiegand[format][1]]->setChecked(true);
    }
    ComboBox1->setCurrentIndex(r[1]);
    // The pulse lists start at 1, hence minus one; the length byte r[8] is treated the same way.
    ComboBox2->setCurrentIndex(r[2] - 1);
    ComboBox3->setCurrentIndex(r[3] - 1);
    // setCurrentIndex does not emit activated, so ComboBox4Change does not run; the enabling below
    // takes its place.
    ComboBox4->setCurrentIndex(mode);

    // Enabling for the reported mode, from the options as they still are.
    if (mode >= 1 && mode <= 3) {
        allowActiveRead(true);
        enable(RadioButton, {5, 6, 7, 8}, true);
        if (RadioButton[5]->isChecked()) {
            enable(RadioButton, {16, 17}, RadioButton[7]->isChecked());
            enable(RadioButton, {9, 10, 11, 12, 18, 20}, true);
            enable(RadioButton, {13, 19}, (state & kXylor) == 0);
            if (!multiTagOrEas()) ComboBox6->setEnabled(true);
        } else {
            ComboBox6->setEnabled(true);
        }
        enable(RadioButton, {14, 15}, true);
        Edit1->setEnabled(true);
        if (RadioButton[8]->isChecked() || RadioButton[20]->isChecked()) ComboBox5->setEnabled(true);
    } else if (mode == 0) {
        allowActiveRead(false);
        disableAutonomousOptions();
    }

    // Each selection that changes runs its option's handling.
    RadioButton[(state & kIso6b) ? 6 : 5]->setChecked(true);
    // These selections come after the enabling, so each handler refines it for the new option
    // instead of being overwritten by it. E.g. state 0x00 selects the Wiegand output (7), 0x02
    // RS232/RS485 (8) and 0x12 XYLOR (20).
    RadioButton[!(state & kSerialOutput) ? 7 : (state & kXylor) ? 20 : 8]->setChecked(true);
    RadioButton[(state & kBuzzerOff) ? 15 : 14]->setChecked(true);
    RadioButton[(state & kByteAddress) ? 17 : 16]->setChecked(true);
    // An area code above 6 leaves the area option unchanged.
    if (area <= 6) RadioButton[kAreaOptions[area]]->setChecked(true);

    // One byte as two hex digits, e.g. 2 gives "02".
    Edit1->setText(hex2(r[7]));
    ComboBox5->setCurrentIndex(r[8] - 1);
    ComboBox6->setCurrentIndex(r[9]);
    ComboBox7->setCurrentIndex(r[10]);
    ComboBox_offertime->setCurrentIndex(r[11]);
}

void WorkModeGroup::Button10Click() {
    // Sends the accuracy list's index, 0 to 8, as the accuracy.
    link_.LastReturnCode = SetAccuracy(&link_.ComAdr, ComboBox7->currentIndex(), link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("设置EAS测试精度"), link_.LastReturnCode, -1);
}

void WorkModeGroup::Button_TiggerTimeClick() {
    // The index is sent as the trigger time byte.
    unsigned char time = low(ComboBox_tigTime->currentIndex());
    link_.LastReturnCode = SetTriggerTime(&link_.ComAdr, &time, link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("设置"), link_.LastReturnCode, -1);
}

void WorkModeGroup::Button_GetTiggerTimeClick() {
    // 255 asks for the current value; the byte comes back in place.
    unsigned char time = 255;
    link_.LastReturnCode = SetTriggerTime(&link_.ComAdr, &time, link_.CurrentPortHandle);
    // The byte that came back is used directly as the list index.
    ComboBox_tigTime->setCurrentIndex(time);
    AddCmdLog(QStringLiteral("读取"), link_.LastReturnCode, -1);
}

void WorkModeGroup::Button_offertimeClick() {
    // The index is sent as the offset time.
    link_.LastReturnCode = SetOffsetTime(&link_.ComAdr, ComboBox_offertime->currentIndex(), link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("设置"), link_.LastReturnCode, -1);
}

void WorkModeGroup::SpeedButton2Click() {
    // A click has already flipped the checked state, so checked means the read has just started:
    // the memo is cleared and polling begins.
    if (SpeedButton2->isChecked()) {
        Memo1->clear();
        Timer1->start();
        SpeedButton2->setText(QStringLiteral("停止"));
    } else {
        Timer1->stop();
        SpeedButton2->setText(QStringLiteral("获取"));
    }
}

void WorkModeGroup::Timer1Timer() {
    // Skips a tick that arrives while an earlier one has not yet returned from ReadActiveModeData.
    if (ActiveReadBusy) return;
    ActiveReadBusy = true;
    int length = 0;
    link_.LastReturnCode = ReadActiveModeData(activeData_.data(), &length, link_.CurrentPortHandle);
    if (link_.LastReturnCode == 0) {
        // A length above the buffer or below zero is clamped, e.g. -1 shows nothing.
        const int n = std::clamp(length, 0, static_cast<int>(activeData_.size()));
        const QString line = spacedHex(activeData_.data(), n);
        // A read with no data adds no blank line.
        if (!line.isEmpty()) Memo1->appendPlainText(line);
    }
    ActiveReadBusy = false;
    // A close asked for while polling runs is carried out here, after the read has returned.
    if (closeRequested()) window()->close();
}

void WorkModeGroup::Button9Click() { Memo1->clear(); }

void WorkModeGroup::ComboBox4Change() {
    const int mode = ComboBox4->currentIndex();
    // Response mode switches every autonomous option off; an index outside 0 to 3 changes nothing.
    if (mode == 0) {
        disableAutonomousOptions();
        return;
    }
    if (mode < 1 || mode > 3) return;
    enable(RadioButton, {5, 6, 7, 8, 20}, true);
    const bool xylor = RadioButton[20]->isChecked();
    const bool wiegand = RadioButton[7]->isChecked();
    // The length list and its caption follow the output: bytes for XYLOR, words otherwise.
    refillLengths(ComboBox5, xylor);
    Label41->setText(xylor ? bytesToRead() : wordsToRead());
    // Word and byte addressing is offered only with the Wiegand output.
    enable(RadioButton, {16, 17}, wiegand);
    if (RadioButton[5]->isChecked()) {
        enable(RadioButton, {9, 10, 11, 12, 18}, true);
        enable(RadioButton, {13, 19}, !xylor);
        // With EPC the banks and single-tag inventory open, multi-tag and EAS open only without
        // XYLOR, and the filter time opens only where it applies.
        ComboBox6->setEnabled(!multiTagOrEas());
    }
    // ISO18000-6B always has a filter time.
    if (RadioButton[6]->isChecked()) ComboBox6->setEnabled(true);
    enable(RadioButton, {14, 15}, true);
    Edit1->setEnabled(true);
    // The length is chosen only for serial outputs; the Wiegand output leaves it disabled.
    ComboBox5->setEnabled(!wiegand);
}

// Runs for both protocol options. ISO18000-6B closes the EPC areas, inventories and address
// options and always uses a byte start address.
void WorkModeGroup::RadioButton5Click() {
    if (RadioButton[6]->isChecked()) {
        enable(RadioButton, {9, 10, 11, 12, 13, 16, 17, 18, 19}, false);
        Label40->setText(byteStart());
        ComboBox6->setEnabled(true);
        return;
    }
    // In response mode the options stay disabled.
    if (ComboBox4->currentIndex() == 0) return;
    enable(RadioButton, {9, 10, 11, 12, 18}, true);
    // The caption is provisional: XYLOR or a serial output replaces it below, so the word caption
    // without a colon stays only with the Wiegand output and word address.
    Label40->setText(RadioButton[16]->isChecked() ? wordStartNoColon() : byteStart());
    const bool xylor = RadioButton[20]->isChecked();
    enable(RadioButton, {13, 19}, !xylor);
    if (xylor) Label40->setText(byteStart());
    if (RadioButton[7]->isChecked()) {
        enable(RadioButton, {16, 17}, true);
        ComboBox6->setEnabled(!multiTagOrEas());
    } else {
        enable(RadioButton, {16, 17}, false);
        ComboBox6->setEnabled(!multiTagOrEas());
        Label40->setText(xylor ? byteStart() : wordStart());
    }
}

// With the Wiegand output and EPC, the address and multi-tag options open again and the length
// caption returns to words; the length list is disabled in every case.
void WorkModeGroup::RadioButton7Click() {
    if (RadioButton[5]->isChecked()) {
        enable(RadioButton, {16, 17, 13, 19}, true);
        Label40->setText(RadioButton[16]->isChecked() ? wordStart() : byteStart());
        Label41->setText(wordsToRead());
    }
    ComboBox5->setEnabled(false);
}

// Runs for the RS232/RS485 and XYLOR outputs alike; in response mode nothing changes.
void WorkModeGroup::RadioButton8Click() {
    if (ComboBox4->currentIndex() == 0) return;
    if (RadioButton[8]->isChecked()) ComboBox5->setEnabled(true);
    const bool xylor = RadioButton[20]->isChecked();
    // Refilling resets the length pick to one word or to four bytes.
    refillLengths(ComboBox5, xylor);
    if (xylor) {
        Label41->setText(bytesToRead());
        ComboBox5->setEnabled(true);
        Label40->setText(byteStart());
    } else {
        Label41->setText(wordsToRead());
        Label40->setText(wordStart());
    }
    // ISO18000-6B keeps the byte start caption and has neither multi-tag inventory nor EAS.
    if (RadioButton[6]->isChecked()) {
        Label40->setText(byteStart());
        enable(RadioButton, {13, 19}, false);
        return;
    }
    // A serial output has no word or byte addressing choice.
    enable(RadioButton, {16, 17}, false);
    enable(RadioButton, {13, 19}, !xylor);
}

// A bank or the single-tag inventory reports each tag once per filter time;
// the multi-tag inventory and the EAS detection have no filter.
void WorkModeGroup::RadioButton9Click() { ComboBox6->setEnabled(true); }
void WorkModeGroup::RadioButton10Click() { ComboBox6->setEnabled(true); }
void WorkModeGroup::RadioButton11Click() { ComboBox6->setEnabled(true); }
void WorkModeGroup::RadioButton12Click() { ComboBox6->setEnabled(true); }
void WorkModeGroup::RadioButton18Click() { ComboBox6->setEnabled(true); }
// multiTagOrEas applies the same rule when the whole mode is re-applied.
void WorkModeGroup::RadioButton13Click() { ComboBox6->setEnabled(false); }
void WorkModeGroup::RadioButton19Click() { ComboBox6->setEnabled(false); }

// Only the caption changes; the start address text in Edit1 stays as typed.
void WorkModeGroup::RadioButton16Click() { Label40->setText(wordStart()); }
void WorkModeGroup::RadioButton17Click() { Label40->setText(byteStart()); }

}  // namespace rq71::console
