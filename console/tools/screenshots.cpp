// rq71-console-screenshots [--with-reader] [DIR]: renders every page of the
// console offscreen to DIR/page-N.png (default: the current directory).
// --with-reader first opens a network link to an in-process simulated
// reader on a loopback port, so the reader information is filled in.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdio>
#include <cstring>
#include <memory>

#include "RQ71_C.h"
#include "console_windows.h"
#include "platform/events.h"
#include "sim_reader.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RQ71_Cdemomain"));
    bool withReader = false;
    QString dir = QStringLiteral(".");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-reader") == 0)
            withReader = true;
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
