// rq71-console-screenshots [--with-reader] [--with-modules] [DIR]: renders
// every page of the console offscreen to DIR (default: the current
// directory), one PNG per page named after it. --with-reader first opens a
// network link to an in-process simulated reader on a loopback port, with
// tags in its field, and uses each page once, so that the pictures show what
// an operator sees: the reader information, listed tags, read data, an
// analysis. --with-modules lists two simulated network modules (127.0.0.2
// and 127.0.0.3, on a free UDP port) on the network page, the first one
// selected.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUdpSocket>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "RQ71_C.h"
#include "console_windows.h"
#include "widgets/controls.h"
#include "netconfig/device_list_page.h"
#include "platform/events.h"
#include "platform/language.h"
#include "sim_netmodule.h"
#include "sim_reader.h"

namespace {

using rq71::console::TfrmRQ71_Cdemomain;

// File name of each page, in tab order.
const char* const kFiles[] = {"reader-parameters.png", "epc-c1g2.png", "iso18000-6b.png", "frequency-analysis.png",
                              "tcpip-configuration.png"};

using rq71::console::ui::requireControl;

// Lets the window run (its timers included) until done() or 20 s.
bool runUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Presses a two-state button, lets its timer run until done(), releases it.
bool runToggle(QToolButton* b, const std::function<bool()>& done) {
    b->click();
    const bool ok = runUntil(done);
    if (b->isChecked()) b->click();
    QApplication::processEvents();
    return ok;
}

bool usePages(TfrmRQ71_Cdemomain* w, rq71::sim::SimReader& reader) {
    using rq71::sim::G2Tag;
    using rq71::sim::Iso6bTag;
    reader.addTag(G2Tag::make({0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x01}));
    reader.addTag(G2Tag::make({0xE2, 0x00, 0x68, 0x16, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}));
    reader.addTag(G2Tag::make({0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, 0x00}));
    reader.addTag(Iso6bTag::make({0xE0, 0x04, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}));

    requireControl<QTabWidget>(w, "PageControl1")->setCurrentWidget(requireControl<QWidget>(w, "TabSheet_EPCC1G2"));
    if (!runToggle(requireControl<QToolButton>(w, "SpeedButton_Query"), [w] { return requireControl<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount() >= 3; })) return false;
    requireControl<QRadioButton>(w, "C_User")->setChecked(true);
    w->idleHook()->runRules();
    if (!runToggle(requireControl<QToolButton>(w, "SpeedButton_Read_G2"), [w] { return requireControl<QPlainTextEdit>(w, "Memo_DataShow")->blockCount() >= 4; })) return false;

    requireControl<QTabWidget>(w, "PageControl1")->setCurrentWidget(requireControl<QWidget>(w, "TabSheet_6B"));
    if (!runToggle(requireControl<QToolButton>(w, "SpeedButton_Query_6B"), [w] { return requireControl<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount() >= 1; }))
        return false;
    w->idleHook()->runRules();
    if (!runToggle(requireControl<QToolButton>(w, "SpeedButton_Read_6B"), [w] { return requireControl<QPlainTextEdit>(w, "Memo_DataShow_6B")->blockCount() >= 3; })) return false;

    requireControl<QTabWidget>(w, "PageControl1")->setCurrentWidget(requireControl<QWidget>(w, "TabSheet1"));
    w->idleHook()->runRules();
    requireControl<QPushButton>(w, "Button19")->click();
    return requireControl<QListWidget>(w, "ListBox1")->count() > 0;
}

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
    rq71::console::platform::useChineseQtTexts(app);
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
        config.state.setFrequency(1, 0, 19);  // Chinese band2: 920.125 to 924.875 MHz
        reader = std::make_unique<rq71::sim::SimReader>(config);
        reader->start();
        requireControl<QRadioButton>(main, "RD_Net")->setChecked(true);
        requireControl<QLineEdit>(main, "Edit6")->setText(QString::number(reader->tcpPorts().at(0)));
        requireControl<QLineEdit>(main, "Edit7")->setText(QStringLiteral("127.0.0.1"));
        requireControl<QPushButton>(main, "opnet")->click();
        if (!main->link().LinkOpen) {
            std::fprintf(stderr, "the simulated reader did not answer\n");
            return 1;
        }
        main->idleHook()->runRules();
        if (!usePages(main, *reader)) {
            std::fprintf(stderr, "the pages did not fill in\n");
            return 1;
        }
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
    for (int i = 0; i < requireControl<QTabWidget>(main, "PageControl1")->count(); ++i) {
        requireControl<QTabWidget>(main, "PageControl1")->setCurrentIndex(i);
        QApplication::processEvents();
        main->idleHook()->runRules();
        const QString file = QDir(dir).filePath(QString::fromLatin1(kFiles[i]));
        if (!main->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s  %s\n", qPrintable(file), qPrintable(requireControl<QTabWidget>(main, "PageControl1")->tabText(i)));
    }
    if (reader) CloseNetPort(reader->tcpPorts().at(0));
    return 0;
}
