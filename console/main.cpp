// RQ71_Cdemomain: the operator console for RQ71-C readers.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "console_windows.h"
#include "netconfig/device_list_page.h"
#include "platform/language.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RQ71_Cdemomain"));
    rq71::console::platform::useChineseQtTexts(app);
    // Lets a demo set-up keep the module search on loopback.
    const QString broadcast = qEnvironmentVariable("RQ71_CONSOLE_BROADCAST_ADDRESS");
    if (!broadcast.isEmpty())
        rq71::console::netconfig::DeviceListPage::setDefaultNetwork({broadcast.toStdString()});
    auto windows = rq71::console::createConsoleWindows();
    auto* main = windows->main.get();
    // Lets a demo set-up start the network address at a simulated reader.
    const QString address = qEnvironmentVariable("RQ71_CONSOLE_NET_ADDRESS");
    if (!address.isEmpty()) main->findChild<QLineEdit*>(QStringLiteral("Edit7"))->setText(address);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        main->move(area.center() - main->rect().center());
    }
    main->show();
    return QApplication::exec();
}
