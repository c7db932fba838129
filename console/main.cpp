// RQ71_Cdemomain: the operator console for RQ71-C readers.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "console_windows.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RQ71_Cdemomain"));
    auto windows = rq71::console::createConsoleWindows();
    auto* main = windows->main.get();
    // Lets a demo set-up start the network address at a simulated reader.
    const QString address = qEnvironmentVariable("RQ71_CONSOLE_NET_ADDRESS");
    if (!address.isEmpty()) main->Edit7->setText(address);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        main->move(area.center() - main->rect().center());
    }
    main->show();
    return QApplication::exec();
}
