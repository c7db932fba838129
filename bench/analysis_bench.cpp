// A full User-band frequency analysis (63 channels x 30 inventories) run by
// the console's own analyse handler, offscreen, against the in-process
// simulated reader answering at once, over loopback TCP and over a pty.
// Prints the time taken next to the same library calls made in a bare loop
// and next to the waits the design requires (none: neither the frequency
// write nor the inventory pauses; a reply ends each wait as soon as it is
// complete), with the user-interface thread's CPU time and the list's
// repaints, which is where the rest goes.
//
//   build/bench/rq71_analysis_bench [runs]
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RQ71_C.h"
#include "console_windows.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"
#include "sim_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
using rq71::console::TfrmRQ71_Cdemomain;
using rq71::console::ui::requireControl;

// COM number whose RQ71_C_COM69 environment variable is pointed at the simulator's pty, so the
// library opens the pty as that port.
constexpr int kCom = 69;
constexpr int kUserBand = 0;
constexpr int kChannels = 63;
constexpr int kInventories = 30;

// Converts any steady_clock duration to fractional seconds.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the calling thread only; called from the thread that runs the console's handler, so
// it measures the user-interface thread, not the simulator.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returns false so the paint event still reaches the widget; counting never suppresses a
    // repaint.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Takes the vector by value so sorting leaves the caller's samples alone. For an even count it
// returns the upper middle value ({1,2,3,4} gives 3). An empty vector would index out of range;
// main keeps runs at least 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The simulator is given a pty or one TCP port, never both, so each measure() call exercises
// exactly one link kind.
rq71::sim::SimConfig config(bool tcp) {
    rq71::sim::SimConfig c;
    c.pty = !tcp;
    if (tcp) c.tcpPorts = {0};
    c.state.setFrequency(kUserBand, 0, 62);
    // No air time: the reader answers at once.
    c.radio.tagReadMs = 0;
    // Three tags whose last EPC byte is 1, 2 and 3, so each inventory has records to return.
    for (std::uint8_t i = 1; i <= 3; ++i) c.tags.add(rq71::sim::G2Tag::make({0xE2, 0x00, 0x10, i}));
    return c;
}

// The same calls as the analysis, without the window.
double bareLoop(TfrmRQ71_Cdemomain* w) {
    // One reply buffer reused for every inventory of the loop.
    std::vector<unsigned char> records(RQ71_REPLY_CAPACITY);
    const auto t0 = Clock::now();
    for (int c = 0; c < kChannels; ++c) {
        unsigned char minByte = rq71::console::encodeMinByte(kUserBand, c);
        unsigned char maxByte = rq71::console::encodeMaxByte(kUserBand, c);
        // Minimum and maximum are both encoded from the same channel, so each write narrows the
        // band to the single channel c; note that the maximum is passed before the minimum.
        Writedfre(&w->link().ComAdr, &maxByte, &minByte, w->link().CurrentPortHandle);
        for (int i = 0; i < kInventories; ++i) {
            int total = 0, count = 0;
            // Result codes are ignored, so a failing call still counts toward the bare time.
            Inventory_G2(&w->link().ComAdr, 0, 0, 0, records.data(), &total, &count, w->link().CurrentPortHandle);
        }
    }
    return seconds(Clock::now() - t0);
}

// Medians over the runs: console and bare are wall seconds, cpu is UI-thread seconds; ok turns
// false if the link failed or any run listed or sent the wrong counts.
struct Figures {
    double console = 0, bare = 0, cpu = 0;
    int repaints = 0;
    bool ok = true;
};

// The simulator is started before the windows exist, and torn down only after the port is closed
// and the windows destroyed.
Figures measure(bool tcp, int runs) {
    rq71::sim::SimReader sim(config(tcp));
    sim.start();
    auto windows = rq71::console::createConsoleWindows();
    TfrmRQ71_Cdemomain* w = windows->main.get();
    w->show();
    if (tcp) {
        // Loopback only.
        requireControl<QRadioButton>(w, "RD_Net")->setChecked(true);
        requireControl<QLineEdit>(w, "Edit7")->setText(QStringLiteral("127.0.0.1"));
        requireControl<QLineEdit>(w, "Edit6")->setText(QString::number(sim.tcpPorts().at(0)));
        requireControl<QPushButton>(w, "opnet")->click();
    } else {
        setenv(("RQ71_C_COM" + std::to_string(kCom)).c_str(), sim.ptyPath().c_str(), 1);
        int handle = -1;
        unsigned char address = 0xFF;
        // On failure LinkOpen stays false and the check below reports the link as not opened.
        if (OpenComPort(kCom, &address, 5, &handle) == 0) {
            w->link().ComAdr = address;
            w->link().CurrentPortHandle = handle;
            w->link().LinkOpen = true;
        }
        // The scan time the inventories wait for at most.
        QMetaObject::invokeMethod(requireControl<QWidget>(w, "TabSheet_CMD"), "Action_GetReaderInformationExecute",
                                  Qt::DirectConnection);
    }
    Figures f;
    // The band radio button is also required to be checked; otherwise the run is reported as a
    // failed link and no figures are taken.
    if (!w->link().LinkOpen || !requireControl<QRadioButton>(w, "RadioButton_band1")->isChecked()) {
        std::fprintf(stderr, "%s: link did not open\n", tcp ? "tcp" : "pty");
        f.ok = false;
        return f;
    }
    w->PageControl1->setCurrentWidget(w->TabSheet1);

    PaintCounter counter;
    requireControl<QListWidget>(w, "ListBox1")->viewport()->installEventFilter(&counter);
    std::vector<double> console, bare, cpu, repaints;
    for (int r = 0; r < runs; ++r) {
        // Clears the simulator's request log so the count below covers only this run's frames, not
        // the previous bare loop's.
        sim.clearRequests();
        counter.paints = 0;
        const double c0 = threadCpuSeconds();
        const auto t0 = Clock::now();
        // A direct connection runs the handler synchronously in this thread, so the wall and CPU
        // spans enclose the whole analysis.
        QMetaObject::invokeMethod(requireControl<QWidget>(w, "TabSheet1"), "Button19Click", Qt::DirectConnection);
        console.push_back(seconds(Clock::now() - t0));
        cpu.push_back(threadCpuSeconds() - c0);
        repaints.push_back(counter.paints);
        std::size_t inventories = 0;
        // Frames whose third byte is 0x01 are counted as inventories; shorter frames are skipped.
        for (const auto& frame : sim.requests()) inventories += frame.size() > 2 && frame[2] == 0x01;
        // Expects 63 list entries and 63 x 30 = 1890 inventory frames.
        if (requireControl<QListWidget>(w, "ListBox1")->count() != kChannels || inventories != kChannels * kInventories) {
            std::fprintf(stderr, "%s: run %d listed %d channels, sent %zu inventories\n", tcp ? "tcp" : "pty", r,
                         requireControl<QListWidget>(w, "ListBox1")->count(), inventories);
            f.ok = false;
        }
        // The bare loop runs right after each console run over the same open link.
        bare.push_back(bareLoop(w));
    }
    f.console = median(console);
    f.bare = median(bare);
    f.cpu = median(cpu);
    f.repaints = static_cast<int>(median(repaints));
    requireControl<QListWidget>(w, "ListBox1")->viewport()->removeEventFilter(&counter);
    // Each link kind is closed with its own library call.
    if (tcp) CloseNetPort(w->link().CurrentPortHandle);
    else CloseSpecComPort(kCom);
    windows.reset();
    sim.stop();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Default 3 runs; a non-numeric or negative argument becomes 1, since atoi gives 0 for text.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    constexpr int inventories = kChannels * kInventories;

    std::printf("User-band frequency analysis: %d channels x %d inventories = %d inventories, %d frequency writes\n",
                kChannels, kInventories, inventories, kChannels);
    std::printf("simulated reader in process, answering at once; median of %d runs\n\n", runs);
    std::printf("%-4s %13s %15s %13s %14s %14s %9s\n", "link", "analysis [s]", "bare calls [s]", "extra [s]",
                "per inventory", "UI CPU [s]", "repaints");
    bool ok = true;
    // TCP first, then pty, each with its own simulator and windows.
    for (const bool tcp : {true, false}) {
        const Figures f = measure(tcp, runs);
        ok = ok && f.ok;
        // A failed link prints no row but still makes the exit status 1.
        if (!f.ok) continue;
        // Per-inventory time is console seconds over 1890 in microseconds: 1.89 s gives 1000 us.
        std::printf("%-4s %13.3f %15.3f %13.3f %11.0f us %14.3f %9d\n", tcp ? "tcp" : "pty", f.console, f.bare,
                    f.console - f.bare, f.console / inventories * 1e6, f.cpu, f.repaints);
    }
    // The same 1890 serves as both the count and the seconds, since 10 x 100 ms of scan time is 1
    // s per inventory.
    std::printf("\nrequired waits: 0 ms (no pause in Writedfre or Inventory_G2; each reply wait ends when\n"
                "the reply is complete). Upper bound with a reader that never ends early: %d x scan time\n"
                "(10 x 100 ms here) = %d s, plus up to 4 x 1 s per frequency write.\n",
                inventories, inventories);
    return ok ? 0 : 1;
}
