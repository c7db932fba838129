// What the EPC C1G2 page tests share: the window on the page, C1G2 tags in
// the simulated reader's field, and ticks the test runs itself.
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
#include "support/console_page_fixture.h"

namespace rq71::console::epctest {

using namespace testing;
using namespace pagetest;
using platform::BoxButtons;
using platform::BoxIcon;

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

// Twelve-byte EPCs.
const Bytes kA{0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x01};
const Bytes kB{0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x02};
const Bytes kPassword{0x11, 0x22, 0x33, 0x44};

class ConsoleEpc : public pagetest::ConsolePageTest {
protected:
    void SetUp() override {
        ConsolePageTest::SetUp();
        openOn(control<QWidget>(w, "TabSheet_EPCC1G2"));
        if (HasFatalFailure()) return;
        for (QTimer* t : {control<QTimer>(w, "Timer_Test_"), control<QTimer>(w, "Timer_G2_Read"), control<QTimer>(w, "Timer_G2_Alarm")}) t->setInterval(kFrozen);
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
        click(control<QToolButton>(w, "SpeedButton_Query"));
        ASSERT_TRUE(control<QTimer>(w, "Timer_Test_")->isActive());
        for (int i = 0; i < ticks; ++i) fireTimer(w, "Timer_Test_");
        click(control<QToolButton>(w, "SpeedButton_Query"));
        idle(w);
    }
    // Starts the repeated read, runs ticks, stops it.
    void readTicks(int ticks = 1) {
        click(control<QToolButton>(w, "SpeedButton_Read_G2"));
        ASSERT_TRUE(control<QTimer>(w, "Timer_G2_Read")->isActive());
        for (int i = 0; i < ticks; ++i) fireTimer(w, "Timer_G2_Read");
        click(control<QToolButton>(w, "SpeedButton_Read_G2"));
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
};

}  // namespace rq71::console::epctest
