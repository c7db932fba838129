/*
 * Builds the device list page of the main window and runs the module operations started from it:
 * broadcast search, the full settings read that opens the property dialog, and the flash request.
 * Search replies arrive on the second endpoint, and per-module exchanges use the first. Every
 * reply is stored in the shared ReplyFields before it is parsed. Rows are deduplicated by the raw
 * MAC bytes each row keeps. The addresses come from a process-wide default that is copied when the
 * page is built, and the dialog buttons do nothing until attachDialogs has run.
 */
#include "netconfig/device_list_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <thread>

#include "netconfig/change_ip_dialog.h"
#include "netconfig/locate_dialog.h"
#include "netconfig/property_dialog.h"
#include "platform/conversion.h"
#include "platform/message_boxes.h"
#include "widgets/controls.h"

namespace rq71::console::netconfig {

using namespace ui;
using namespace std::chrono_literals;

namespace {

// A function-local static exists on first use, whatever the order of static initialisation;
// setDefaultNetwork assigns into it.
ModuleNetwork& startNetwork() {
    static ModuleNetwork network;
    return network;
}

enum Column { kNumber, kMac, kIp, kNames };
// The MAC cell keeps the bytes the module sent; its text is only for showing.
constexpr int kMacBytesRole = Qt::UserRole;

// Empty when both names are empty or the device name is exactly "/"; otherwise "user/device". For
// example, "A" and "B" give "A/B", and an empty user name with device "B" gives "/B".
QString namesCell(const IdentityReply& id) {
    if ((id.UserName.empty() && id.DeviceName.empty()) || id.DeviceName == "/") return {};
    return TextFromWire(id.UserName + "/" + id.DeviceName);
}

// Reads back the bytes that appendRow stored, not the shown text, so comparisons use exactly what
// the module sent.
std::string macBytes(const QTreeWidgetItem* row) {
    return row->data(kMac, kMacBytesRole).toByteArray().toStdString();
}

// Grid lines drawn over the normal cell, so selection keeps the style's own
// colours (item style sheets replace them).
class GridLines : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // save and restore keep the grey pen from carrying over into later painting.
        painter->save();
        painter->setPen(QColor(0xd0, 0xd0, 0xd0));
        const QRect r = option.rect;
        // Only the right and bottom edges are drawn; the neighbouring cells supply the left and
        // top, so each line is drawn once.
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

// Relative luminance as the WCAG contrast formula defines it: each sRGB channel is linearised and
// then weighted, giving 0 for black and 1 for white.
double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Gives a ratio from 1 for equal colours to 21 for black on white; the 0.05 keeps a black colour
// from dividing by zero.
double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The rows read the same whether the window is active or not, and while it
// is disabled behind the property dialog, when the operator still wants to
// see which module is being configured. The selection's colour is taken
// darker (or lighter, under dark text) until its text stands out from it
// clearly, thin antialiased digits included.
void keepRowsReadable(QWidget* list) {
    QPalette p = list->palette();
    const QColor text = p.color(QPalette::Active, QPalette::HighlightedText);
    QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
    // The direction is decided once: light text pushes the highlight darker, and dark text pushes
    // it lighter.
    const bool lightText = luminance(text) > luminance(highlight);
    // At most 20 steps of 10 percent each. If 6:1 is still not reached, the last colour is used
    // anyway.
    for (int i = 0; i < 20 && contrast(text, highlight) < 6; ++i)
        highlight = lightText ? highlight.darker(110) : highlight.lighter(110);
    // One highlight for all three groups makes the selection look the same whether the window is
    // active, inactive or disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, text);
    }
    // Disabled text and backgrounds copy the active ones, so the list does not grey out while the
    // window is disabled.
    for (const auto role : {QPalette::Text, QPalette::Base, QPalette::AlternateBase})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    list->setPalette(p);
}

}  // namespace

// Only pages constructed afterwards see the new value, because the constructor copies it into
// network_.
void DeviceListPage::setDefaultNetwork(ModuleNetwork network) { startNetwork() = std::move(network); }
const ModuleNetwork& DeviceListPage::defaultNetwork() { return startNetwork(); }

DeviceListPage::DeviceListPage(QWidget* page, QWidget* window, ReplyFields& fields, std::function<bool()> stop)
    : QObject(page), window_(window), fields_(fields), stop_(std::move(stop)), network_(defaultNetwork()) {
    // Both endpoints are children of this QObject and are deleted with it.
    IdUDPServer1 = named(new UdpEndpoint(this), "IdUDPServer1");
    IdUDPServer2 = named(new UdpEndpoint(this), "IdUDPServer2");
    connect(IdUDPServer1, &UdpEndpoint::datagramArrived, this, &DeviceListPage::IdUDPServer1UDPRead);
    connect(IdUDPServer2, &UdpEndpoint::datagramArrived, this, &DeviceListPage::IdUDPServer2UDPRead);

    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(8, 8, 8, 8);
    GroupBox_Devices = group(page, QString(), "GroupBox_Devices");
    auto* h = new QHBoxLayout(GroupBox_Devices);
    ListView1 = named(new QTreeWidget(GroupBox_Devices), "ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setItemDelegate(new GridLines(ListView1));
    keepRowsReadable(ListView1);
    ListView1->setHeaderLabels({QStringLiteral("序    号"), QStringLiteral("MAC"), QStringLiteral("IP"),
                                QStringLiteral("用户名/设备名")});
    // Fixed widths with no stretching of the last column: 60+180+180+180 = 600 pixels in all.
    const int widths[] = {60, 180, 180, 180};
    ListView1->header()->setStretchLastSection(false);
    for (int c = 0; c < 4; ++c) ListView1->setColumnWidth(c, widths[c]);
    h->addWidget(ListView1, 1);
    auto* buttons = new QVBoxLayout;
    Button13 = button(GroupBox_Devices, "Button13", QStringLiteral("搜        索"));
    Button17 = button(GroupBox_Devices, "Button17", QStringLiteral("指定搜索"));
    Button24 = button(GroupBox_Devices, "Button24", QStringLiteral("设         置"));
    Button25 = button(GroupBox_Devices, "Button25", QStringLiteral("修  改  IP"));
    Button26 = button(GroupBox_Devices, "Button26", QStringLiteral("设备闪灯"));
    for (QPushButton* b : {Button13, Button17, Button24, Button25, Button26}) buttons->addWidget(b);
    buttons->addStretch(1);
    h->addLayout(buttons);
    v->addWidget(GroupBox_Devices, 1);

    GroupBox_Notes = group(page, QStringLiteral("说   明"), "GroupBox_Notes");
    auto* notes = new QVBoxLayout(GroupBox_Notes);
    for (const QString& line : {QStringLiteral("搜    索： 通过广播协议查找本地局域网设备，该操作无法查找跨网段设备"),
                                QStringLiteral("指定搜索： 通过IP地址查找指定设备，多数用于查找跨网段设备"),
                                QStringLiteral("设    置： 用于配置指定设备参数"),
                                QStringLiteral("修 改 IP： 在线修改指定设备IP地址"),
                                QStringLiteral("设备闪灯： 点击该按纽，指定设备将会快速闪灯，用于现场快速识别设备")})
        notes->addWidget(label(GroupBox_Notes, line));
    v->addWidget(GroupBox_Notes);

    connect(Button13, &QPushButton::clicked, this, &DeviceListPage::Button13Click);
    connect(Button17, &QPushButton::clicked, this, &DeviceListPage::Button17Click);
    connect(Button24, &QPushButton::clicked, this, &DeviceListPage::Button24Click);
    connect(Button25, &QPushButton::clicked, this, &DeviceListPage::Button25Click);
    connect(Button26, &QPushButton::clicked, this, &DeviceListPage::Button26Click);
    // No dialogs are attached yet, so only the page's two endpoints get the loopback setting here;
    // attachDialogs repeats the call.
    applyNetwork();
}

DeviceListPage::~DeviceListPage() = default;

// Stores the five dialogs and links them: the locate and change-IP dialogs to this page, the
// property dialog to the page and both option dialogs, and each option dialog back to the property
// dialog.
void DeviceListPage::attachDialogs(TlocateForm* locate, TChangeIPdlg* changeIp, TfSetdlg* properties,
                                   TfNhSetDlg* networkOptions, TfPhSetDlg* serialOptions) {
    locate_ = locate;
    changeIp_ = changeIp;
    properties_ = properties;
    networkOptions_ = networkOptions;
    serialOptions_ = serialOptions;
    locate->attach(this);
    changeIp->attach(this);
    properties->attach(this, networkOptions, serialOptions);
    networkOptions->attach(properties);
    serialOptions->attach(properties);
    // Options chosen in either option dialog are copied into this page's Properties as soon as the
    // signal fires.
    connect(networkOptions, &TfNhSetDlg::chosen, this, [this](const NetworkOptions& o) {
        Properties.ConnectMode = o.ConnectMode;
        Properties.ConnectTimeout = o.ConnectTimeout;
    });
    connect(serialOptions, &TfPhSetDlg::chosen, this, [this](const SerialOptions& o) {
        Properties.MaxPacketLength = o.MaxPacketLength;
        Properties.MaxCharDelay = o.MaxCharDelay;
        Properties.OnTheFly = o.OnTheFly;
    });
    applyNetwork();
}

void DeviceListPage::setNetwork(ModuleNetwork network) {
    network_ = std::move(network);
    applyNetwork();
}

void DeviceListPage::applyNetwork() {
    // Only the broadcast address is tested, and the one flag goes to every endpoint that exists,
    // including the two dialog endpoints once they are attached.
    const bool loopback = IsLoopbackAddress(network_.broadcastAddress);
    for (UdpEndpoint* e : {IdUDPServer1, IdUDPServer2, locate_ ? locate_->IdUDPServer2 : nullptr,
                           changeIp_ ? changeIp_->IdUDPServer1 : nullptr})
        if (e) e->keepOnLoopback(loopback);
}

bool DeviceListPage::openEndpoint(UdpEndpoint& endpoint) {
    const auto opened = endpoint.open();
    // The endpoint's notice is wire text and is converted before it is shown.
    if (!opened) platform::information(window_, TextFromWire(opened.notice));
    return opened.ok;
}

void DeviceListPage::clearList() { ListView1->clear(); }

void DeviceListPage::appendRow(const IdentityReply& identity, const std::string& senderIp) {
    auto* row = new QTreeWidgetItem(ListView1);
    // The number is the row count after insertion, so rows are numbered 1, 2, 3 in arrival order;
    // clearList starts the count again.
    row->setText(kNumber, QString::number(ListView1->topLevelItemCount()));
    row->setText(kMac, TextFromWire(identity.MacAddress));
    row->setData(kMac, kMacBytesRole, QByteArray::fromStdString(identity.MacAddress));
    row->setText(kIp, QString::fromStdString(senderIp));
    row->setText(kNames, namesCell(identity));
}

std::optional<SelectedModule> DeviceListPage::selectedModule(QWidget* parent) {
    const auto rows = ListView1->selectedItems();
    if (rows.isEmpty()) {
        platform::warning(parent, QStringLiteral("没有选择设备！"));
        return std::nullopt;
    }
    // Only the first selected row is used; the list allows one selection at most.
    SelectedModule m{macBytes(rows.front()), rows.front()->text(kIp).toStdString()};
    if (m.mac.empty()) return std::nullopt;
    return m;
}

// Search by broadcast: the rows come in through the arrival handler.
void DeviceListPage::Button13Click() {
    // The list is cleared even if the endpoint then fails to open, which leaves it empty.
    clearList();
    if (!openEndpoint(*IdUDPServer2)) return;
    IdUDPServer2->setDestination(network_.broadcast());
    IdUDPServer2->allowBroadcast();
    // Returns at once; rows are added later, one per accepted reply, in IdUDPServer2UDPRead.
    IdUDPServer2->send(SearchRequest());
}

void DeviceListPage::IdUDPServer2UDPRead(const std::string& bytes, const std::string& senderIp) {
    // Every datagram is stored first, whether or not it is accepted.
    fields_.store(bytes, senderIp);
    if (!IsAcceptedReply(bytes)) return;
    // A module the page could not send to is not listed.
    if (!IdUDPServer1->reaches(senderIp)) return;
    const IdentityReply identity = ParseIdentityReply(bytes);
    // A module that answers twice keeps only its first row and the sender address of that first
    // reply.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (macBytes(ListView1->topLevelItem(i)) == identity.MacAddress) return;
    appendRow(identity, senderIp);
    // Properties holds the module most recently added to the list, not the selected one.
    Properties.IpAddress = senderIp;
    Properties.UserName = identity.UserName;
    Properties.DeviceName = identity.DeviceName;
}

void DeviceListPage::IdUDPServer1UDPRead(const std::string& bytes, const std::string& senderIp) {
    fields_.store(bytes, senderIp);
}

void DeviceListPage::Button17Click() {
    if (locate_) locate_->show();
}

void DeviceListPage::Button25Click() {
    if (changeIp_) changeIp_->show();
}

std::optional<Reply> DeviceListPage::exchange(std::string_view request, int pauseMs, const std::string& ip) {
    // Checked before each exchange, so a closing window ends the read between two steps.
    if (stopRequested()) return std::nullopt;
    // Addressed to one module: only that module's reply counts.
    return SendAndWait(*IdUDPServer1, fields_, request, std::chrono::milliseconds(pauseMs), ReplySender::Address(ip));
}

// Reads every setting of the selected module, then opens the property dialog.
void DeviceListPage::Button24Click() {
    const auto module = selectedModule(window_);
    if (!module) return;
    // Nothing of an earlier read, search or flash: what this module does not
    // answer stays empty, and the completeness check reports it.
    ModuleProperties& p = Properties;
    p = ModuleProperties{};
    p.IpAddress = module->ip;
    p.MacAddress = module->mac;
    if (!openEndpoint(*IdUDPServer1)) return;
    IdUDPServer1->allowBroadcast();
    const std::string target = p.IpAddress;
    // Every exchange of the read goes to the selected row's address, even after a reply reports a
    // different sender.
    IdUDPServer1->setDestination(network_.module(target));

    // A reply replaces the row's identity, and the IP becomes the address the reply actually came
    // from. Without a reply, the values from the row stay.
    if (const auto reply = exchange(SearchRequest(), 0, target)) {
        const IdentityReply identity = ParseIdentityReply(reply->text);
        p.MacAddress = identity.MacAddress;
        p.UserName = identity.UserName;
        p.DeviceName = identity.DeviceName;
        p.IpAddress = fields_.LastPeerIp;
    }
    IdUDPServer1->allowBroadcast();
    // The select and begin replies are not looked at; select uses the MAC from the search reply
    // when there was one.
    exchange(SelectRequest(p.MacAddress), 100, target);
    exchange(BeginRequest(), 50, target);
    for (const SettingInfo& s : kSettings) {
        // Tag 1 gives 10 ms, any other tag up to 4 gives 50 ms, and tags above 4 give 0. For
        // example, tag 3 gives 50 and tag 5 gives 0.
        const int pause = s.getTag == 1 ? 10 : s.getTag <= 4 ? 50 : 0;
        // A missing or rejected reply leaves that member empty; the pointer-to-member in the
        // setting table picks the field of p to write.
        if (const auto reply = exchange(GetRequest(s.field), pause, target))
            if (auto value = ParseGetReply(reply->text, s.getTag)) p.*(s.member) = std::move(*value);
    }
    // A stop during the loop skips the check and the dialog.
    if (stopRequested()) return;

    // The fourteen fields that must be filled; the first empty one gives a single warning, and the
    // dialog stays closed. The user name and device name are not checked.
    for (const std::string* f : {&p.NetMask, &p.MacAddress, &p.IpAddress, &p.SourcePort, &p.BaudRateIndex,
                                 &p.DataBitsIndex, &p.DtrSetting, &p.WorkMode, &p.TransportProtocol, &p.ParityIndex,
                                 &p.RtsSetting, &p.DestinationIp, &p.DestinationPort, &p.GatewayIp}) {
        if (f->empty()) {
            platform::warning(window_, QStringLiteral("请检查设备与pc连线状态!"));
            return;
        }
    }
    if (!properties_) return;
    bool filled = false;
    // filled becomes true only when fillControls returns inside runHandler. Otherwise the main
    // window stays enabled and no dialog is shown.
    platform::runHandler(window_, [&] {
        properties_->fillControls(p);
        filled = true;
    });
    if (!filled) return;
    // The main window is disabled before the dialog shows; keepRowsReadable keeps the selected row
    // legible meanwhile.
    window_->setEnabled(false);
    properties_->show();
}

// Flash: a broadcast that any module may answer.
void DeviceListPage::Button26Click() {
    const auto module = selectedModule(window_);
    if (!module) return;
    // Preset from the row, so Properties names the selected module even when no reply comes.
    Properties.IpAddress = module->ip;
    Properties.MacAddress = module->mac;
    if (!openEndpoint(*IdUDPServer1)) return;
    IdUDPServer1->allowBroadcast();
    IdUDPServer1->setDestination(network_.broadcast());
    // With AnyModule, the first module that answers overwrites Properties, and it need not be the
    // selected one.
    if (const auto reply = SendAndWait(*IdUDPServer1, fields_, FlashRequest(), 0ms, ReplySender::AnyModule())) {
        const IdentityReply identity = ParseIdentityReply(reply->text);
        Properties.MacAddress = identity.MacAddress;
        Properties.UserName = identity.UserName;
        Properties.DeviceName = identity.DeviceName;
        Properties.IpAddress = fields_.LastPeerIp;
    }
}

}  // namespace rq71::console::netconfig
