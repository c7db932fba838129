// What the EPC C1G2 page tests share: the window on a loopback TCP link to
// the simulated reader with C1G2 tags, ticks the test runs itself, and the
// texts the page shows.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RQ71_C.h"
#include "testing/console_harness.h"

namespace rq71::console::epctest {

using namespace testing;
using platform::BoxButtons;
using platform::BoxIcon;
using Bytes = std::vector<std::uint8_t>;

namespace code {
constexpr std::uint8_t kInventory = 0x01, kRead = 0x02, kWrite = 0x03, kWriteEpc = 0x04, kKill = 0x05,
                       kProtect = 0x06, kErase = 0x07, kReadProtect = 0x08, kMultiReadProtect = 0x09,
                       kRemoveReadProtect = 0x0A, kCheckReadProtect = 0x0B, kSetEas = 0x0C, kCheckEas = 0x0D,
                       kLockBlock = 0x0E, kWriteBlock = 0x10;
// Every tag command of the page.
constexpr std::uint8_t kTagCommands[] = {kRead,        kWrite,           kWriteEpc,         kKill,
                                         kProtect,     kErase,           kReadProtect,      kMultiReadProtect,
                                         kRemoveReadProtect, kCheckReadProtect, kSetEas, kCheckEas,
                                         kLockBlock,   kWriteBlock};
}  // namespace code

// Keeps the page's timers from firing, so each tick is one the test runs.
constexpr int kFrozen = 3600 * 1000;

// Twelve-byte EPCs.
const Bytes kA{0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x01};
const Bytes kB{0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x02};
const Bytes kPassword{0x11, 0x22, 0x33, 0x44};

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

// Rows of the tag list: caption, EPC, length, count.
inline QStringList rows(const QTreeWidget* list) {
    QStringList l;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        l << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2) + u'|' + item->text(3);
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

class ConsoleEpc : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        sim::ReaderState state;
        state.powerDbm = 18;  // within what a version 3.01 reader offers
        reader = std::make_unique<Reader>(Reader::Options{false, true, state});
        click(find<QRadioButton>("RD_Net"));
        openNetwork(w, reader->tcpPort());
        ASSERT_TRUE(w->LinkOpen);
        ASSERT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
        pickPage(w, w->TabSheet_EPCC1G2);
        idle(w);
        reader->sim().clearRequests();
        for (QTimer* t : {w->Timer_Test_, w->Timer_G2_Read, w->Timer_G2_Alarm}) t->setInterval(kFrozen);
    }

    sim::TagId addTag(const Bytes& epc, const std::function<void(sim::G2Tag&)>& shape = {}) {
        sim::G2Tag t = sim::G2Tag::make(epc);
        if (shape) shape(t);
        return reader->sim().addTag(t);
    }
    sim::G2Tag tagNow(sim::TagId id) const { return *reader->sim().tags().g2(id); }
    void editTag(sim::TagId id, const std::function<void(sim::G2Tag&)>& change) {
        reader->sim().withModel([&](sim::ReaderModel& m) { change(*m.tags().g2(id)); });
    }
    // Starts the inventory, runs ticks as the timer would, stops it.
    void inventory(int ticks = 1) {
        click(w->SpeedButton_Query);
        ASSERT_TRUE(w->Timer_Test_->isActive());
        for (int i = 0; i < ticks; ++i) w->Timer_Test_Timer();
        click(w->SpeedButton_Query);
        idle(w);
    }
    // Starts the repeated read, runs ticks, stops it.
    void readTicks(int ticks = 1) {
        click(w->SpeedButton_Read_G2);
        ASSERT_TRUE(w->Timer_G2_Read->isActive());
        for (int i = 0; i < ticks; ++i) w->Timer_G2_ReadTimer();
        click(w->SpeedButton_Read_G2);
        idle(w);
    }
    // The only box shown since the last clear, as an information box.
    void expectNotice(const QString& text) {
        ASSERT_EQ(boxes().boxes.size(), 1u) << boxes().texts().join(u'|').toStdString();
        EXPECT_EQ(boxes().boxes[0].text, text);
        EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
        EXPECT_EQ(boxes().boxes[0].icon, BoxIcon::Information);
        EXPECT_EQ(boxes().boxes[0].buttons, BoxButtons::Ok);
    }
    // Requests of the page's tag commands since the last clear.
    std::size_t tagCommandsSent() const {
        std::size_t n = 0;
        for (const std::uint8_t c : code::kTagCommands) n += reader->requests(c).size();
        return n;
    }

    std::unique_ptr<Reader> reader;
};

}  // namespace rq71::console::epctest
