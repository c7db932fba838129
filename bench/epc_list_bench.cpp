// The EPC C1G2 inventory tick's list update with 1000 tags listed: the
// user-interface thread's time to merge one tick's records into the tag
// list and the six EPC lists, and a repaint of the visible rows after it. For comparison,
// the time one walk of the list per record would take at that size.
//
//   build/bench/rq71_epc_list_bench [listed tags, default 1000]
#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RQ71_C.h"
#include "console_windows.h"
#include "reader/epc_page.h"
#include "widgets/controls.h"

namespace {

using rq71::console::ui::requireControl;

constexpr int kEpcBytes = 12;
constexpr int kRecord = kEpcBytes + 1;
// Records of one inventory reply: what fits the library's reply buffer.
constexpr int kPerReply = RQ71_REPLY_CAPACITY / kRecord;
constexpr int kSamples = 31;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Records of the tags first .. first + count - 1, as Inventory_G2 lists them.
std::vector<unsigned char> records(int first, int count) {
    std::vector<unsigned char> out;
    for (int n = first; n < first + count; ++n) {
        out.push_back(kEpcBytes);
        for (int i = 0; i < kEpcBytes - 2; ++i) out.push_back(static_cast<unsigned char>(0xE2 + i));
        out.push_back(static_cast<unsigned char>(n >> 8));
        out.push_back(static_cast<unsigned char>(n));
    }
    return out;
}

struct Figure {
    double update;
    double repaint;
};

// Median cost of one tick's merge, and of repainting the visible rows after it.
Figure measure(rq71::console::TfrmRQ71_Cdemomain* w, const std::vector<unsigned char>& tick, int cardNum) {
    std::vector<double> update;
    std::vector<double> repaint;
    for (int s = 0; s < kSamples; ++s) {
        const double t0 = threadCpuMs();
        w->findChild<rq71::console::EpcPage*>()->listInventoryRecords(tick.data(), static_cast<int>(tick.size()), cardNum);
        const double t1 = threadCpuMs();
        requireControl<QTreeWidget>(w, "ListView_EPC")->viewport()->repaint();
        const double t2 = threadCpuMs();
        QApplication::processEvents();
        update.push_back(t1 - t0);
        repaint.push_back(t2 - t1);
    }
    return {median(update), median(repaint)};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int listed = argc > 1 ? std::max(kPerReply, std::atoi(argv[1])) : 1000;

    auto windows = rq71::console::createConsoleWindows();
    auto* w = windows->main.get();
    w->show();
    w->PageControl1->setCurrentWidget(w->TabSheet_EPCC1G2);
    QApplication::processEvents();

    // The list as a running inventory leaves it: every tag listed once.
    const std::vector<unsigned char> all = records(0, listed);
    w->findChild<rq71::console::EpcPage*>()->listInventoryRecords(all.data(), static_cast<int>(all.size()), listed);
    QApplication::processEvents();
    if (requireControl<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount() != listed) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", requireControl<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount(), listed);
        return 1;
    }

    std::printf("EPC C1G2 inventory tick, list update with %d tags listed (%d-byte EPCs), "
                "thread CPU ms, median of %d:\n",
                listed, kEpcBytes, kSamples);
    // A full reply of tags already listed, spread over the whole list.
    const std::vector<unsigned char> full = records(listed - kPerReply, kPerReply);
    Figure f = measure(w, full, kPerReply);
    std::printf("  full reply, %3d records seen again : update %7.3f  repaint %7.3f\n", kPerReply, f.update,
                f.repaint);
    f = measure(w, all, listed);
    std::printf("  every listed tag seen again (%4d) : update %7.3f  repaint %7.3f\n", listed, f.update,
                f.repaint);
    const std::vector<unsigned char> one = records(listed / 2, 1);
    f = measure(w, one, 1);
    std::printf("  one record                         : update %7.3f  repaint %7.3f\n", f.update, f.repaint);

    // Rows added: a reply of new tags on top of the list.
    std::vector<double> added;
    for (int s = 0; s < 5; ++s) {
        const std::vector<unsigned char> fresh = records(listed + s * kPerReply, kPerReply);
        const double t0 = threadCpuMs();
        w->findChild<rq71::console::EpcPage*>()->listInventoryRecords(fresh.data(), static_cast<int>(fresh.size()), kPerReply);
        added.push_back(threadCpuMs() - t0);
        QApplication::processEvents();
    }
    std::printf("  full reply, %3d new tags (rows and six EPC list entries each): update %7.3f\n", kPerReply,
                median(added));

    // What a walk of the list per record would cost at this size.
    const QTreeWidget* list = requireControl<QTreeWidget>(w, "ListView_EPC");
    const int rows = list->topLevelItemCount();
    std::vector<double> walk;
    int found = 0;
    for (int s = 0; s < 5; ++s) {
        const double t0 = threadCpuMs();
        for (int r = 0; r < kPerReply; ++r) {
            const QString e = list->topLevelItem((r * 7919) % rows)->text(1);
            for (int i = rows - 1; i >= 0; --i)
                if (list->topLevelItem(i)->text(1) == e) {
                    ++found;
                    break;
                }
        }
        walk.push_back(threadCpuMs() - t0);
    }
    std::printf("  for comparison, a list walk per record, %3d records over %d rows: %7.3f (%d found)\n",
                kPerReply, rows, median(walk), found);
    return 0;
}
