// The frame of the main window: pages, status bar, start-up, page switch,
// idle enabling and close.
#include "reader/main_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "netconfig/device_list_page.h"
#include "reader/analysis_page.h"
#include "reader/epc_page.h"
#include "reader/iso6b_page.h"
#include "platform/events.h"
#include "reader/progress_window.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"
#include "widgets/widgets.h"
#include "widgets/key_filters.h"

namespace rq71::console {

using namespace ui;

TfrmRQ71_Cdemomain::TfrmRQ71_Cdemomain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmRQ71_Cdemomain"));
    setWindowTitle(QStringLiteral("RQ71-C Demo Software v2.6"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(windowFont());
    buildWindow();
    setFixedSize(794, 671);
    connectHandlers();
    idle_ = new platform::IdleHook(this);
    idle_->addRule([this] { Action_GetReaderInformationUpdate(); });
    idle_->addRule([this] {
        for (ReaderPage* p : pages_) p->idle(p == PageControl1->currentWidget());
    });
    FormCreate();
}

TfrmRQ71_Cdemomain::~TfrmRQ71_Cdemomain() = default;

QString TfrmRQ71_Cdemomain::panelText(int panel) const { return panels_[panel]->text(); }

void TfrmRQ71_Cdemomain::setPanelText(int panel, const QString& text) { panels_[panel]->setText(text); }

void TfrmRQ71_Cdemomain::showFirstPage() {
    // Showing a page from code is no page change of the operator's.
    const QSignalBlocker block(PageControl1);
    PageControl1->setCurrentWidget(TabSheet_CMD);
}

void TfrmRQ71_Cdemomain::buildWindow() {
    auto* client = new QWidget(this);
    auto* v = new QVBoxLayout(client);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    PageControl1 = named(new QTabWidget(client), "PageControl1");
    v->addWidget(PageControl1, 1);

    // The pages are built inside the window, so that their controls measure
    // with the window's font.
    TabSheet_CMD = buildParameterPage();
    TabSheet_EPCC1G2 = epc_ = new EpcPage(*this, this);
    TabSheet_6B = iso6b_ = new Iso6BPage(*this, this);
    TabSheet1 = analysis_ = new AnalysisPage(*this, this);
    pages_ = {epc_, iso6b_, analysis_};
    TabSheet2 = named(new QWidget, "TabSheet2");
    NetPage = new netconfig::DeviceListPage(TabSheet2, this, NetReply, [this] { return CloseRequested; });
    PageControl1->addTab(TabSheet_CMD, QStringLiteral("读写器参数设置"));
    PageControl1->addTab(TabSheet_EPCC1G2, QStringLiteral("EPCC1-G2 Test"));
    PageControl1->addTab(TabSheet_6B, QStringLiteral("18000-6B Test"));
    PageControl1->addTab(TabSheet1, QStringLiteral("标签频点分析"));
    PageControl1->addTab(TabSheet2, QStringLiteral("TCPIP配置"));

    // Panels at fixed places, as wide as given; what passes the window edge
    // is cut off.
    StatusBar1 = named(new QWidget(client), "StatusBar1");
    const int widths[3] = {600, 56, 200};
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new StatusPanel(widths[i], StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        panels_[i]->move(x, 1);
        x += widths[i] + 2;
    }
    StatusBar1->setFixedHeight(panels_[0]->height() + 2);
    v->addWidget(StatusBar1);
    setCentralWidget(client);
}

QWidget* TfrmRQ71_Cdemomain::buildParameterPage() {
    auto* page = named(new QWidget(this), "TabSheet_CMD");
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
    grid->addWidget(buildConnectionPanel(), 0, 0);
    grid->addWidget(middle, 0, 1);
    grid->addWidget(buildSettingsGroup(), 0, 2);
    grid->addWidget(buildWorkModeGroup(), 1, 0, 1, 3);
    grid->setRowStretch(1, 1);
    sizeControls(page);
    return page;
}

namespace {
const GridSpacing kGroupGrid{{4, 1, 4, 2}, 4, 1};
}  // namespace

QWidget* TfrmRQ71_Cdemomain::buildConnectionPanel() {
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

QWidget* TfrmRQ71_Cdemomain::buildInformationGroup() {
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

QWidget* TfrmRQ71_Cdemomain::buildSettingsGroup() {
    auto* g = group(nullptr, QStringLiteral("设置读写器参数"));
    auto* l = gridIn(g, kGroupGrid);
    Edit_NewComAdr = edit(g, "Edit_NewComAdr", QStringLiteral("00"), 2);
    takeHexDigits(Edit_NewComAdr);
    ComboBox_PowerDbm = list(g, "ComboBox_PowerDbm");
    for (int i = 0; i <= 30; ++i) ComboBox_PowerDbm->addItem(QString::number(i));
    ComboBox_dminfre = list(g, "ComboBox_dminfre");
    ComboBox_dmaxfre = list(g, "ComboBox_dmaxfre");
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
        b->addWidget(RadioButton_band[i], i / 2, i % 2);
    }
    l->addWidget(bands, 7, 0, 1, 2);
    Button5 = button(g, "Button5", QStringLiteral("设置参数"));
    Button1 = button(g, "Button1", QStringLiteral("恢复出厂参数"));
    l->addLayout(inRow({Button5, Button1}), 8, 0, 1, 2);
    g->setFixedWidth(250);
    return g;
}

QWidget* TfrmRQ71_Cdemomain::buildRelayGroup() {
    auto* g = group(nullptr, QStringLiteral("继电器"));
    auto* l = new QHBoxLayout(g);
    l->setContentsMargins(4, 2, 4, 2);
    ComboBox9 = list(g, "ComboBox9");
    ComboBox10 = list(g, "ComboBox10");
    for (QComboBox* c : {ComboBox9, ComboBox10}) c->addItems({QStringLiteral("释放"), QStringLiteral("吸合")});
    Button_relay = button(g, "Button_relay", QStringLiteral("设置"));
    l->addWidget(label(g, QStringLiteral("1")));
    l->addWidget(ComboBox9);
    l->addWidget(label(g, QStringLiteral("2")));
    l->addWidget(ComboBox10);
    l->addWidget(Button_relay);
    return g;
}

void TfrmRQ71_Cdemomain::InitReaderList() {
    auto fill = [](QComboBox* c, int from, int to, int step, const QString& unit) {
        c->clear();
        for (int v = from; v <= to; v += step) c->addItem(QString::number(v) + unit);
    };
    ComboBox_dminfre->clear();
    ComboBox_dmaxfre->clear();
    for (int n = 0; n <= 62; ++n) {
        const QString entry = frequencyText(channelMHz(0, n)) + QStringLiteral(" MHz");
        ComboBox_dminfre->addItem(entry);
        ComboBox_dmaxfre->addItem(entry);
    }
    ComboBox_dminfre->setCurrentIndex(0);
    ComboBox_dmaxfre->setCurrentIndex(62);
    fill(ComboBox_scantime, 3, 255, 1, QStringLiteral("*100ms"));
    ComboBox_scantime->setCurrentIndex(7);
    ComboBox_PowerDbm->setCurrentIndex(30);
    ComboBox_baud->setCurrentIndex(3);
    ComboBox9->setCurrentIndex(0);
    ComboBox10->setCurrentIndex(0);
    fill(ComboBox1, 0, 255, 1, QStringLiteral("*10ms"));
    ComboBox1->setCurrentIndex(30);
    fill(ComboBox2, 1, 255, 1, QStringLiteral("*10us"));
    ComboBox2->setCurrentIndex(9);
    fill(ComboBox3, 1, 255, 1, QStringLiteral("*100us"));
    ComboBox3->setCurrentIndex(14);
    ComboBox4->setCurrentIndex(0);
    fill(ComboBox5, 1, 32, 1, QString());
    ComboBox5->setCurrentIndex(0);
    fill(ComboBox6, 0, 255, 1, QStringLiteral("*1s"));
    ComboBox6->setCurrentIndex(0);
    ComboBox7->setCurrentIndex(8);
    fill(ComboBox_tigTime, 0, 254, 1, QStringLiteral("*1s"));
    ComboBox_tigTime->setCurrentIndex(0);
    fill(ComboBox_offertime, 0, 100, 1, QStringLiteral("*1ms"));
    ComboBox_offertime->setCurrentIndex(5);
}

void TfrmRQ71_Cdemomain::FormCreate() {
    NetReply = {};
    link_.OpenedHandle = -1;
    link_.ComAdr = 0;
    link_.LastErrorCode = -1;
    link_.BaudCode = 5;
    InitComList();
    InitReaderList();
    for (QRadioButton* r : {RadioButton_band[0], RadioButton[1], RadioButton[4],
                            RadioButton[5], RadioButton[7], RadioButton[10], RadioButton[14]})
        r->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{Button6, Button7, Button8, Button9, SpeedButton2, ComboBox5})
        w->setEnabled(false);
    ComboBox_baud->setCurrentIndex(3);
    RD_Port->setChecked(true);
    showFirstPage();
    // Answer mode: nothing of the autonomous modes applies.
    for (int i = 5; i <= 20; ++i) RadioButton[i]->setEnabled(false);
    Edit1->setEnabled(false);
    ComboBox5->setEnabled(false);
    ComboBox6->setEnabled(false);
    RadioButton[16]->setChecked(true);
    ComboBox_baud2->setCurrentIndex(3);
    ComboBox9->setCurrentIndex(0);
    ComboBox10->setCurrentIndex(0);
}

void TfrmRQ71_Cdemomain::PageControl1Change(int index) {
    QWidget* page = PageControl1->widget(index);
    for (ReaderPage* p : pages_) {
        if (p == page) p->shown();
        else p->left();
    }
}

void TfrmRQ71_Cdemomain::Action_GetReaderInformationUpdate() {
    if (PageControl1->currentWidget() != TabSheet_CMD) return;
    for (QWidget* w : std::initializer_list<QWidget*>{Button3, Button5, Button1, Button10, Button_TiggerTime,
                                                      Button_offertime, Button_GetTiggerTime, Button6, Button7,
                                                      Button8})
        w->setEnabled(link_.LinkOpen);
    for (ReaderPage* p : pages_) p->followLink(link_.LinkOpen);
    Button_relay->setEnabled(true);
}

void TfrmRQ71_Cdemomain::closeEvent(QCloseEvent* event) {
    analysis_->StopAnalysis = true;
    CloseRequested = true;
    for (QWidget* d : networkDialogs_) d->close();
    if (progress_) progress_->close();
    event->accept();
}

void TfrmRQ71_Cdemomain::connectHandlers() {
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmRQ71_Cdemomain::PageControl1Change);

    connect(Button2, &QPushButton::clicked, this, &TfrmRQ71_Cdemomain::Action_OpenCOMExecute);
    connect(Button4, &QPushButton::clicked, this, &TfrmRQ71_Cdemomain::Action_CloseCOMExecute);
    connect(ComboBox_AlreadyOpenCOM, &CloseUpComboBox::closedUp, this,
            &TfrmRQ71_Cdemomain::ComboBox_AlreadyOpenCOMCloseUp);
    connect(ComboBox_COM, &QComboBox::activated, this, &TfrmRQ71_Cdemomain::ComboBox_COMChange);
    connect(opnet, &QPushButton::clicked, this, &TfrmRQ71_Cdemomain::opnetClick);
    connect(closenet, &QPushButton::clicked, this, &TfrmRQ71_Cdemomain::closenetClick);
    onSelected(RD_Port, this, [this] { RD_PortClick(); });
    onSelected(RD_Net, this, [this] { RD_NetClick(); });

    connect(Button3, &QPushButton::clicked, this, &TfrmRQ71_Cdemomain::Action_GetReaderInformationExecute);
    connect(Button5, &QPushButton::clicked, this, [this] { Action_SetReaderInformationExecute(false); });
    connect(Button1, &QPushButton::clicked, this, [this] { Action_SetReaderInformationExecute(true); });
    for (int i = 0; i < 5; ++i) onSelected(RadioButton_band[i], this, [this, i] { RadioButton_bandClick(i); });
    connect(CheckBox_SameFre, &QCheckBox::toggled, this, &TfrmRQ71_Cdemomain::CheckBox_SameFreClick);
    connect(ComboBox_dminfre, &QComboBox::activated, this, [this] { ComboBox_dfreSelect(0); });
    connect(ComboBox_dmaxfre, &QComboBox::activated, this, [this] { ComboBox_dfreSelect(1); });
    connect(Button_relay, &QPushButton::clicked, this, &TfrmRQ71_Cdemomain::Button_relayClick);
}

}  // namespace rq71::console
