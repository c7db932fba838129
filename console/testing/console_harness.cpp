#include "testing/console_harness.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QRadioButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <stdexcept>

#include "RQ71_C.h"
#include "platform/events.h"

namespace rq71::console::testing {

bool RecordingBoxes::show(QWidget*, platform::BoxIcon icon, const QString& title, const QString& text,
                          platform::BoxButtons buttons) {
    boxes.push_back(Box{icon, title, text, buttons});
    if (whileShown) whileShown(boxes.back());
    if (buttons == platform::BoxButtons::Ok || answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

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

void click(QAbstractButton* button) {
    if (button == nullptr) throw std::invalid_argument("no such button");
    // Options take clicks on their mark and caption only, at the left.
    const bool option = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    const QPoint at = option ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

void typeKeys(QWidget* widget, const QString& keys) { QTest::keyClicks(widget, keys); }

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
    if (view->isVisible()) list->hidePopup();
    // What follows the pick runs once the list has closed.
    QCoreApplication::processEvents();
    if (activated.size() != 1 || activated.at(0).at(0).toInt() != index)
        throw std::runtime_error("entry " + std::to_string(index) + " of " + list->objectName().toStdString() +
                                 " was not picked");
}

void pickPage(TfrmRQ71_Cdemomain* window, QWidget* page) {
    QTabBar* bar = window->PageControl1->tabBar();
    const int index = window->PageControl1->indexOf(page);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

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
    return [code, left, st](sim::ReaderModel& model, const sim::Request& req) -> std::vector<sim::Frame> {
        // The reply goes out from the address the request reached.
        sim::Frame reply;
        if (left && *left > 0) {
            --*left;
            reply = model.reply(req, st);
            if (st == 0x13) applySetting(model.state(), code, req.params);
            return {reply};
        }
        reply = model.reply(req, sim::status::kSuccess);
        if (!applySetting(model.state(), code, req.params)) return {model.reply(req, 0xFF)};
        return {reply};
    };
}

void addSettingsFallbacks(sim::SimReader& s) {
    s.withModel([](sim::ReaderModel& m) {
        for (const std::uint8_t code : kSettings)
            if (!m.hasHandler(code)) m.setHandler(code, settingHandler(code, nullptr, 0));
    });
}

}  // namespace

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

std::vector<sim::Frame> Reader::requests(std::uint8_t code) const {
    std::vector<sim::Frame> out;
    for (const sim::Frame& f : sim_->requests())
        if (f.size() >= 5 && f[2] == code) out.push_back(f);
    return out;
}

std::vector<std::vector<std::uint8_t>> Reader::params(std::uint8_t code) const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const sim::Frame& f : requests(code)) out.emplace_back(f.begin() + 3, f.end() - 2);
    return out;
}

void Reader::answerWith(std::uint8_t code, std::uint8_t st, int count) {
    sim_->withModel([code, st, count](sim::ReaderModel& m) {
        m.setHandler(code, settingHandler(code, std::make_shared<int>(count), st));
    });
}

void mapCom(int n, const std::string& device) {
    const std::string name = "RQ71_C_COM" + std::to_string(n);
    ::setenv(name.c_str(), device.c_str(), 1);
}

void openNetwork(TfrmRQ71_Cdemomain* w, int port, const QString& address) {
    // Never anything but loopback.
    w->Edit7->setText(QStringLiteral("127.0.0.1"));
    retype(w->Edit6, QString::number(port));
    retype(w->Edit8, address);
    if (w->Edit7->text() != QStringLiteral("127.0.0.1")) throw std::logic_error("Edit7 must be loopback");
    click(w->opnet);
}

}  // namespace rq71::console::testing

namespace rq71::console::testing {

void ConsoleTest::SetUp() {
    boxes().clear();
    windows = createConsoleWindows();
    w = windows->main.get();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
}

void ConsoleTest::TearDown() {
    const int net = w->Edit6->text().toInt();
    windows.reset();
    CloseComPort();
    if (net >= 1024) CloseNetPort(net);
    boxes().clear();
}

int unusedLoopbackPort() {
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
