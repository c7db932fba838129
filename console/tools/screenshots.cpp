// rq71-console-screenshots [--with-reader] [--with-modules] [DIR]: renders
// every page of the console offscreen to DIR/page-N.png (default: the
// current directory). --with-reader first opens a network link to an
// in-process simulated reader on a loopback port, so the reader information
// is filled in. --with-modules lists two simulated network modules
// (127.0.0.2 and 127.0.0.3, on a free UDP port) on the network page, the
// first one selected.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "RQ71_C.h"
#include "console_windows.h"
#include "netconfig/device_list_page.h"
#include "platform/events.h"
#include "sim_netmodule.h"
#include "sim_reader.h"

namespace {

// A UDP port free on the modules' first address, for them all to share.
std::uint16_t freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    return probe.localPort();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RQ71_Cdemomain"));
    bool withReader = false;
    bool withModules = false;
    QString dir = QStringLiteral(".");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-reader") == 0)
            withReader = true;
        else if (std::strcmp(argv[i], "--with-modules") == 0)
            withModules = true;
        else
            dir = QString::fromLocal8Bit(argv[i]);
    }
    QDir().mkpath(dir);
    auto windows = rq71::console::createConsoleWindows();
    auto* main = windows->main.get();
    main->show();
    QApplication::processEvents();

    std::unique_ptr<rq71::sim::SimReader> reader;
    if (withReader) {
        rq71::sim::SimConfig config;
        config.tcpPorts = {0};
        config.state.powerDbm = 18;  // within the 0..18 dBm of a version 3.01 reader
        reader = std::make_unique<rq71::sim::SimReader>(config);
        reader->start();
        main->RD_Net->setChecked(true);
        main->Edit6->setText(QString::number(reader->tcpPorts().at(0)));
        main->Edit7->setText(QStringLiteral("127.0.0.1"));
        main->opnetClick();
        if (!main->LinkOpen) {
            std::fprintf(stderr, "the simulated reader did not answer\n");
            return 1;
        }
        main->idleHook()->runRules();
    }
    std::vector<std::unique_ptr<rq71::sim::netmodule::NetModule>> modules;
    if (withModules) {
        const std::uint16_t port = freeUdpPort();
        for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
            rq71::sim::netmodule::NetModuleConfig c;
            c.address = address;
            c.port = port;
            c.broadcastAddress = "127.255.255.255";
            modules.push_back(std::make_unique<rq71::sim::netmodule::NetModule>(std::move(c)));
            modules.back()->start();
        }
        auto* page = main->NetPage;
        page->setNetwork({"127.255.255.255", port});
        page->Button13Click();
        QTreeWidget* list = page->ListView1;
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (list->topLevelItemCount() >= 2) loop.quit();
        });
        check.start(10);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        if (list->topLevelItemCount() < 2) {
            std::fprintf(stderr, "the simulated network modules did not answer\n");
            return 1;
        }
        list->setCurrentItem(list->topLevelItem(0));
    }
    for (int i = 0; i < main->PageControl1->count(); ++i) {
        main->PageControl1->setCurrentIndex(i);
        QApplication::processEvents();
        const QString file = QDir(dir).filePath(QStringLiteral("page-%1.png").arg(i + 1));
        if (!main->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s  %s\n", qPrintable(file), qPrintable(main->PageControl1->tabText(i)));
    }
    if (reader) CloseNetPort(reader->tcpPorts().at(0));
    return 0;
}
