/*
 * Gives each of the five network dialogs its objectName, Chinese caption and title-bar buttons
 * through one helper.
 */
#include "netconfig/dialog_shells.h"

namespace rq71::console::netconfig {

namespace {
// Replaces the window flags entirely: CustomizeWindowHint with WindowTitleHint leaves only the
// buttons passed in, so an empty set gives a title bar with no buttons.
void setUp(QDialog* d, const char* name, const QString& caption, Qt::WindowFlags buttons) {
    d->setObjectName(QString::fromLatin1(name));
    d->setWindowTitle(caption);
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | buttons);
}
}  // namespace

TlocateForm::TlocateForm(QWidget* parent) : QDialog(parent) {
    setUp(this, "locateForm", QStringLiteral("搜索指定设备"), Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

TChangeIPdlg::TChangeIPdlg(QWidget* parent) : QDialog(parent) {
    setUp(this, "ChangeIPdlg", QStringLiteral("修改IP地址"), Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

TfSetdlg::TfSetdlg(QWidget* parent) : QDialog(parent) {
    setUp(this, "fSetdlg", QStringLiteral("属性设置"), Qt::WindowCloseButtonHint);
}

TfNhSetDlg::TfNhSetDlg(QWidget* parent) : QDialog(parent) {
    setUp(this, "fNhSetDlg", QStringLiteral("网络高级选项设置"), {});
}

TfPhSetDlg::TfPhSetDlg(QWidget* parent) : QDialog(parent) {
    setUp(this, "fPhSetDlg", QStringLiteral("串口高级选项设置"), {});
}

}  // namespace rq71::console::netconfig
