// What the page tests share: the window on a link to the simulated reader,
// opened on one page, and the texts and lists they read.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "testing/console_harness.h"

namespace rq71::console::pagetest {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Keeps the page's timers from firing, so each tick is one the test runs.
constexpr int kFrozen = 3600 * 1000;

inline QString hexOf(const Bytes& b) {
    QString s;
    for (const std::uint8_t x : b) s += QStringLiteral("%1").arg(x, 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline QStringList items(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// Rows of a tag list, their cells joined by "|".
inline QStringList rows(const QTreeWidget* list) {
    QStringList l;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) cells << item->text(c);
        l << cells.join(u'|');
    }
    return l;
}

// Panel 0 without its leading "hh:mm:ss".
inline QString line(TfrmRQ71_Cdemomain* w) {
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d"));
    const QString text = w->panelText(0);
    if (!time.match(text).hasMatch()) return QStringLiteral("<no time> ") + text;
    return text.mid(8);
}

// An inventory page's interval list: 50 ms until chosen, then the choice but
// never under 100 ms; a typed entry counts, a text naming none gives 100 ms.
inline void expectIntervalChoice(QComboBox* list, const QTimer* timer) {
    struct Case {
        int index;
        int interval;
    };
    for (const Case c : {Case{0, 100}, Case{2, 100}, Case{5, 100}, Case{6, 100}, Case{7, 110}, Case{26, 300}}) {
        SCOPED_TRACE(c.index);
        pick(list, c.index);
        EXPECT_EQ(timer->interval(), c.interval);
    }
    QLineEdit* typed = list->lineEdit();
    retype(typed, QStringLiteral("250ms"));
    EXPECT_EQ(timer->interval(), 250);
    retype(typed, QStringLiteral("255ms"));
    EXPECT_EQ(timer->interval(), 100);
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(list->count(), 27);
}

// The window with its link open to a simulated reader (version 3.01 power
// range), over a pty (COM kLinkCom) or loopback TCP as an operator opens it,
// showing `page`, the requests so far forgotten.
class ConsolePageTest : public ConsoleTest {
protected:
    static sim::ReaderState readerState() {
        sim::ReaderState state;
        state.powerDbm = 18;    // within what a version 3.01 reader offers
        state.bitRateCode = 6;  // the rate a single-port open tries first
        return state;
    }
    void openOn(QWidget* page, Link link = Link::Tcp, const sim::ReaderState& state = readerState()) {
        reader = std::make_unique<Reader>(Reader::Options{link == Link::Pty, link == Link::Tcp, state});
        openLink(w, *reader, link);
        ASSERT_TRUE(w->link().LinkOpen);
        ASSERT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
        pickPage(w, page);
        idle(w);
        reader->sim().clearRequests();
    }

    std::unique_ptr<Reader> reader;
};

}  // namespace rq71::console::pagetest
