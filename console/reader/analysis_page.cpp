// The frequency analysis page: 30 inventories on each channel of the band
// chosen on the first page, listed as counts and percentages, and the
// reader's frequency-hopping mode.
#include "reader/analysis_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStyle>

#include <cmath>
#include <vector>

#include "RQ71_C.h"
#include "platform/events.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"

namespace rq71::console {

namespace analysis {

QString headerLine(double mhz, int channel) {
    const auto hundredths = static_cast<long long>(std::floor(mhz * 100.0 + 0.5));
    return QStringLiteral("%1.%2MHz(%3)")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'))
        .arg(QString::number(channel).leftJustified(2));
}

QString countLine(const QString& header, int successes) {
    return header + QString(12, u' ') + QString::number(successes).leftJustified(2) + QStringLiteral("/30");
}

QString finalLine(const QString& header, int successes) {
    return countLine(header, successes) + QString(18, u' ') + percentText(successes);
}

QString percentText(int successes) {
    if (successes <= 0) return QStringLiteral("00.00%");
    if (successes >= kInventories) return QStringLiteral("100.00%");
    // In hundredths of a percent, cut.
    const int h = successes * 10000 / kInventories;
    return QStringLiteral("%1.%2%").arg(h / 100).arg(h % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace analysis

using namespace ui;

namespace {

// Inventory results that carry tags.
bool foundTags(int result) { return result >= 1 && result <= 4; }

constexpr int kFrequencyWrites = 4;

// Counts the runs on the stack for the lifetime of a scope.
class Depth {
public:
    explicit Depth(int& depth) : depth_(depth) { ++depth_; }
    ~Depth() { --depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

private:
    int& depth_;
};

}  // namespace

AnalysisPage::AnalysisPage(PageHost& host, QWidget* parent) : ReaderPage("TabSheet1", host, parent) {
    build();
    connectAnalysisPage();
    ComboBox8->setCurrentIndex(0);
}

void AnalysisPage::shown() { StopAnalysis = false; }

void AnalysisPage::left() {
    StopAnalysis = true;
    Button19->setEnabled(link_.LinkOpen);
    Button20->setEnabled(false);
}

void AnalysisPage::followLink(bool linkOpen) {
    enableAll({Button19, Button21, Button23}, linkOpen);
}

void AnalysisPage::build() {
    QWidget* page = this;
    auto* l = gridIn(page, {{4, 2, 4, 2}, 4, 1});
    ListBox1 = named(new QListWidget(page), "ListBox1");
    ListBox1->setFont(dataFont());
    // One height for all lines: the list relays out cheaply on each change.
    ListBox1->setUniformItemSizes(true);
    l->addWidget(buildAnalysisHeadings(page), 0, 0, 1, 3);
    l->addWidget(ListBox1, 1, 0, 1, 3);
    auto* side = new QWidget(page);
    auto* s = new QGridLayout(side);
    s->setContentsMargins(4, 2, 4, 2);
    s->setSpacing(2);
    Button19 = button(side, "Button19", QStringLiteral("分析"));
    Button20 = button(side, "Button20", QStringLiteral("停止"));
    Button20->setEnabled(false);
    Button18 = button(side, "Button18", QStringLiteral("清屏"));
    ComboBox8 = list(side, "ComboBox8");
    ComboBox8->addItems({QStringLiteral("随机跳频"), QStringLiteral("自适应跳频")});
    Button21 = button(side, "Button21", QStringLiteral("设置"));
    Button23 = button(side, "Button23", QStringLiteral("获取"));
    Button21->setEnabled(false);
    Button23->setEnabled(false);
    s->addWidget(Button19, 0, 0, 1, 2);
    s->addWidget(Button20, 1, 0, 1, 2);
    s->addWidget(Button18, 2, 0, 1, 2);
    s->addWidget(label(side, QStringLiteral("跳频模式：")), 3, 0);
    s->addWidget(ComboBox8, 3, 1);
    s->addWidget(Button21, 4, 0);
    s->addWidget(Button23, 4, 1);
    s->setRowStretch(5, 1);
    l->addWidget(side, 1, 3);
    l->setColumnStretch(0, 1);
    l->setColumnStretch(1, 1);
    l->setColumnStretch(2, 1);
    sizeControls(page);
}

QWidget* AnalysisPage::buildAnalysisHeadings(QWidget* page) {
    // Each heading starts where its column starts in the list's lines: the
    // frame, the margin the list keeps before an item's text, then the
    // characters of the columns before it.
    const QString line = analysis::finalLine(analysis::headerLine(channelMHz(0, 0), 0), analysis::kInventories);
    const int countAt = static_cast<int>(line.indexOf(QStringLiteral("30/30")));
    const int percentAt = static_cast<int>(line.indexOf(QStringLiteral("100.00%")));
    const QFontMetrics fm(ListBox1->font());
    const int textMargin = ListBox1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListBox1) + 1;
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(ListBox1->frameWidth() + textMargin, 0, 0, 0);
    h->setSpacing(0);
    auto* frequency = label(row, QStringLiteral("频点"), "Label48");
    auto* count = label(row, QStringLiteral("读取成功次数"), "Label49");
    auto* percent = label(row, QStringLiteral("成功次数百分比"), "Label50");
    frequency->setFixedWidth(fm.horizontalAdvance(line.left(countAt)));
    count->setFixedWidth(fm.horizontalAdvance(line.mid(countAt, percentAt - countAt)));
    h->addWidget(frequency);
    h->addWidget(count);
    h->addWidget(percent, 1);
    return row;
}

void AnalysisPage::connectAnalysisPage() {
    connect(Button19, &QPushButton::clicked, this, &AnalysisPage::Button19Click);
    connect(Button20, &QPushButton::clicked, this, &AnalysisPage::Button20Click);
    connect(Button18, &QPushButton::clicked, this, &AnalysisPage::Button18Click);
    connect(Button21, &QPushButton::clicked, this, &AnalysisPage::Button21Click);
    connect(Button23, &QPushButton::clicked, this, &AnalysisPage::Button23Click);
}

void AnalysisPage::replaceAnalysisLine(const QString& from, const QString& to) {
    const QList<QListWidgetItem*> found = ListBox1->findItems(from, Qt::MatchExactly);
    if (!found.isEmpty()) found.first()->setText(to);
}

void AnalysisPage::Button19Click() {
    // The window handles its events while a run goes on, so "停止" and then
    // "分析" can both land before the run looks at its flag. The new run
    // takes over; the stop was meant for the older one, which ends at its
    // next check.
    if (analysisDepth_ > 0 && !closeRequested()) StopAnalysis = false;
    const unsigned run = ++analysisRun_;
    const Depth depth(analysisDepth_);

    const int bandCode = host_.chosenBand();
    const int channels = band(bandCode).channels;
    showRunning(true);
    ListBox1->clear();

    std::vector<unsigned char> records(RQ71_REPLY_CAPACITY);
    // Lets the window work, then tells whether the run must end here.
    auto ended = [this, run] {
        platform::processPendingEvents();
        if (run != analysisRun_) return true;
        if (!StopAnalysis) return false;
        StopAnalysis = false;
        if (closeRequested()) window()->close();
        return true;
    };

    for (int c = 0; c < channels; ++c) {
        if (ended()) return;
        unsigned char minByte = encodeMinByte(bandCode, c);
        unsigned char maxByte = encodeMaxByte(bandCode, c);
        const QString header = analysis::headerLine(channelMHz(bandCode, c), c);
        ListBox1->addItem(header);
        // A channel whose write still fails is measured anyway.
        for (int i = 0; i < kFrequencyWrites; ++i) {
            link_.LastReturnCode = Writedfre(&link_.ComAdr, &maxByte, &minByte, link_.CurrentPortHandle);
            if (link_.LastReturnCode == 0) break;
        }
        int k = 0;
        for (int i = 0; i < analysis::kInventories; ++i) {
            if (ended()) return;
            int totalLength = 0;
            int tagCount = 0;
            link_.LastReturnCode = Inventory_G2(&link_.ComAdr, 0, 0, 0, records.data(), &totalLength, &tagCount, link_.CurrentPortHandle);
            if (foundTags(link_.LastReturnCode)) {
                ++k;
                replaceAnalysisLine(k == 1 ? header : analysis::countLine(header, k - 1),
                                    analysis::countLine(header, k));
            }
        }
        if (k == 0) replaceAnalysisLine(header, analysis::finalLine(header, 0));
        replaceAnalysisLine(analysis::countLine(header, k), analysis::finalLine(header, k));
        ListBox1->setCurrentRow(ListBox1->count() - 1);
    }
    showRunning(false);
}

void AnalysisPage::showRunning(bool running) {
    enableAll({Button19, Button21, Button23}, !running);
    Button20->setEnabled(running);
}

void AnalysisPage::Button20Click() {
    StopAnalysis = true;
    showRunning(false);
}

void AnalysisPage::Button18Click() { ListBox1->clear(); }

void AnalysisPage::Button21Click() {
    link_.LastReturnCode = SetFhssMode(&link_.ComAdr, ComboBox8->currentIndex(), link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("设置跳频模式"), link_.LastReturnCode, -1);
}

void AnalysisPage::Button23Click() {
    unsigned char mode = 0;
    link_.LastReturnCode = GetFhssMode(&link_.ComAdr, &mode, link_.CurrentPortHandle);
    if (link_.LastReturnCode == 0) ComboBox8->setCurrentIndex(mode);
    AddCmdLog(QStringLiteral("获取跳频模式"), link_.LastReturnCode, -1);
}

}  // namespace rq71::console
