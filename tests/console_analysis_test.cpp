// The frequency analysis page, offscreen, against the simulated reader over
// loopback TCP. The simulator's per-channel success rates decide what each
// channel's line must say.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "RQ71_C.h"
#include "reader/analysis_page.h"
#include "reader/text_helpers.h"
#include "testing/console_harness.h"

namespace rq71::console {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// kSetFhss 0x39 is the same command byte as the SetFhssMode frame. Band index 4 is the one whose
// channel 0 the header test shows at 865.10MHz.
constexpr std::uint8_t kInventory = 0x01, kSetFhss = 0x39;
constexpr int kEuBand = 4;

// Item texts are collected top to bottom, so comparisons also check line order.
QStringList lines(const QListWidget* list) {
    QStringList l;
    for (int i = 0; i < list->count(); ++i) l << list->item(i)->text();
    return l;
}

// Every expected line starts from this header, built from the band's channel frequency and the
// channel number.
QString header(int band, int channel) { return analysis::headerLine(channelMHz(band, channel), channel); }

// The header shows two decimals and pads the channel to two characters, e.g. "(0 )". Band 0 moves
// 0.4MHz per channel: channel 10 gives 902.60 + 4.00 = 906.60. The percentages are k/30 cut after
// two decimals: 2 gives 6.666… and becomes "6.66", while zero alone shows as "00.00".
TEST(AnalysisLines, HeaderCountAndPercentFormats) {
    struct Header {
        int band, channel;
        const char* text;
    };
    for (const Header h : {Header{0, 0, "902.60MHz(0 )"}, Header{0, 10, "906.60MHz(10)"},
                           Header{0, 62, "927.40MHz(62)"}, Header{1, 0, "920.13MHz(0 )"},
                           Header{1, 1, "920.38MHz(1 )"}, Header{1, 3, "920.88MHz(3 )"},
                           Header{2, 49, "927.25MHz(49)"}, Header{3, 31, "923.30MHz(31)"},
                           Header{4, 0, "865.10MHz(0 )"}, Header{4, 14, "867.90MHz(14)"}})
        EXPECT_EQ(header(h.band, h.channel), QString::fromLatin1(h.text));

    struct Percent {
        int k;
        const char* text;
    };
    // Cut, not rounded.
    for (const Percent p : {Percent{0, "00.00%"}, Percent{1, "3.33%"}, Percent{2, "6.66%"}, Percent{3, "10.00%"},
                            Percent{20, "66.66%"}, Percent{29, "96.66%"}, Percent{30, "100.00%"}})
        EXPECT_EQ(analysis::percentText(p.k), QString::fromLatin1(p.text)) << p.k;

    const QString h = QStringLiteral("902.60MHz(0 )");
    // A count line is the header, 12 spaces and the count padded to two characters over 30. A
    // final line adds 18 spaces and the percentage.
    EXPECT_EQ(analysis::countLine(h, 7), h + QString(12, u' ') + QStringLiteral("7 /30"));
    EXPECT_EQ(analysis::countLine(h, 30), h + QString(12, u' ') + QStringLiteral("30/30"));
    EXPECT_EQ(analysis::finalLine(h, 2), h + QString(12, u' ') + QStringLiteral("2 /30") + QString(18, u' ') +
                                             QStringLiteral("6.66%"));
}

class ConsoleAnalysis : public ConsoleTest {
protected:
    // A reader with two tags on loopback TCP, in the EU band (the reader's
    // setting, which the open's information read selects); the page shown.
    void SetUp() override {
        // The harness opens the reader over the network, which must select the band5 radio from
        // the reader's own band. The analysis page is then shown, with Button19 enabled for a run.
        ConsoleTest::SetUp();
        reader = std::make_unique<Reader>(Reader::Options{false, true, {}});
        tags.push_back(reader->sim().addTag(sim::G2Tag::make({0xE2, 0x00, 0x00, 0x01})));
        tags.push_back(reader->sim().addTag(sim::G2Tag::make({0xE2, 0x00, 0x00, 0x02})));
        click(control<QRadioButton>(w, "RD_Net"));
        openNetwork(w, reader->tcpPort());
        ASSERT_TRUE(w->link().LinkOpen);
        ASSERT_TRUE(control<QRadioButton>(w, "RadioButton_band5")->isChecked());
        idle(w);
        pickPage(w, control<QWidget>(w, "TabSheet1"));
        ASSERT_TRUE(control<QPushButton>(w, "Button19")->isEnabled());
    }

    // Inventories that find a tag among the first 30 on each channel of the
    // band, by the simulator's radio model.
    std::vector<int> expectedCounts(int band) {
        // The settings are copied out under withModel and a separate RadioModel is built from
        // them, so computing the expectation sends no requests and leaves the live simulator
        // untouched. The test relies on answers() giving the same verdict for the same state, tag
        // and attempt number as the simulator's own inventories.
        sim::RadioSettings settings;
        reader->sim().withModel([&settings](sim::ReaderModel& m) { settings = m.radio().settings(); });
        const sim::RadioModel radio(settings);
        std::vector<int> counts;
        for (int c = 0; c < channelsOf(band); ++c) {
            sim::ReaderState s;
            // Lowest and highest channel are both c, the pinned state the page sets for each
            // channel.
            s.setFrequency(band, c, c);
            int k = 0;
            for (std::uint32_t n = 0; n < 30; ++n) {
                bool any = false;
                // An attempt counts once if any tag answers, so two tags answering together still
                // add only 1.
                for (sim::TagId t : tags) any = any || radio.answers(s, t, n);
                if (any) ++k;
            }
            counts.push_back(k);
        }
        return counts;
    }
    static int channelsOf(int band) { return rq71::console::band(band).channels; }
    void setPercent(int band, int channel, int percent) {
        reader->sim().withModel(
            [=](sim::ReaderModel& m) { m.radio().settings().channelPercent[{band, channel}] = percent; });
    }
    // Inventories sent since the last frequency write.
    std::size_t inventoriesOnLastChannel() const {
        // Byte 2 of a request frame is its command. A frequency write resets the count, so the
        // result counts only the inventories sent after the last write. Frames under 3 bytes are
        // skipped.
        std::size_t n = 0;
        for (const sim::Frame& f : reader->sim().requests()) {
            if (f.size() < 3) continue;
            if (f[2] == cmd::kFrequency) n = 0;
            else if (f[2] == kInventory) ++n;
        }
        return n;
    }
    // Runs f, queued, the first time the list reads as `when` says.
    void whenList(std::function<bool()> when, std::function<void()> f) {
        // fired is shared so that both connections see one flag and f runs only once. Queuing f
        // makes it run from the event loop after the list update has finished, not inside the
        // model's signal.
        auto fired = std::make_shared<bool>(false);
        auto check = [this, when, f, fired] {
            if (*fired || !when()) return;
            *fired = true;
            QMetaObject::invokeMethod(w, f, Qt::QueuedConnection);
        };
        // Lines are both added and rewritten in place, so conditions on a line's text need
        // dataChanged as well as rowsInserted.
        QObject::connect(control<QListWidget>(w, "ListBox1")->model(), &QAbstractItemModel::rowsInserted, w, check);
        QObject::connect(control<QListWidget>(w, "ListBox1")->model(), &QAbstractItemModel::dataChanged, w, check);
    }
    // This is the idle state after a run: analysis enabled, stop disabled, and both hopping-mode
    // buttons enabled.
    void expectIdleButtons() {
        EXPECT_TRUE(control<QPushButton>(w, "Button19")->isEnabled());
        EXPECT_FALSE(control<QPushButton>(w, "Button20")->isEnabled());
        EXPECT_TRUE(control<QPushButton>(w, "Button21")->isEnabled());
        EXPECT_TRUE(control<QPushButton>(w, "Button23")->isEnabled());
    }

    std::unique_ptr<Reader> reader;
    std::vector<sim::TagId> tags;
};

TEST_F(ConsoleAnalysis, EuBandListsEveryChannelWithItsSuccessRate) {
    // One channel reads always, one never; the rest as the seed has them.
    setPercent(kEuBand, 0, 100);
    setPercent(kEuBand, 1, 0);
    const std::vector<int> counts = expectedCounts(kEuBand);
    ASSERT_EQ(counts.size(), 15u);
    // Events are handled while the run goes on.
    int linesWhenTimerRan = -1;
    // The single-shot timer runs only when events are processed. A count between 0 and 14
    // therefore shows that events were handled during the run, before the click returned.
    QTimer::singleShot(0, w, [this, &linesWhenTimerRan] { linesWhenTimerRan = control<QListWidget>(w, "ListBox1")->count(); });

    click(control<QPushButton>(w, "Button19"));

    QStringList expected;
    for (int c = 0; c < 15; ++c) expected << analysis::finalLine(header(kEuBand, c), counts[c]);
    EXPECT_EQ(lines(control<QListWidget>(w, "ListBox1")), expected);
    EXPECT_EQ(control<QListWidget>(w, "ListBox1")->item(0)->text(),
              QStringLiteral("865.10MHz(0 )            30/30                  100.00%"));
    EXPECT_EQ(control<QListWidget>(w, "ListBox1")->item(1)->text(),
              QStringLiteral("865.30MHz(1 )            0 /30                  00.00%"));
    EXPECT_TRUE(control<QListWidget>(w, "ListBox1")->item(14)->text().startsWith(QStringLiteral("867.90MHz(14)")));
    EXPECT_GE(std::set<int>(counts.begin() + 2, counts.end()).size(), 3u) << "rates should differ across the band";
    // The last line, channel 14, is left selected.
    EXPECT_EQ(control<QListWidget>(w, "ListBox1")->currentRow(), 14);
    EXPECT_GE(linesWhenTimerRan, 0);
    EXPECT_LT(linesWhenTimerRan, 15);
    expectIdleButtons();

    // Each channel pinned (lowest = highest) once, then 30 plain inventories.
    std::vector<Bytes> writes;
    // Each channel gets exactly one frequency write with its encoded max and min bytes. There are
    // 450 inventories, 30 for each of the 15 channels.
    for (int c = 0; c < 15; ++c) writes.push_back({encodeMaxByte(kEuBand, c), encodeMinByte(kEuBand, c)});
    EXPECT_EQ(reader->params(cmd::kFrequency), writes);
    const auto inventories = reader->requests(kInventory);
    EXPECT_EQ(inventories.size(), 450u);
    for (const sim::Frame& f : inventories) EXPECT_EQ(f[0], 4);
    // The reader stays on the last channel measured.
    EXPECT_EQ(reader->sim().state().dminfre, 0x0E);
    EXPECT_EQ(reader->sim().state().dmaxfre, 0x4E);
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(ConsoleAnalysis, FrequencyWriteIsTriedFourTimesAndTheChannelMeasuredAnyway) {
    // The first 5 frequency writes are refused. Channel 0 gives up after 4 attempts, and channel 1
    // succeeds on its second, so 4 + 2 + 13 = 19 writes in all.
    reader->answerWith(cmd::kFrequency, 0xFF, 5);
    click(control<QPushButton>(w, "Button19"));
    const auto writes = reader->params(cmd::kFrequency);
    ASSERT_EQ(writes.size(), 4u + 2 + 13);  // channel 0: 4 refused; 1: 1 refused + 1; then 1 each
    EXPECT_EQ(control<QListWidget>(w, "ListBox1")->count(), 15);
    // Not pinned, the reader hops over the band and reads every time.
    EXPECT_TRUE(control<QListWidget>(w, "ListBox1")->item(0)->text().endsWith(QStringLiteral("30/30                  100.00%")));
}

TEST_F(ConsoleAnalysis, StopWhileChannelFiveIsMeasured) {
    // With channel 5 at 100%, its line reaches "3 /30" right after the third inventory. The stop
    // click comes at that moment, so exactly 3 inventories follow the last frequency write, and
    // the line is never finished. StopAnalysis is cleared again by the end.
    setPercent(kEuBand, 5, 100);
    const QString third = analysis::countLine(header(kEuBand, 5), 3);
    whenList([this, third] { return control<QListWidget>(w, "ListBox1")->count() == 6 && control<QListWidget>(w, "ListBox1")->item(5)->text() == third; },
             [this] { click(control<QPushButton>(w, "Button20")); });
    click(control<QPushButton>(w, "Button19"));
    const QStringList l = lines(control<QListWidget>(w, "ListBox1"));
    ASSERT_EQ(l.size(), 6);
    for (int c = 0; c < 5; ++c) EXPECT_TRUE(l[c].endsWith(u'%')) << c;
    // Ended before the next inventory.
    EXPECT_EQ(l[5], third);
    EXPECT_EQ(inventoriesOnLastChannel(), 3u);
    EXPECT_FALSE(page<AnalysisPage>(w)->StopAnalysis);
    expectIdleButtons();
}

TEST_F(ConsoleAnalysis, PageChangeEndsTheRunAndComingBackStartsAFreshOne) {
    // At three lines, channel 2's line is still a bare header, because the header is added before
    // any inventory is sent. Leaving the page ends the run before that inventory.
    whenList([this] { return control<QListWidget>(w, "ListBox1")->count() == 3; }, [this] { pickPage(w, control<QWidget>(w, "TabSheet_CMD")); });
    click(control<QPushButton>(w, "Button19"));
    EXPECT_EQ(control<QTabWidget>(w, "PageControl1")->currentWidget(), control<QWidget>(w, "TabSheet_CMD"));
    EXPECT_EQ(lines(control<QListWidget>(w, "ListBox1")).size(), 3);
    EXPECT_EQ(control<QListWidget>(w, "ListBox1")->item(2)->text(), header(kEuBand, 2));
    EXPECT_EQ(inventoriesOnLastChannel(), 0u);
    EXPECT_FALSE(page<AnalysisPage>(w)->StopAnalysis);
    EXPECT_TRUE(control<QPushButton>(w, "Button19")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "Button20")->isEnabled());
    // Only the normal end gives these back; the idle rule does too.
    EXPECT_FALSE(control<QPushButton>(w, "Button21")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "Button23")->isEnabled());
    idle(w);
    EXPECT_TRUE(control<QPushButton>(w, "Button21")->isEnabled());

    pickPage(w, control<QWidget>(w, "TabSheet1"));
    // A full 15-line result shows that a new run clears the list first and does not append to the
    // 3 old lines.
    click(control<QPushButton>(w, "Button19"));
    const QStringList l = lines(control<QListWidget>(w, "ListBox1"));
    ASSERT_EQ(l.size(), 15);
    EXPECT_TRUE(l[0].startsWith(header(kEuBand, 0)));
    for (const QString& line : l) EXPECT_TRUE(line.endsWith(u'%')) << line.toStdString();
    expectIdleButtons();
}

// Both clicks are queued into one call while the run is busy, and the outcome must be a complete
// fresh run with the stop flag cleared.
TEST_F(ConsoleAnalysis, StopAndAnalyseHandledTogetherStartAFreshRun) {
    // Both clicks wait while the window is busy; the stop enables "分析"
    // before its click is handled.
    whenList([this] { return control<QListWidget>(w, "ListBox1")->count() == 4; },
             [this] {
                 click(control<QPushButton>(w, "Button20"));
                 click(control<QPushButton>(w, "Button19"));
             });
    click(control<QPushButton>(w, "Button19"));
    const QStringList l = lines(control<QListWidget>(w, "ListBox1"));
    ASSERT_EQ(l.size(), 15);
    for (int c = 0; c < 15; ++c) {
        EXPECT_TRUE(l[c].startsWith(header(kEuBand, c))) << c;
        EXPECT_TRUE(l[c].endsWith(u'%')) << c;
    }
    expectIdleButtons();
    EXPECT_FALSE(page<AnalysisPage>(w)->StopAnalysis);
}

TEST_F(ConsoleAnalysis, ClearDuringTheRunLeavesTheLaterChannels) {
    // Button18 clears the list at 5 lines, removing channel 4's header too. Only lines for
    // channels 5 to 14 follow, each finished; a second clear empties the list.
    whenList([this] { return control<QListWidget>(w, "ListBox1")->count() == 5; }, [this] { click(control<QPushButton>(w, "Button18")); });
    click(control<QPushButton>(w, "Button19"));
    const QStringList l = lines(control<QListWidget>(w, "ListBox1"));
    // Channel 4's line went with the clear and gets no updates.
    ASSERT_EQ(l.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(l[i].startsWith(header(kEuBand, i + 5))) << i;
        EXPECT_TRUE(l[i].endsWith(u'%')) << i;
    }
    click(control<QPushButton>(w, "Button18"));
    EXPECT_EQ(control<QListWidget>(w, "ListBox1")->count(), 0);
}

TEST_F(ConsoleAnalysis, CloseDuringTheRunEndsItAndClosesTheWindow) {
    // Closing at two lines hides the window and sets CloseRequested. The list keeps both lines,
    // and no inventory follows the last frequency write.
    whenList([this] { return control<QListWidget>(w, "ListBox1")->count() == 2; }, [this] { w->close(); });
    click(control<QPushButton>(w, "Button19"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->CloseRequested);
    EXPECT_EQ(control<QListWidget>(w, "ListBox1")->count(), 2);
    EXPECT_EQ(inventoriesOnLastChannel(), 0u);
}

TEST_F(ConsoleAnalysis, HoppingModeSetAndGet) {
    ASSERT_TRUE(control<QPushButton>(w, "Button21")->isEnabled());
    control<QComboBox>(w, "ComboBox8")->setCurrentIndex(1);
    click(control<QPushButton>(w, "Button21"));
    // Index 1 is sent as parameter byte 1 and the simulator's mode becomes 1. mid(8) skips the
    // panel line's leading 8 characters.
    EXPECT_EQ(reader->params(kSetFhss).back(), Bytes{1});
    EXPECT_EQ(reader->sim().state().fhssMode, 1);
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “设置跳频模式” : 执行成功"));

    struct Case {
        std::uint8_t reported;
        int index;
    };
    // A reported mode of 2 has no combo entry, so the index becomes -1 and the text empty.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, -1}}) {
        SCOPED_TRACE(c.reported);
        reader->sim().withModel([&c](sim::ReaderModel& m) { m.state().fhssMode = c.reported; });
        click(control<QPushButton>(w, "Button23"));
        EXPECT_EQ(control<QComboBox>(w, "ComboBox8")->currentIndex(), c.index);
        EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “获取跳频模式” : 执行成功"));
    }
    EXPECT_EQ(control<QComboBox>(w, "ComboBox8")->currentText(), QString());
    control<QComboBox>(w, "ComboBox8")->setCurrentIndex(1);
    // When the reader is silent, the combo keeps its index 1 and the panel shows the error code
    // returned, 0x30.
    reader->sim().setFaults(silence());
    click(control<QPushButton>(w, "Button23"));
    EXPECT_EQ(control<QComboBox>(w, "ComboBox8")->currentIndex(), 1);
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “获取跳频模式” 指令返回=0x30(通讯错误)"));
}

}  // namespace
}  // namespace rq71::console
