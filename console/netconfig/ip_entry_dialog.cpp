/*
 * Builds the layout shared by the IP-entry dialogs: an optional hint, then a group box holding the
 * prompt, the IP entry and OK/Cancel. It also wires their signals. Subclasses supply Button1Click
 * and pass each datagram they receive to keepDatagram, so LastReply and LastPeerIp always describe
 * the newest one.
 */
#include "netconfig/ip_entry_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "netconfig/ip_entry.h"
#include "widgets/controls.h"

namespace rq71::console::netconfig {

using namespace ui;

IpEntryDialog::IpEntryDialog(QWidget* parent, const char* objectName, const QString& title, const QString& hint)
    : QDialog(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    if (!hint.isEmpty()) v->addWidget(label(this, hint));
    auto* box = group(this, QString(), "GroupBox1");
    auto* h = new QHBoxLayout(box);
    h->addWidget(label(box, QStringLiteral("请输入设备IP：")));
    MaskEdit1 = MakeIpEntry(box);
    h->addWidget(MaskEdit1);
    Button1 = button(box, "Button1", QStringLiteral("确定"));
    Button2 = button(box, "Button2", QStringLiteral("取消"));
    h->addWidget(Button1);
    h->addWidget(Button2);
    v->addWidget(box);
    connect(MaskEdit1, &QLineEdit::textChanged, this, &IpEntryDialog::MaskEdit1Change);
    // When clicked, the lambda calls the concrete dialog's override of the pure virtual
    // Button1Click.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &IpEntryDialog::Button2Click);
}

// Runs on every text change, so the check also sees each partially typed address.
void IpEntryDialog::MaskEdit1Change() { CheckIpEntry(this, IpEntryText(MaskEdit1)); }

void IpEntryDialog::Button2Click() { close(); }

// Overwrites rather than appends, so only the latest datagram and its sender remain; TlocateForm's
// wait compares against exactly these.
void IpEntryDialog::keepDatagram(const std::string& bytes, const std::string& senderIp) {
    LastReply = bytes;
    LastPeerIp = senderIp;
}

}  // namespace rq71::console::netconfig
