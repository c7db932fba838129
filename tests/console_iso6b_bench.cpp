// The 6B page's conditional inventory tick as the identifier list grows:
// the user-interface thread's CPU time per tick when the 31 identifiers of a
// reply are already listed (counts go up) and when they are new (rows are
// added), against a simulated reader on loopback TCP. For comparison, the
// time one walk of the list per identifier would take at that size.
//
//   build/tests/console_iso6b_bench [largest list, default 20000]
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console_windows.h"
#include "widgets/controls.h"
#include "sim_reader.h"

namespace {

using rq71::console::TfrmRQ71_Cdemomain;

constexpr int kPerTick = 31;  // identifiers one reply holds
constexpr int kGroupByte = 20;  // tags of one group share bytes 20 and 21
constexpr int kSamples = 15;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double wallMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using rq71::console::ui::requireControl;

// One tick that asks for the tags of group g, as the inventory timer runs it.
void tick(QLineEdit* condition, QTimer* timer, int g) {
    condition->setText(QStringLiteral("%1").arg(g, 4, 16, QLatin1Char('0')).toUpper());
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int groups = largest / kPerTick + 6 * kSamples + 2;

    rq71::sim::SimConfig config;
    config.tcpPorts = {0};
    config.state.powerDbm = 18;
    config.radio.tagReadMs = 0;
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < kPerTick; ++k) {
            const auto n = static_cast<std::uint32_t>(g * kPerTick + k);
            rq71::sim::Iso6bTag t = rq71::sim::Iso6bTag::make(
                {0xE0, 0x04, 0, 0, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
            t.memory[kGroupByte] = static_cast<std::uint8_t>(g >> 8);
            t.memory[kGroupByte + 1] = static_cast<std::uint8_t>(g);
            config.tags.add(t);
        }
    rq71::sim::SimReader reader(config);
    reader.start();

    auto windows = rq71::console::createConsoleWindows();
    TfrmRQ71_Cdemomain* w = windows->main.get();
    w->show();
    requireControl<QRadioButton>(w, "RD_Net")->setChecked(true);
    requireControl<QLineEdit>(w, "Edit6")->setText(QString::number(reader.tcpPorts().at(0)));
    requireControl<QLineEdit>(w, "Edit7")->setText(QStringLiteral("127.0.0.1"));
    requireControl<QPushButton>(w, "opnet")->click();
    if (!w->link().LinkOpen) {
        std::fprintf(stderr, "the simulated reader did not answer\n");
        return 1;
    }
    requireControl<QTabWidget>(w, "PageControl1")->setCurrentWidget(requireControl<QWidget>(w, "TabSheet_6B"));
    requireControl<QRadioButton>(w, "Bycondition_6B")->setChecked(true);
    requireControl<QRadioButton>(w, "Same_6B")->setChecked(true);
    requireControl<QLineEdit>(w, "Edit_Query_StartAddress_6B")->setText(QString::number(kGroupByte));
    // Ticks are run here, one at a time.
    requireControl<QTimer>(w, "Timer_Test_6B")->setInterval(24 * 3600 * 1000);
    requireControl<QToolButton>(w, "SpeedButton_Query_6B")->click();
    auto* condition = requireControl<QLineEdit>(w, "Edit_ConditionContent_6B");
    auto* timer = requireControl<QTimer>(w, "Timer_Test_6B");
    auto* list = requireControl<QTreeWidget>(w, "ListView_ID_6B");

    std::printf("%10s %14s %14s %14s %18s\n", "listed", "seen ms/tick", "new ms/tick", "wall ms/tick",
                "walks ms/tick");
    int next = 0;                 // groups listed from the bottom up
    int fresh = groups - 1;       // groups kept new, from the top down
    for (const int size : {kPerTick, 1000, 5000, 10000, largest}) {
        if (size > largest) continue;
        while (list->topLevelItemCount() < size) tick(condition, timer, next++);
        const int listed = list->topLevelItemCount();
        std::vector<double> seen, added, wall, walks;
        for (int i = 0; i < kSamples; ++i) {
            // Group 0 is listed: its counts go up.
            double t0 = threadCpuMs();
            const double w0 = wallMs();
            tick(condition, timer, 0);
            seen.push_back(threadCpuMs() - t0);
            wall.push_back(wallMs() - w0);
            t0 = threadCpuMs();
            tick(condition, timer, fresh--);
            added.push_back(threadCpuMs() - t0);
            // What one walk of the list per identifier would add instead.
            t0 = threadCpuMs();
            int found = 0;
            const int rows = list->topLevelItemCount();
            for (int k = 0; k < kPerTick; ++k) {
                const QString wanted = QStringLiteral("E0040000%1").arg(k, 8, 16, QLatin1Char('0')).toUpper();
                for (int r = rows - 1; r >= 0; --r)
                    if (list->topLevelItem(r)->text(1) == wanted) {
                        ++found;
                        break;
                    }
            }
            walks.push_back(threadCpuMs() - t0);
            if (found != kPerTick) std::fprintf(stderr, "walk found %d of %d\n", found, kPerTick);
        }
        std::printf("%10d %14.3f %14.3f %14.3f %18.3f\n", listed, median(seen),
                    median(added), median(wall), median(walks));
    }
    if (w->link().LastReturnCode != 0x15) std::fprintf(stderr, "last tick returned 0x%02X\n", w->link().LastReturnCode);
    return 0;
}
