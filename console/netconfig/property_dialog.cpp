/*
 * Builds the property dialog (a network tab and a serial tab) and the two advanced option dialogs,
 * copies a module's settings between ModuleProperties and the controls, and writes them to the
 * module. Actions that need the page or an option dialog do nothing until attach supplies them.
 * Opening an option dialog disables the property dialog, and OptionsDialog::done enables it again.
 * Hiding the property dialog re-enables the main window. OK collects the controls into the page's
 * Properties, sends the set requests by unicast and then by broadcast, clears the device list and
 * closes.
 */
#include "netconfig/property_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <thread>

#include "netconfig/device_list_page.h"
#include "platform/conversion.h"
#include "widgets/controls.h"

namespace rq71::console::netconfig {

using namespace ui;

namespace {

// The caller chooses the window buttons beyond the title: a close button for the property dialog,
// none for the option dialogs.
void setUp(QDialog* d, const char* name, const QString& caption, Qt::WindowFlags buttons) {
    d->setObjectName(QString::fromLatin1(name));
    d->setWindowTitle(caption);
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | buttons);
}

// Items are added in table order, so item i stands for setting value i; that is the index the
// field holds as text.
template <std::size_t N>
QComboBox* dropDown(QWidget* parent, const char* name, const std::array<std::string_view, N>& texts) {
    auto* c = list(parent, name);
    // The length is passed explicitly because a string_view need not be null-terminated.
    for (std::string_view t : texts) c->addItem(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    return c;
}

QLineEdit* textOf(QWidget* parent, const char* name) { return named(new QLineEdit(parent), name); }

void showText(QLineEdit* e, const std::string& v) { e->setText(TextFromWire(v)); }

// A list field selects its entry; an index outside the list selects none.
void showIndex(QComboBox* c, const std::string& v) {
    // Example: "1" on a two-item list selects the second item; "5" or "-1" selects none.
    const int i = platform::strToInt(QString::fromStdString(v));
    c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
}

// The counterpart of showText's TextFromWire, turning the control's text back into the field's
// wire form.
std::string textIn(const QLineEdit* e) { return WireFromText(e->text()); }

// Blocks the calling thread, so the dialog processes no events during the write's pauses.
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The leading stretch pushes both buttons to the right edge.
QHBoxLayout* okCancel(QVBoxLayout* v, QPushButton* ok, QPushButton* cancel) {
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(ok);
    h->addWidget(cancel);
    v->addLayout(h);
    return h;
}

}  // namespace

// Example: no selection gives "-1"; the third item gives "2".
std::string IndexText(const QComboBox* list) { return std::to_string(list->currentIndex()); }

TfSetdlg::TfSetdlg(QWidget* parent) : QDialog(parent) {
    setUp(this, "fSetdlg", QStringLiteral("属性设置"), Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    v->addWidget(PageControl1);

    auto* net = named(new QWidget, "TabSheet1");
    auto* nf = new QFormLayout(net);
    Edit1 = textOf(net, "Edit1");
    Edit2 = textOf(net, "Edit2");
    Edit3 = display(net, "Edit3");
    // The MAC is never collected back, and the fixed grey background sets it apart from the
    // editable fields.
    Edit3->setStyleSheet(QStringLiteral("background: #d4d0c8;"));
    Edit4 = textOf(net, "Edit4");
    Edit5 = textOf(net, "Edit5");
    ComboBox1 = dropDown(net, "ComboBox1", kTransportProtocolTexts);
    ComboBox2 = dropDown(net, "ComboBox2", kWorkModeTexts);
    Edit6 = display(net, "Edit6");
    Edit7 = textOf(net, "Edit7");
    Edit8 = display(net, "Edit8");
    Edit9 = display(net, "Edit9");
    Button1 = button(net, "Button1", QStringLiteral("高级选项 . . ."));
    nf->addRow(QStringLiteral("用户名称："), Edit1);
    nf->addRow(QStringLiteral("设备名称："), Edit2);
    nf->addRow(QStringLiteral("MAC 地址："), Edit3);
    nf->addRow(QStringLiteral("IP   地  址："), Edit4);
    nf->addRow(QStringLiteral("源端口号："), Edit5);
    nf->addRow(QStringLiteral("传输协议："), ComboBox1);
    nf->addRow(QStringLiteral("工作模式："), ComboBox2);
    nf->addRow(QStringLiteral("目  标   IP："), Edit6);
    nf->addRow(QStringLiteral("目标端口："), Edit7);
    nf->addRow(QStringLiteral("网  关  IP："), Edit8);
    nf->addRow(QStringLiteral("网络掩码："), Edit9);
    nf->addRow(QString(), Button1);
    PageControl1->addTab(net, QStringLiteral("网络属性设置"));

    auto* serial = named(new QWidget, "TabSheet2");
    auto* sf = new QFormLayout(serial);
    ComboBox3 = list(serial, "ComboBox3");
    // The texts follow code order, not speed order, so the list index equals the baud code: index
    // 8 is "150bps".
    for (const auto& t : BaudListTexts()) ComboBox3->addItem(QString::fromStdString(t));
    ComboBox4 = dropDown(serial, "ComboBox4", kParityTexts);
    ComboBox5 = dropDown(serial, "ComboBox5", kDataBitsTexts);
    ComboBox6 = dropDown(serial, "ComboBox6", kOnOffTexts);
    ComboBox7 = dropDown(serial, "ComboBox7", kOnOffTexts);
    Button4 = button(serial, "Button4", QStringLiteral("高级选项 . . ."));
    sf->addRow(QStringLiteral("波 特 率："), ComboBox3);
    sf->addRow(QStringLiteral("校      验："), ComboBox4);
    sf->addRow(QStringLiteral("比 特 位："), ComboBox5);
    sf->addRow(QStringLiteral("DTR 设置："), ComboBox6);
    sf->addRow(QStringLiteral("RTS 设置："), ComboBox7);
    sf->addRow(QString(), Button4);
    PageControl1->addTab(serial, QStringLiteral("串口属性设置"));

    Button2 = button(this, "Button2", QStringLiteral("确 定"));
    Button3 = button(this, "Button3", QStringLiteral("取 消"));
    okCancel(v, Button2, Button3);

    connect(Button1, &QPushButton::clicked, this, &TfSetdlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfSetdlg::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfSetdlg::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfSetdlg::Button4Click);
    // The operator's choice only; filling the list from code runs nothing.
    connect(ComboBox2, &QComboBox::activated, this, &TfSetdlg::ComboBox2Change);
}

// Either option dialog may be null; fillControls, collectControls and the advanced buttons then
// skip it.
void TfSetdlg::attach(DeviceListPage* page, TfNhSetDlg* networkOptions, TfPhSetDlg* serialOptions) {
    page_ = page;
    networkOptions_ = networkOptions;
    serialOptions_ = serialOptions;
}

void TfSetdlg::fillControls(const ModuleProperties& p) {
    showText(Edit1, p.UserName);
    showText(Edit2, p.DeviceName);
    showText(Edit3, p.MacAddress);
    showText(Edit4, p.IpAddress);
    showText(Edit5, p.SourcePort);
    showIndex(ComboBox1, p.TransportProtocol);
    showIndex(ComboBox2, p.WorkMode);
    showText(Edit6, p.DestinationIp);
    showText(Edit7, p.DestinationPort);
    showText(Edit8, p.GatewayIp);
    showText(Edit9, p.NetMask);
    showIndex(ComboBox3, p.BaudRateIndex);
    showIndex(ComboBox4, p.ParityIndex);
    showIndex(ComboBox5, p.DataBitsIndex);
    showIndex(ComboBox6, p.DtrSetting);
    showIndex(ComboBox7, p.RtsSetting);
    if (networkOptions_) {
        showIndex(networkOptions_->ComboBox1, p.ConnectMode);
        showIndex(networkOptions_->ComboBox2, p.ConnectTimeout);
    }
    if (serialOptions_) {
        showText(serialOptions_->Edit1, p.MaxPacketLength);
        showText(serialOptions_->Edit2, p.MaxCharDelay);
        showIndex(serialOptions_->ComboBox1, p.OnTheFly);
    }
    // Server mode: the client's settings do not apply. Read-only stays as it was.
    const bool client = ComboBox2->currentIndex() != 0;
    // With no work mode selected the index is -1, which also counts as client here.
    enableAll({Edit6, Edit7, Edit8, Edit9, Button1}, client);
}

// Fields of an unattached option dialog keep whatever value p already had.
void TfSetdlg::collectControls(ModuleProperties& p) const {
    p.UserName = textIn(Edit1);
    p.DeviceName = textIn(Edit2);
    // Edit3 only shows the MAC, which is read-only: the field keeps the
    // bytes the module sent, which the write's "W" and "L" carry back.
    p.IpAddress = textIn(Edit4);
    p.SourcePort = textIn(Edit5);
    p.TransportProtocol = IndexText(ComboBox1);
    p.WorkMode = IndexText(ComboBox2);
    p.DestinationIp = textIn(Edit6);
    p.DestinationPort = textIn(Edit7);
    p.GatewayIp = textIn(Edit8);
    p.NetMask = textIn(Edit9);
    p.BaudRateIndex = IndexText(ComboBox3);
    p.ParityIndex = IndexText(ComboBox4);
    p.DataBitsIndex = IndexText(ComboBox5);
    p.DtrSetting = IndexText(ComboBox6);
    p.RtsSetting = IndexText(ComboBox7);
    if (networkOptions_) {
        p.ConnectMode = IndexText(networkOptions_->ComboBox1);
        p.ConnectTimeout = IndexText(networkOptions_->ComboBox2);
    }
    if (serialOptions_) {
        p.MaxPacketLength = textIn(serialOptions_->Edit1);
        p.MaxCharDelay = textIn(serialOptions_->Edit2);
        p.OnTheFly = IndexText(serialOptions_->ComboBox1);
    }
}

// Unlike fillControls, this also toggles read-only, so in server mode the four edits are both
// disabled and read-only.
void TfSetdlg::ComboBox2Change() {
    const bool client = ComboBox2->currentIndex() != 0;
    for (QLineEdit* e : {Edit6, Edit7, Edit8, Edit9}) {
        e->setEnabled(client);
        e->setReadOnly(!client);
    }
    Button1->setEnabled(client);
}

// This dialog stays disabled until the network options dialog's done re-enables it, which happens
// only if that dialog was attached to this one.
void TfSetdlg::Button1Click() {
    if (!networkOptions_) return;
    setEnabled(false);
    networkOptions_->show();
}

void TfSetdlg::Button4Click() {
    if (!serialOptions_) return;
    setEnabled(false);
    serialOptions_->show();
}

void TfSetdlg::Button3Click() { close(); }

// Without a page, nothing is re-enabled.
void TfSetdlg::FormClose() {
    if (page_) page_->window()->setEnabled(true);
}

void TfSetdlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Hides that the window system causes itself are skipped, so only close, accept, reject or
    // hide() re-enable the main window.
    if (!event->spontaneous()) FormClose();
}

// Writes every setting twice, by unicast to the listed address and by
// broadcast to the module's MAC, pausing after each request.
void TfSetdlg::Button2Click() {
    if (!page_) return;
    ModuleProperties& p = page_->Properties;
    // The controls go straight into the page's Properties, so the edits stay there even if
    // selectedModule then yields nothing.
    collectControls(p);
    const auto module = page_->selectedModule(this);
    if (!module) return;
    UdpEndpoint& endpoint = *page_->IdUDPServer1;
    // Built once and reused, so both passes carry identical values.
    const auto requests = SetRequests(p);

    // Unicast pass: "L", the 20 sets, then "E" to the listed address. The pauses are 50 ms after
    // begin, 10 ms after each set and 500 ms after end, about 750 ms in all.
    endpoint.setDestination(page_->network().module(module->ip));
    endpoint.send(BeginRequest());
    pause(50);
    for (const auto& r : requests) {
        endpoint.send(r);
        pause(10);
    }
    endpoint.send(EndRequest());
    pause(500);

    // Broadcast pass: "W" plus the MAC selects the module, and "L" plus the MAC begins the write.
    // The MAC comes from p, which collectControls never overwrites, so it is still the value the
    // module sent.
    endpoint.setDestination(page_->network().broadcast());
    endpoint.allowBroadcast();
    endpoint.send(SelectRequest(p.MacAddress));
    pause(100);
    endpoint.send(BeginRequest(p.MacAddress));
    pause(50);
    for (const auto& r : requests) {
        endpoint.send(r);
        pause(10);
    }
    endpoint.send(EndRequest());
    pause(10);

    // The list is cleared after the write.
    page_->clearList();
    close();
}

OptionsDialog::OptionsDialog(QWidget* parent, const char* objectName, const QString& title) : QDialog(parent) {
    setUp(this, objectName, title, {});
    auto* v = new QVBoxLayout(this);
    form_ = new QFormLayout;
    v->addLayout(form_);
    Button1 = button(this, "Button1", QStringLiteral("确定"));
    Button2 = button(this, "Button2", QStringLiteral("取消"));
    okCancel(v, Button1, Button2);
    connect(Button2, &QPushButton::clicked, this, &OptionsDialog::Button2Click);
}

// Accept, reject and Escape all end here, so re-enabling here covers each of them.
void OptionsDialog::done(int result) {
    if (properties_) properties_->setEnabled(true);
    QDialog::done(result);
}

TfNhSetDlg::TfNhSetDlg(QWidget* parent) : OptionsDialog(parent, "fNhSetDlg", QStringLiteral("网络高级选项设置")) {
    ComboBox1 = dropDown(this, "ComboBox1", kConnectModeTexts);
    ComboBox2 = list(this, "ComboBox2");
    form()->addRow(QStringLiteral("连接方式："), ComboBox1);
    form()->addRow(QStringLiteral("连接时限："), ComboBox2);
    connect(Button1, &QPushButton::clicked, this, &TfNhSetDlg::Button1Click);
    // Fills the timeout list with "0" to "99", so the index equals the timeout value.
    FormCreate();
}

void TfNhSetDlg::FormCreate() {
    for (const auto& t : ConnectTimeoutTexts()) ComboBox2->addItem(QString::fromStdString(t));
}

void TfNhSetDlg::Button1Click() {
    // Emits before accept, so receivers get the options before done re-enables the property
    // dialog.
    emit chosen({IndexText(ComboBox1), IndexText(ComboBox2)});
    accept();
}

TfPhSetDlg::TfPhSetDlg(QWidget* parent) : OptionsDialog(parent, "fPhSetDlg", QStringLiteral("串口高级选项设置")) {
    Edit1 = textOf(this, "Edit1");
    Edit2 = textOf(this, "Edit2");
    ComboBox1 = dropDown(this, "ComboBox1", kOnOffTexts);
    form()->addRow(QStringLiteral("最大数据封包数："), Edit1);
    form()->addRow(QStringLiteral("最大字符间延时："), Edit2);
    form()->addRow(QStringLiteral("On - the - Fly 功能："), ComboBox1);
    connect(Button1, &QPushButton::clicked, this, &TfPhSetDlg::Button1Click);
}

void TfPhSetDlg::Button1Click() {
    // The edits go out in wire form and the list goes out as its index text.
    emit chosen({textIn(Edit1), textIn(Edit2), IndexText(ComboBox1)});
    accept();
}

}  // namespace rq71::console::netconfig
