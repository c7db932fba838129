/*
 * Drives the real console window as an operator would, and surrounds it with a simulated reader.
 * Message boxes go to a recorder that logs each box and answers OK/Cancel questions from a queue.
 * Widget helpers click, type, paste and pick through QTest, so the window's own handlers and
 * signals run as for a person. Reader starts the simulator with a pty and optionally a loopback
 * TCP port, fills in plain handlers for settings commands, and can make the next replies to a
 * command carry a chosen status. Layout checks measure each shown text against the room its widget
 * gives, and ConsoleTest builds fresh windows per test and closes the library's ports afterwards.
 */
#include "testing/console_harness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "RQ71_C.h"
#include "platform/events.h"

namespace rq71::console::testing {

// The hook sees the stored copy before any answer is taken. An OK-only box never consumes a queued
// answer, so only questions use up the queue, and an empty queue answers true.
bool RecordingBoxes::show(QWidget*, platform::BoxIcon icon, const QString& title, const QString& text,
                          platform::BoxButtons buttons) {
    boxes.push_back(Box{icon, title, text, buttons});
    if (whileShown) whileShown(boxes.back());
    if (buttons == platform::BoxButtons::Ok || answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

// The hook is cleared too, so a hook set in one test cannot fire in the next.
void RecordingBoxes::clear() {
    boxes.clear();
    answers.clear();
    whileShown = nullptr;
}

QStringList RecordingBoxes::texts() const {
    QStringList t;
    for (const Box& b : boxes) t << b.text;
    return t;
}

RecordingBoxes& boxes() {
    static RecordingBoxes b;
    return b;
}

// For example, on a 200 px wide option with a short caption, a click at x=100 could land past the
// caption and select nothing.
void click(QAbstractButton* button) {
    if (button == nullptr) throw std::invalid_argument("no such button");
    // Options take clicks on their mark and caption only, at the left.
    const bool option = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    const QPoint at = option ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

void typeKeys(QWidget* widget, const QString& keys) { QTest::keyClicks(widget, keys); }

// End puts the cursor after the text, so each Backspace removes one character. If a Backspace
// leaves the length unchanged the loop would never end, so it throws instead. The new text is then
// typed key by key, so validators and edit signals run as for a user.
void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    while (!edit->text().isEmpty()) {
        const auto before = edit->text().size();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (edit->text().size() == before) throw std::runtime_error("edit does not take Backspace");
    }
    QTest::keyClicks(edit, text);
}

// QComboBox::activated fires only for a user's choice, not for setCurrentIndex, so the spy proves
// the pick went through the popup. The function throws unless exactly one activation with this
// index arrived.
void pick(QComboBox* list, int index) {
    if (list == nullptr) throw std::invalid_argument("no such list");
    QSignalSpy activated(list, &QComboBox::activated);
    list->showPopup();
    QAbstractItemView* view = list->view();
    QCoreApplication::processEvents();
    // The highlight follows the mouse onto the entry; Return takes it.
    const QModelIndex item = list->model()->index(index, list->modelColumn(), list->rootModelIndex());
    view->scrollTo(item);
    view->setCurrentIndex(item);
    QTest::keyClick(view, Qt::Key_Return);
    // If Return left the popup open, it is closed here so the next action is not swallowed by it.
    if (view->isVisible()) list->hidePopup();
    // What follows the pick runs once the list has closed.
    QCoreApplication::processEvents();
    if (activated.size() != 1 || activated.at(0).at(0).toInt() != index)
        throw std::runtime_error("entry " + std::to_string(index) + " of " + list->objectName().toStdString() +
                                 " was not picked");
}

// Ctrl+A first makes the paste replace the whole text rather than insert at the cursor.
void paste(QLineEdit* edit, const QString& text, PasteKey key) {
    if (edit == nullptr) throw std::invalid_argument("no such edit");
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (key == PasteKey::CtrlV)
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    else
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
}

// Clicks the centre of the page's tab rect, so the tab widget switches pages through its own
// signals.
void pickPage(QWidget* window, QWidget* page) {
    auto* pages = control<QTabWidget>(window, "PageControl1");
    if (pages == nullptr || page == nullptr) throw std::invalid_argument("no such page");
    QTabBar* bar = pages->tabBar();
    const int index = pages->indexOf(page);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

void pickPage(QWidget* window, const char* pageName) { pickPage(window, control<QWidget>(window, pageName)); }

// Emits timeout through the meta-object with a direct connection, so every connected slot runs
// now, before this call returns.
void fireTimer(const QObject* window, const char* name) {
    QMetaObject::invokeMethod(control<QTimer>(window, name), "timeout", Qt::DirectConnection);
}

// The connection is dropped after the loop ends, so later idles do not reach the finished local
// loop.
void idle(TfrmRQ71_Cdemomain* window) {
    QEventLoop loop;
    const auto c = QObject::connect(window->idleHook(), &platform::IdleHook::idled, &loop, &QEventLoop::quit);
    // Only a guard against a loop that never waits; the test then fails on state.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
}

namespace {

// What a settings command changes in the reader; false for bad parameters.
bool applySetting(sim::ReaderState& st, std::uint8_t code, std::span<const std::uint8_t> p) {
    // Frequency takes exactly two bytes, maximum then minimum. Every other code takes exactly one
    // byte; the relay code and unknown codes accept it and store nothing.
    if (code == cmd::kFrequency) {
        if (p.size() != 2) return false;
        st.dmaxfre = p[0];
        st.dminfre = p[1];
        return true;
    }
    if (p.size() != 1) return false;
    switch (code) {
    case cmd::kAddress: st.address = p[0]; break;
    case cmd::kScanTime: st.scanTime = p[0]; break;
    case cmd::kBaud: st.bitRateCode = p[0]; break;
    case cmd::kPower: st.powerDbm = p[0]; break;
    default: break;
    }
    return true;
}

constexpr std::uint8_t kSettings[] = {cmd::kFrequency, cmd::kAddress, cmd::kScanTime,
                                      cmd::kBaud,      cmd::kPower,   cmd::kRelay};

// Answers status st to the first *left requests (applying the value only
// for 0x13, "applied but not saved"), then as the plain handler.
sim::ReaderModel::Handler settingHandler(std::uint8_t code, std::shared_ptr<int> left, std::uint8_t st) {
    // left is shared, so copies of the handler count down one number. A null left makes it the
    // plain handler.
    return [code, left, st](sim::ReaderModel& model, const sim::Request& req) -> std::vector<sim::Frame> {
        // The reply goes out from the address the request reached.
        sim::Frame reply;
        // For example, answerWith(kPower, 0x13, 2) makes the first two power requests get 0x13 and
        // still change the power; the third gets success.
        if (left && *left > 0) {
            --*left;
            reply = model.reply(req, st);
            if (st == 0x13) applySetting(model.state(), code, req.params);
            return {reply};
        }
        // The success reply is built before the value is applied, so a changed address does not
        // alter this reply.
        reply = model.reply(req, sim::status::kSuccess);
        // A wrong parameter count throws away the success reply and answers status 0xFF, with
        // nothing stored.
        if (!applySetting(model.state(), code, req.params)) return {model.reply(req, 0xFF)};
        return {reply};
    };
}

// Only codes without a handler get one, so handlers the model already has keep precedence.
void addSettingsFallbacks(sim::SimReader& s) {
    s.withModel([](sim::ReaderModel& m) {
        for (const std::uint8_t code : kSettings)
            if (!m.hasHandler(code)) m.setHandler(code, settingHandler(code, nullptr, 0));
    });
}

}  // namespace

// Port 0 lets the simulator choose a free port; the real one is read back after start. The
// fallbacks are added before start, so the first request already finds them.
Reader::Reader(const Options& options) {
    sim::SimConfig config;
    config.state = options.state;
    config.pty = options.pty;
    if (options.tcp) config.tcpPorts = {0};
    sim_ = std::make_unique<sim::SimReader>(config);
    addSettingsFallbacks(*sim_);
    sim_->start();
    pty_ = sim_->ptyPath();
    if (options.tcp) tcp_ = sim_->tcpPorts().at(0);
}

Reader::~Reader() { sim_->stop(); }

// Byte 2 of a frame is the command code. A 5-byte frame is the shortest one: three header bytes
// and the two CRC bytes, with no parameters.
std::vector<sim::Frame> Reader::requests(std::uint8_t code) const {
    std::vector<sim::Frame> out;
    for (const sim::Frame& f : sim_->requests())
        if (f.size() >= 5 && f[2] == code) out.push_back(f);
    return out;
}

// For example, a 7-byte frame yields its bytes 3 and 4 as parameters.
std::vector<std::vector<std::uint8_t>> Reader::params(std::uint8_t code) const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const sim::Frame& f : requests(code)) out.emplace_back(f.begin() + 3, f.end() - 2);
    return out;
}

// Replaces any handler for the code, including a fallback. Once count replies are used up, it
// answers like the plain handler.
void Reader::answerWith(std::uint8_t code, std::uint8_t st, int count) {
    sim_->withModel([code, st, count](sim::ReaderModel& m) {
        m.setHandler(code, settingHandler(code, std::make_shared<int>(count), st));
    });
}

// For example, n=3 sets RQ71_C_COM3 to the device path, overwriting any earlier value.
void mapCom(int n, const std::string& device) {
    const std::string name = "RQ71_C_COM" + std::to_string(n);
    ::setenv(name.c_str(), device.c_str(), 1);
}

// The host is set directly and never typed. After the port and address edits, the host is checked
// again before the link is opened, and the function throws if it is no longer loopback.
void openNetwork(QWidget* w, int port, const QString& address) {
    auto* host = control<QLineEdit>(w, "Edit7");
    // Never anything but loopback.
    host->setText(QStringLiteral("127.0.0.1"));
    retype(control<QLineEdit>(w, "Edit6"), QString::number(port));
    retype(control<QLineEdit>(w, "Edit8"), address);
    if (host->text() != QStringLiteral("127.0.0.1")) throw std::logic_error("Edit7 must be loopback");
    click(control<QPushButton>(w, "opnet"));
}

const char* linkName(Link link) { return link == Link::Pty ? "pty" : "tcp"; }

// For a pty, the COM mapping must be in the environment before Button2 opens the port.
void openLink(QWidget* w, const Reader& reader, Link link) {
    if (link == Link::Tcp) {
        click(control<QRadioButton>(w, "RD_Net"));
        openNetwork(w, reader.tcpPort());
        return;
    }
    mapCom(kLinkCom, reader.ptyPath());
    click(control<QRadioButton>(w, "RD_Port"));
    pick(control<QComboBox>(w, "ComboBox_COM"), kLinkCom);
    click(control<QPushButton>(w, "Button2"));
}

namespace {

// Names the widget by objectName, or by class name when it has none. It then walks up through
// unnamed parents only, adding the title of the first titled group box it meets.
QString where(const QWidget* w) {
    QString path = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    for (const QWidget* p = w->parentWidget(); p != nullptr && p->objectName().isEmpty(); p = p->parentWidget())
        if (const auto* g = qobject_cast<const QGroupBox*>(p); g != nullptr && !g->title().isEmpty())
            return path + QStringLiteral(" in ") + g->title();
    return path;
}

// ADD_FAILURE does not stop the test, so every misfit on a page is reported in one run.
void expectFits(const QWidget* w, const QString& text, int need, int room) {
    if (need > room)
        ADD_FAILURE() << where(w).toStdString() << " shows \"" << text.toStdString() << "\" in " << room
                      << " px of the " << need << " px it needs";
}

// CRLF is made a single break, and the widest line is taken. TextShowMnemonic keeps an '&' marker
// from counting as width.
int textWidth(const QWidget* w, const QString& text) {
    int widest = 0;
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
        widest = std::max(widest, w->fontMetrics().size(Qt::TextShowMnemonic, line).width());
    return widest;
}

// Room for text inside an edit: its contents rect less the frame and the
// margins Qt keeps on either side of the text.
int lineEditRoom(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
    // Removes 2 px on each side, so a 100 px contents rect leaves 96 px.
    return r.width() - 2 * 2;
}

// The longest entry of a short edit: its limit in its widest character.
QString longestEntry(const QLineEdit* e) {
    // A password edit is filled to its limit with the style's password character. Otherwise the
    // widest hex digit in the edit's font is used, and on a tie the earlier digit is kept; if 'D'
    // is widest and the limit is 4, this gives "DDDD".
    if (e->echoMode() == QLineEdit::Password)
        return QString(e->maxLength(),
                       QChar(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e)));
    QChar widest = u'0';
    for (const QChar c : QStringLiteral("0123456789ABCDEF"))
        if (e->fontMetrics().horizontalAdvance(c) > e->fontMetrics().horizontalAdvance(widest)) widest = c;
    return QString(e->maxLength(), widest);
}

}  // namespace

// The assert is fatal, since a hidden page has nothing to measure. QPushButton and QToolButton are
// tested before the generic QAbstractButton, so each gets its own margin rule.
void expectReadable(QWidget* page) {
    ASSERT_TRUE(page->isVisible()) << page->objectName().toStdString();
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty() && !l->wordWrap())
                expectFits(l, l->text(), textWidth(l, l->text()) + 2 * l->margin(), l->contentsRect().width());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            const int margins = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            expectFits(b, b->text(), textWidth(b, b->text().trimmed()) + margins, b->width());
        } else if (auto* t = qobject_cast<QToolButton*>(w)) {
            expectFits(t, t->text(), t->sizeHint().width(), t->width());
        } else if (auto* o = qobject_cast<QAbstractButton*>(w)) {
            expectFits(o, o->text(), o->sizeHint().width(), o->width());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A combo box's own edit is skipped, because the combo branch measures its text.
            if (qobject_cast<QComboBox*>(e->parentWidget())) continue;
            QString sample = e->displayText();
            // A short editable edit is checked with whichever is wider, its current text or its
            // longest entry.
            if (e->maxLength() <= 16 && !e->isReadOnly()) {
                const QString longest = longestEntry(e);
                if (textWidth(e, longest) > textWidth(e, sample)) sample = longest;
            }
            expectFits(e, sample, textWidth(e, sample), lineEditRoom(e));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            opt.frame = c->hasFrame();
            opt.currentText = c->currentText();
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            // An editable field loses 2 px on each side as a line edit does; a non-editable one
            // loses 2 px in all.
            const int room = field.width() - (c->isEditable() ? 2 * 2 : 2);
            expectFits(c, c->currentText(), textWidth(c, c->currentText()), room);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // A group title gets 8 px beyond its text.
            if (!g->title().isEmpty()) expectFits(g, g->title(), textWidth(g, g->title()) + 8, g->width());
        }
    }
}

// For example, a 100 px viewport with a 4 px margin and 15 px line spacing gives 92 / 15 = 6
// lines.
int visibleLines(const QPlainTextEdit* memo) {
    const auto margin = static_cast<int>(memo->document()->documentMargin());
    return (memo->viewport()->height() - 2 * margin) / memo->fontMetrics().lineSpacing();
}

void expectColumnsWhole(const QTreeWidget* list) {
    const QHeaderView* header = list->header();
    // Room with the vertical scroll bar shown, as it is once the list is long.
    const int scrollBar = list->verticalScrollBar()->isVisible()
                              ? 0
                              : list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // When the scroll bar is hidden its width is still subtracted, so the check holds once more
    // rows appear.
    const int room = list->viewport()->width() - scrollBar;
    EXPECT_LE(header->length(), room) << list->objectName().toStdString() << ": columns pass the viewport";
    QStyleOptionViewItem opt;
    opt.initFrom(list->viewport());
    opt.font = list->font();
    // Each column must be at least as wide as its header hint and the delegate's hint for every
    // top-level row.
    for (int c = 0; c < list->columnCount(); ++c) {
        const QString name = list->headerItem()->text(c);
        int need = header->sectionSizeHint(c);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QModelIndex index = list->model()->index(row, c);
            need = std::max(need, list->itemDelegateForIndex(index)->sizeHint(opt, index).width());
        }
        EXPECT_GE(list->columnWidth(c), need) << list->objectName().toStdString() << " column " << name.toStdString();
    }
}

}  // namespace rq71::console::testing

namespace rq71::console::testing {

// The box recorder is emptied before the windows exist, so nothing left from the last test answers
// their boxes.
void ConsoleTest::SetUp() {
    boxes().clear();
    windows = createConsoleWindows();
    w = windows->main.get();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
}

void ConsoleTest::TearDown() {
    // The port is read before the windows are destroyed, since the edit goes with them. Only ports
    // of 1024 and up are closed; an empty or non-numeric edit reads as 0.
    const int net = control<QLineEdit>(w, "Edit6")->text().toInt();
    windows.reset();
    CloseComPort();
    if (net >= 1024) CloseNetPort(net);
    boxes().clear();
}

int unusedLoopbackPort() {
    // Binding to port 0 lets the kernel choose a port, and getsockname reads it back. The socket
    // is closed without listening, so nothing accepts on that port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no loopback port");
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace rq71::console::testing
