// The frequency analysis page, and the lines of its list.
#pragma once

#include <QString>

#include "reader/reader_page.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace rq71::console::analysis {

// Inventories per channel.
constexpr int kInventories = 30;

// "902.60MHz(0 )": two decimals rounded half up, the channel in two places.
QString headerLine(double mhz, int channel);
// Header, 12 blanks, the count in two places, "/30".
QString countLine(const QString& header, int successes);
// Count line, 18 blanks, the percentage.
QString finalLine(const QString& header, int successes);
// successes x 100 / 30 cut to two decimals: "00.00%", "3.33%", "100.00%".
QString percentText(int successes);

}  // namespace rq71::console::analysis

namespace rq71::console {

class AnalysisPage : public ReaderPage {
    Q_OBJECT
public:
    AnalysisPage(PageHost& host, QWidget* parent);

    void shown() override;
    void left() override;
    void followLink(bool linkOpen) override;

    // Set to end the run at its next check: by the stop button, a page
    // change, the window's close.
    bool StopAnalysis = false;

private slots:
    void Button19Click();
    void Button20Click();
    void Button18Click();
    void Button21Click();
    void Button23Click();

private:
    void build();
    void connectAnalysisPage();
    // The headings over the list, each over its column.
    QWidget* buildAnalysisHeadings(QWidget* page);
    // The buttons while a run goes on (only "停止") and after it.
    void showRunning(bool running);
    // Replaces the list line that reads `from`, if it is still there.
    void replaceAnalysisLine(const QString& from, const QString& to);
    // Each analysis gets a number; a run ends when a newer one has started.
    unsigned analysisRun_ = 0;
    int analysisDepth_ = 0;

    QListWidget* ListBox1 = nullptr;
    QPushButton* Button18 = nullptr;
    QPushButton* Button19 = nullptr;
    QPushButton* Button20 = nullptr;
    QPushButton* Button21 = nullptr;
    QPushButton* Button23 = nullptr;
    QComboBox* ComboBox8 = nullptr;
};

}  // namespace rq71::console
