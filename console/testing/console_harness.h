// Test support for the console: message boxes that tests answer, operator
// actions on the real window, and the simulated reader around it.
#pragma once

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_windows.h"
#include "platform/message_boxes.h"
#include "widgets/controls.h"
#include "widgets/widgets.h"
#include "sim_reader.h"

namespace rq71::console::testing {

struct Box {
    platform::BoxIcon icon;
    QString title;
    QString text;
    platform::BoxButtons buttons;
};

class RecordingBoxes : public platform::MessageBoxes {
public:
    bool show(QWidget* parent, platform::BoxIcon icon, const QString& title, const QString& text,
              platform::BoxButtons buttons) override;
    void clear();
    QStringList texts() const;

    std::vector<Box> boxes;
    // Answers to OK/Cancel questions, in order; OK when none is left.
    std::deque<bool> answers;
    // Runs while a box is "up", before it is answered.
    std::function<void(const Box&)> whileShown;
};

// Installed by the test main for every console test.
RecordingBoxes& boxes();

// Operator actions.
void click(QAbstractButton* button);
void typeKeys(QWidget* widget, const QString& keys);
// Empties an edit with Backspace and types text into it.
void retype(QLineEdit* edit, const QString& text);
// Ways to paste the clipboard into an edit.
enum class PasteKey { CtrlV, ShiftInsert };
// Puts text on the clipboard, selects all of the edit (Ctrl+A) and pastes
// it over with the key.
void paste(QLineEdit* edit, const QString& text, PasteKey key = PasteKey::CtrlV);
// Opens the drop-down and clicks the entry.
void pick(QComboBox* list, int index);
// Clicks the page's tab in the window's tab bar.
void pickPage(QWidget* window, QWidget* page);
void pickPage(QWidget* window, const char* pageName);
// Lets the event loop run until it is about to wait, so the idle rules ran.
void idle(TfrmRQ71_Cdemomain* window);

// The window's controls by objectName; throws when there is none of that
// name and type, so a renamed control fails the test that uses it.
template <typename T>
T* control(const QObject* window, const char* name) {
    return ui::requireControl<T>(window, name);
}
// The window's page of that class.
template <typename P>
P* page(const QObject* window) {
    P* p = window->findChild<P*>();
    if (p == nullptr) throw std::invalid_argument("no such page");
    return p;
}
// Fires the window's timer of that name once, as its interval running out
// would, whether it runs or not.
void fireTimer(const QObject* window, const char* name);

// The simulated reader with a pty and/or a loopback TCP port. Commands the
// simulator does not model yet get plain handlers that store the values.
class Reader {
public:
    struct Options {
        bool pty = true;
        bool tcp = false;
        sim::ReaderState state{};
    };
    explicit Reader(const Options& options);
    Reader() : Reader(Options{}) {}
    ~Reader();

    sim::SimReader& sim() { return *sim_; }
    const std::string& ptyPath() const { return pty_; }
    int tcpPort() const { return tcp_; }
    // Requests of one command code, as received.
    std::vector<sim::Frame> requests(std::uint8_t cmd) const;
    // Parameter bytes (after Cmd, before the CRC) of each such request.
    std::vector<std::vector<std::uint8_t>> params(std::uint8_t cmd) const;
    // The next count replies to cmd carry this status.
    void answerWith(std::uint8_t cmd, std::uint8_t status, int count = 1);

private:
    std::unique_ptr<sim::SimReader> sim_;
    std::string pty_;
    int tcp_ = 0;
};

// Command codes of the settings commands.
namespace cmd {
constexpr std::uint8_t kInformation = 0x21;
constexpr std::uint8_t kFrequency = 0x22;
constexpr std::uint8_t kAddress = 0x24;
constexpr std::uint8_t kScanTime = 0x25;
constexpr std::uint8_t kBaud = 0x28;
constexpr std::uint8_t kPower = 0x2F;
constexpr std::uint8_t kRelay = 0x3C;
}  // namespace cmd

// A fresh set of console windows per test, the main window shown; links
// the test opened are closed in the library afterwards.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The window's control by objectName; fails the test when missing.
    template <typename T>
    T* find(const char* name) {
        T* c = control<T>(w, name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    std::unique_ptr<ConsoleWindows> windows;
    TfrmRQ71_Cdemomain* w = nullptr;
};

// A loopback TCP port with nothing listening on it.
int unusedLoopbackPort();

// Faults that keep the reader silent.
inline sim::Faults silence() {
    sim::Faults f;
    f.silent = true;
    return f;
}

// Points RQ71_C_COM<n> at a device path.
void mapCom(int n, const std::string& device);

// Opens the network link from the panel: loopback address, the given port.
void openNetwork(QWidget* w, int port, const QString& address = QStringLiteral("FF"));

// The two kinds of link an operator opens from the panel.
enum class Link { Pty, Tcp };
const char* linkName(Link link);
inline void PrintTo(Link link, std::ostream* os) { *os << linkName(link); }
// The COM port a pty link is opened on.
constexpr int kLinkCom = 3;
// Opens the link to the reader as an operator does: a pty through COM
// kLinkCom and "打开端口", or TCP through "网口" and "打开".
void openLink(QWidget* w, const Reader& reader, Link link);

// What a person needs to read the page: every shown label, button, option
// and list shows its whole text, and every shown edit its whole text or,
// for an edit of at most 16 characters, its longest entry.
void expectReadable(QWidget* page);
// Lines a plain-text memo shows at once.
int visibleLines(const QPlainTextEdit* memo);
// Whole columns inside the list's viewport, each as wide as its header and
// its widest cell.
void expectColumnsWhole(const QTreeWidget* list);

}  // namespace rq71::console::testing

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u'|').toStdString() << ']'; }
