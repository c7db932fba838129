// The "TCPIP配置" page and its dialogs, offscreen, against simulated network
// modules on 127.0.0.x. The tests work the page as an operator does: clicks
// on the tab, the buttons and the list rows, keys and pastes into the
// address entries, with every control found by its object name. Broadcasts
// go to 127.255.255.255; the shipped 255.255.255.255 and addresses off
// loopback appear only inside a network namespace of the test's own.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netconfig/device_list_page.h"
#include "netconfig/ip_entry.h"
#include "netconfig/protocol.h"
#include "sim_netmodule.h"
#include "support/own_netns.h"
#include "testing/console_harness.h"

namespace nc = rq71::console::netconfig;
namespace nm = rq71::sim::netmodule;
using namespace rq71::console::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Settings = std::map<std::string, std::string, std::less<>>;

namespace {

// Drives the network page through a gtest fixture that starts simulated modules and then works the
// widgets and dialogs the way an operator would. Each module config is built with the loopback
// broadcast address and a list of scripted behaviours, such as a late reply, silence or a reply
// from another sender. The module is started and owned by the fixture until TearDown stops it.
// Helpers find every control by object name, then search, select a row and open the property read.
// The module's records of the requests it received, split into unicast and broadcast, are compared
// with sequences that the tests build from nc::kSettings and nc::SetRequests. The last tests check
// contrast and clipped text on the rendered widgets, and what reaches modules inside a network
// namespace the test creates.
const std::string kModule = "127.0.0.2";
const std::string kOther = "127.0.0.3";
const std::string kThird = "127.0.0.4";
const std::string kLoopbackBroadcast = "127.255.255.255";

// Every setting of a module, distinct from the defaults.
const Settings kFull{{"ON", "dock"},       {"DN", "gate-7"}, {"PN", "4001"},        {"TP", "0"},
                     {"RM", "1"},          {"CM", "1"},      {"CT", "42"},          {"FC", "1"},
                     {"DT", "1"},          {"BR", "7"},      {"PR", "2"},           {"BB", "0"},
                     {"RC", "1"},          {"ML", "1024"},   {"MD", "25"},          {"DI", "127.0.0.9"},
                     {"DP", "7001"},       {"GI", "127.0.0.254"}, {"NM", "255.255.0.0"}};

// The one widget of this name and type under root.
template <typename T>
T* one(const QObject* root, const char* name) {
    // findChildren searches recursively, so a duplicate name anywhere below root fails the
    // expectation; the first match is still returned, and value(0) gives nullptr when nothing
    // matched.
    const auto all = root->findChildren<T*>(QString::fromLatin1(name));
    EXPECT_EQ(all.size(), 1) << name;
    return all.value(0);
}

// A top-level window by object name.
template <typename T = QWidget>
T* window(const char* name) {
    // Only top-level widgets are searched. A name that is missing records a non-fatal failure and
    // returns nullptr. qobject_cast also yields nullptr when the window is not a T.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name)) return qobject_cast<T*>(w);
    ADD_FAILURE() << "no window " << name;
    return nullptr;
}

// The operator clicks the entry and types.
void typeAddress(QLineEdit* entry, const QString& keys) {
    QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, QPoint(4, entry->height() / 2));
    QTest::keyClick(entry, Qt::Key_Home);
    QTest::keyClicks(entry, keys);
}

// The operator copies text elsewhere and pastes it into the empty entry.
void pasteAddress(QLineEdit* entry, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, QPoint(4, entry->height() / 2));
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClick(entry, Qt::Key_Home);
    QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
}

// Holds the page, its device list and the simulated modules that one test starts. Every helper
// acts on the page through clicks and keys rather than by calling the page's code.
class NetPage : public ConsoleTest {
protected:
    // The base SetUp creates w. The tab and list are looked up under it, and pickPage brings the
    // tab to the front. The assertion ends the test early if the page is hidden, because every
    // click below needs visible widgets.
    void SetUp() override {
        ConsoleTest::SetUp();
        page = one<QWidget>(w, "TabSheet2");
        list = one<QTreeWidget>(page, "ListView1");
        pickPage(w, page);
        ASSERT_TRUE(page->isVisible());
    }
    void TearDown() override {
        // Modules are stopped before the base teardown, while the console still exists; the
        // unique_ptrs themselves go with the fixture.
        for (auto& m : modules) m->stop();
        ConsoleTest::TearDown();
    }

    // Settings that are not given stay out of the map. Each fault string is parsed here, so a
    // malformed one is seen when the config is built, before start.
    static nm::NetModuleConfig module(const std::string& address, Settings settings = {},
                                      const std::vector<std::string>& faults = {}) {
        nm::NetModuleConfig c;
        c.address = address;
        c.broadcastAddress = kLoopbackBroadcast;
        c.settings = std::move(settings);
        for (const auto& f : faults) c.faults.push_back(nm::ParseFault(f));
        return c;
    }
    // Each module is held by a unique_ptr, so the returned reference stays valid when the vector
    // grows and its elements move.
    nm::NetModule& start(nm::NetModuleConfig c) {
        modules.push_back(std::make_unique<nm::NetModule>(std::move(c)));
        modules.back()->start();
        return *modules.back();
    }
    nm::NetModule& startModule(const std::string& address, Settings settings = {},
                               const std::vector<std::string>& faults = {}) {
        return start(module(address, std::move(settings), faults));
    }

    QPushButton* button(const char* name) const { return one<QPushButton>(page, name); }
    int rows() const { return list->topLevelItemCount(); }
    // Reads columns 0 to 3 (number, MAC, IP, names). The caller must pass an existing row, because
    // topLevelItem returns nullptr for an index out of range.
    QStringList row(int i) const {
        const auto* item = list->topLevelItem(i);
        QStringList out;
        for (int c = 0; c < 4; ++c) out << item->text(c);
        return out;
    }
    // Matches on the IP column text exactly. When no row matches, a failure is recorded and row 0
    // is returned, so the test goes on against the first row.
    int rowOf(const std::string& ip) const {
        for (int i = 0; i < rows(); ++i)
            if (list->topLevelItem(i)->text(2) == QString::fromStdString(ip)) return i;
        ADD_FAILURE() << "no row for " << ip;
        return 0;
    }
    // The operator clicks the row.
    void select(int i) {
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the tree widget.
        const QRect r = list->visualItemRect(list->topLevelItem(i));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        ASSERT_TRUE(list->topLevelItem(i)->isSelected());
    }
    // Searches by broadcast until n rows are listed.
    void search(int n) {
        // Waits up to 5 s for at least n rows. More rows may already be listed when it returns, so
        // tests that need an exact count wait longer and check again.
        click(button("Button13"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows() >= n; }, 5000)) << rows();
    }
    // Lists the modules, selects the one at ip and reads its settings.
    void listAndRead(const std::string& ip = kModule, int n = 1) {
        // The defaults read kModule with a single module listed; Button24 starts the read that
        // opens the property dialog.
        search(n);
        select(rowOf(ip));
        click(button("Button24"));
    }
    static std::vector<std::string> texts(const std::vector<nm::ReceivedRequest>& rs) {
        std::vector<std::string> out;
        for (const auto& r : rs) out.push_back(r.text);
        return out;
    }
    // Counts requests by text, which shows retries: an unanswered get appears three times.
    static std::map<std::string, int> counts(const nm::NetModule& m) {
        std::map<std::string, int> sent;
        for (const auto& r : m.requests()) ++sent[r.text];
        return sent;
    }
    // Requests split by how they reached the module.
    static std::pair<std::vector<std::string>, std::vector<std::string>> byPath(const nm::NetModule& m) {
        // Order is kept within each path; the tests compare both lists whole, in order.
        std::vector<std::string> unicast, broadcast;
        for (const auto& r : m.requests()) (r.viaBroadcast ? broadcast : unicast).push_back(r.text);
        return {unicast, broadcast};
    }

    // Each accessor looks the window up again on every call, so it always returns the widget that
    // currently has that name.
    QWidget* props() const { return window("fSetdlg"); }
    QLineEdit* propEdit(const char* name) const { return one<QLineEdit>(props(), name); }
    QComboBox* propList(const char* name) const { return one<QComboBox>(props(), name); }
    QWidget* serialOptions() const { return window("fPhSetDlg"); }
    QWidget* networkOptions() const { return window("fNhSetDlg"); }
    // Joins the texts of the message boxes shown so far, for assertion messages.
    QString boxTexts() const { return boxes().texts().join('|'); }

    QWidget* page = nullptr;
    QTreeWidget* list = nullptr;
    std::vector<std::unique_ptr<nm::NetModule>> modules;
};

// The read's requests, in order, when every one is answered at once.
std::vector<std::string> readSequence(const std::string& mac) {
    // The read's unicast requests: "X", "W" with the MAC, "L", then one get per entry of
    // nc::kSettings in that table's order. Retried gets would add to this list.
    std::vector<std::string> out{"X", "W" + mac, "L"};
    for (const auto& s : nc::kSettings) out.push_back(nc::GetRequest(s.field));
    return out;
}

// --- page and search by broadcast ---

TEST_F(NetPage, PageHoldsTheListFiveButtonsAndFiveHelpLines) {
    const QStringList captions{"搜        索", "指定搜索", "设         置", "修  改  IP", "设备闪灯"};
    const char* names[] = {"Button13", "Button17", "Button24", "Button25", "Button26"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(button(names[i])->text(), captions[i]);
    const QStringList headers{"序    号", "MAC", "IP", "用户名/设备名"};
    // Column widths in pixels, in the same order as the headers.
    const int widths[] = {60, 180, 180, 180};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->headerItem()->text(c), headers[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    auto* notes = one<QGroupBox>(page, "GroupBox_Notes");
    QStringList help;
    for (auto* l : notes->findChildren<QLabel*>()) help << l->text();
    EXPECT_EQ(notes->title(), QStringLiteral("说   明"));
    EXPECT_EQ(help, (QStringList{"搜    索： 通过广播协议查找本地局域网设备，该操作无法查找跨网段设备",
                                 "指定搜索： 通过IP地址查找指定设备，多数用于查找跨网段设备",
                                 "设    置： 用于配置指定设备参数", "修 改 IP： 在线修改指定设备IP地址",
                                 "设备闪灯： 点击该按纽，指定设备将会快速闪灯，用于现场快速识别设备"}));
}

TEST_F(NetPage, SearchListsEachModuleOnceNumberedInReplyOrder) {
    // The second module answers first; the third has the first one's MAC.
    auto& a = startModule(kModule, {{"ON", "dock"}, {"DN", "gate"}}, {"late=300@X"});
    auto& b = startModule(kOther, {{"ON", ""}, {"DN", ""}});
    auto twin = module(kThird, {}, {"late=600@X"});
    twin.mac = a.mac();
    auto& c = start(twin);
    search(2);
    // The twin's receipt of the search and the 900 ms wait give its late reply time to arrive, so
    // two rows here means it was dropped.
    ASSERT_TRUE(c.waitForRequests(1, 2s));
    QTest::qWait(900);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(row(0), (QStringList{"1", QString::fromStdString(b.mac()), "127.0.0.3", ""}));
    // With ON "dock" and DN "gate" the names cell reads "dock/gate"; b's two empty names give an
    // empty cell.
    EXPECT_EQ(row(1), (QStringList{"2", QString::fromStdString(a.mac()), "127.0.0.2", "dock/gate"}));
    EXPECT_TRUE(a.requests()[0].viaBroadcast);

    // A new search empties the list and numbers from 1 again.
    a.setFaults({});
    b.setFaults({nm::ParseFault("silent")});
    c.setFaults({nm::ParseFault("silent")});
    search(1);
    QTest::qWait(200);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(0)[0], "1");
    EXPECT_EQ(row(0)[2], "127.0.0.2");
}

TEST_F(NetPage, NamesCellAndRefusedReplies) {
    struct Case {
        Settings settings;
        std::vector<std::string> faults;
        int rows;
        QString names;
    };
    // The cases are: ON "u" with DN "/" shows an empty cell, an empty ON shows "/dev", and a reply
    // the module gives with status R adds no row.
    const std::vector<Case> cases{
        {{{"ON", "u"}, {"DN", "/"}}, {}, 1, ""},
        {{{"ON", ""}, {"DN", "dev"}}, {}, 1, "/dev"},
        {{}, {"status=R"}, 0, ""},
    };
    // Each case stops its module and clears the vector, so the next case starts one module alone
    // on kModule.
    for (const auto& c : cases) {
        auto& m = startModule(kModule, c.settings, c.faults);
        // The button is clicked directly rather than through search(), because one case expects no
        // row at all; the wait for the request and the 300 ms pause replace the row wait.
        click(button("Button13"));
        ASSERT_TRUE(m.waitForRequests(1, 5s));
        QTest::qWait(300);
        ASSERT_EQ(rows(), c.rows);
        if (c.rows) {
            EXPECT_EQ(row(0)[3], c.names);
        }
        m.stop();
        modules.clear();
    }
}

// A MAC is the bytes the module sent, whatever they are: two that differ only
// in bytes that are no UTF-8 text are two modules, and "W" and "L" carry the
// bytes back unchanged in the read, the write and the change of address.
TEST_F(NetPage, MacBytesAreKeptAsTheModuleSentThem) {
    // The length argument is needed because the bytes contain a zero byte, which would end the
    // string at once if it were read as a C string.
    const std::string macA("\x00\x1b\xc5\x09\xa0\xfe", 6);
    const std::string macB("\x00\x1b\xc5\x09\xa0\xff", 6);
    auto ca = module(kModule, kFull);
    ca.mac = macA;
    // cb answers 100 ms late and the twin with macA 400 ms late, so the rows are ca and then cb,
    // and the twin is not listed.
    auto cb = module(kOther, kFull, {"late=100@X"});
    cb.mac = macB;
    auto twin = module(kThird, {}, {"late=400@X"});
    twin.mac = macA;
    start(ca);
    auto& b = start(cb);
    auto& c = start(twin);
    search(2);
    ASSERT_TRUE(c.waitForRequests(1, 2s));
    QTest::qWait(700);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(row(0)[2], "127.0.0.2");
    EXPECT_EQ(row(1)[2], "127.0.0.3");

    // The read selects the module by its own bytes, and it answers.
    b.clearRecords();
    select(1);
    click(button("Button24"));
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    EXPECT_EQ(texts(b.requests()), readSequence(macB));

    // The write's broadcast pass addresses it by the same bytes.
    b.clearRecords();
    // Button2 in the property dialog writes. The assertion waits until b has recorded 44 requests
    // over both passes, then checks the head of the broadcast pass.
    click(one<QPushButton>(props(), "Button2"));
    ASSERT_TRUE(b.waitForRequests(44, 2s));
    const auto [unicast, broadcast] = byPath(b);
    ASSERT_GE(broadcast.size(), 2u);
    EXPECT_EQ(broadcast[0], "W" + macB);
    EXPECT_EQ(broadcast[1], "L" + macB);

    // And so does the change of address.
    search(2);
    select(rowOf(kOther));
    click(button("Button25"));
    auto* changeIp = window("ChangeIPdlg");
    ASSERT_TRUE(changeIp->isVisible());
    typeAddress(one<QLineEdit>(changeIp, "MaskEdit1"), "127000000005");
    b.clearRecords();
    click(one<QPushButton>(changeIp, "Button1"));
    ASSERT_TRUE(b.waitForRequests(8, 2s));
    // The first broadcast request of the address change carries b's MAC exactly as sent.
    EXPECT_EQ(byPath(b).second.front(), "W" + macB);
}

// --- search by address ---

TEST_F(NetPage, SearchByAddressListsOnlyTheAddressedModule) {
    auto& m = startModule(kModule, {{"ON", "dock"}, {"DN", "gate"}});
    // The second module shows that search by address lists only the module it addresses.
    startModule(kOther);
    auto* locate = window("locateForm");
    auto* entry = one<QLineEdit>(locate, "MaskEdit1");
    click(button("Button17"));
    EXPECT_TRUE(locate->isVisible());
    EXPECT_EQ(nc::IpEntryText(entry), "   .   .   .   ");
    typeAddress(entry, "127000000002");
    EXPECT_EQ(nc::IpEntryText(entry), "127.000.000.002");
    // Leading zeros reach the module but never match the sender the network reports.
    click(one<QPushButton>(locate, "Button1"));
    EXPECT_FALSE(locate->isVisible());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(m.requests().size(), 1u);

    // An address copied from elsewhere and pasted.
    click(button("Button17"));
    pasteAddress(entry, "127.0.0.2");
    EXPECT_EQ(nc::IpEntryText(entry), "127.0  .0  .2  ");
    click(one<QPushButton>(locate, "Button1"));
    EXPECT_FALSE(locate->isVisible());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(0), (QStringList{"1", QString::fromStdString(m.mac()), "127.0.0.2", "dock/gate"}));
    // The search by address is sent unicast, and it succeeds without any message box.
    EXPECT_FALSE(m.requests().back().viaBroadcast);
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(NetPage, SearchByAddressIgnoresAnotherSender) {
    startModule(kModule, {}, {"silent", "rogue=127.0.0.3"});
    auto* locate = window("locateForm");
    click(button("Button17"));
    pasteAddress(one<QLineEdit>(locate, "MaskEdit1"), "127.0.0.2");
    const auto start = Clock::now();
    click(one<QPushButton>(locate, "Button1"));
    EXPECT_GE(Clock::now() - start, 950ms);
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(locate->isVisible());
}

TEST_F(NetPage, AddressEntryChecks) {
    // ReadIpEntry: spaces go, an empty group is refused.
    EXPECT_EQ(nc::ReadIpEntry("127.0  .0  .2  "), QString("127.0.0.2"));
    EXPECT_EQ(nc::ReadIpEntry("127.0  .0  .   "), QString("127.0.0."));
    EXPECT_EQ(nc::ReadIpEntry("   .   .   .   "), std::nullopt);
    EXPECT_EQ(nc::ReadIpEntry("1  .   .3  .4  "), std::nullopt);
    // The range check: a first group above 255, blanks before digits allowed.
    EXPECT_EQ(nc::GroupOutOfRange("300.1  .1  .1  "), QString("300"));
    EXPECT_EQ(nc::GroupOutOfRange("1  .  9.999.1  "), QString("999"));
    EXPECT_EQ(nc::GroupOutOfRange("12 .255.0  .0  "), std::nullopt);
    EXPECT_EQ(nc::GroupOutOfRange("25"), std::nullopt);

    auto* locate = window("locateForm");
    auto* entry = one<QLineEdit>(locate, "MaskEdit1");
    click(button("Button17"));
    // The range message appears while typing, before OK is clicked, once the first group reads
    // 300.
    typeAddress(entry, "300");
    ASSERT_FALSE(boxes().boxes.empty());
    EXPECT_EQ(boxes().boxes.back().text, "错误: 300是错误的地址");
    boxes().clear();
    // Emptied with the editing keys, then OK.
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(entry, Qt::Key_Delete);
    EXPECT_EQ(nc::IpEntryText(entry), "   .   .   .   ");
    // OK with a blank entry shows the invalid-address message and leaves the dialog open for
    // another try.
    click(one<QPushButton>(locate, "Button1"));
    EXPECT_EQ(boxes().texts(), QStringList{"输入的IP不合法！"});
    EXPECT_TRUE(locate->isVisible());
}

// --- property read and write ---

TEST_F(NetPage, ReadFillsAll21ControlsAfterTheExactRequests) {
    // kFull sets every setting to a value other than its default, so any control left unfilled
    // would show up in the check below.
    auto& m = startModule(kModule, kFull);
    listAndRead();
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    // The main window stays disabled while the property dialog is open, and is enabled again when
    // it closes.
    EXPECT_FALSE(w->isEnabled());
    std::vector<nm::ReceivedRequest> reqs = m.requests();
    // The first request recorded is the search's "X", which is sent by broadcast; the rest belong
    // to the read.
    reqs.erase(reqs.begin());  // the search
    EXPECT_EQ(texts(reqs), readSequence(m.mac()));
    for (const auto& r : reqs) EXPECT_FALSE(r.viaBroadcast) << r.text;

    // Edit controls are read as line edits and all other controls as combo boxes, so the name
    // prefix decides how each text is read.
    struct Shown {
        QWidget* dialog;
        const char* control;
        QString text;
    };
    QWidget* d = props();
    QWidget* nh = networkOptions();
    QWidget* ph = serialOptions();
    // Codes are shown as the list entry at that index. For example, BR "7" shows 115200bps and TP
    // "0" shows UDP, and Edit3 shows the MAC as the module sent it.
    const Shown shown[] = {
        {d, "Edit1", "dock"},         {d, "Edit2", "gate-7"},      {d, "Edit3", QString::fromStdString(m.mac())},
        {d, "Edit4", "127.0.0.2"},    {d, "Edit5", "4001"},        {d, "ComboBox1", "UDP"},
        {d, "ComboBox2", "客户端"},   {d, "Edit6", "127.0.0.9"},   {d, "Edit7", "7001"},
        {d, "Edit8", "127.0.0.254"},  {d, "Edit9", "255.255.0.0"}, {d, "ComboBox3", "115200bps"},
        {d, "ComboBox4", "Odd"},      {d, "ComboBox5", "7bits"},   {d, "ComboBox6", "使用"},
        {d, "ComboBox7", "使用"},     {nh, "ComboBox1", "有数据才连接"}, {nh, "ComboBox2", "42"},
        {ph, "Edit1", "1024"},        {ph, "Edit2", "25"},         {ph, "ComboBox1", "使用"},
    };
    for (const Shown& s : shown) {
        const QString name = QString::fromLatin1(s.control);
        const QString text = name.startsWith("Edit") ? one<QLineEdit>(s.dialog, s.control)->text()
                                                     : one<QComboBox>(s.dialog, s.control)->currentText();
        EXPECT_EQ(text, s.text) << s.dialog->objectName().toStdString() << " " << s.control;
    }
    // Client mode: enabled, the three address edits still read-only.
    for (const char* name : {"Edit6", "Edit7", "Edit8", "Edit9"}) EXPECT_TRUE(propEdit(name)->isEnabled()) << name;
    EXPECT_TRUE(one<QPushButton>(props(), "Button1")->isEnabled());
    EXPECT_TRUE(propEdit("Edit6")->isReadOnly());
    EXPECT_FALSE(propEdit("Edit7")->isReadOnly());

    // Button3 closes the dialog without writing anything.
    click(one<QPushButton>(props(), "Button3"));
    EXPECT_FALSE(props()->isVisible());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(NetPage, ServerModeDisablesTheClientControls) {
    // RM "0" makes the module a server, and the read then disables the client controls and
    // Button1.
    startModule(kModule, {{"RM", "0"}});
    listAndRead();
    ASSERT_TRUE(props()->isVisible());
    for (const char* name : {"Edit6", "Edit7", "Edit8", "Edit9"}) EXPECT_FALSE(propEdit(name)->isEnabled()) << name;
    EXPECT_FALSE(one<QPushButton>(props(), "Button1")->isEnabled());
    // Picking entry 1 of ComboBox2 switches to client mode in the dialog itself, which enables the
    // four edits and leaves them editable.
    pick(propList("ComboBox2"), 1);
    for (const char* name : {"Edit6", "Edit7", "Edit8", "Edit9"}) {
        EXPECT_TRUE(propEdit(name)->isEnabled()) << name;
        EXPECT_FALSE(propEdit(name)->isReadOnly()) << name;
    }
    EXPECT_TRUE(one<QPushButton>(props(), "Button1")->isEnabled());
    click(one<QPushButton>(props(), "Button3"));
}

// A read starts from nothing but the row's address and MAC: what the module
// does not answer is empty, never a value of the module read before, and
// the write sends it empty; a checked field it does not answer is reported.
TEST_F(NetPage, AReadShowsAndWritesNothingOfAnEarlierModule) {
    // The first read fills the serial Edit1 with 1024 from kModule, so an empty field after
    // reading b shows that nothing carried over.
    startModule(kModule, kFull);
    auto& b = startModule(kOther, {{"ON", "yard"}, {"ML", "256"}, {"NM", "255.0.0.0"}}, {"silent@GML"});
    listAndRead(kModule, 2);
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    EXPECT_EQ(one<QLineEdit>(serialOptions(), "Edit1")->text(), "1024");
    click(one<QPushButton>(props(), "Button3"));

    select(rowOf(kOther));
    click(button("Button24"));
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    // An unanswered get is sent three times before the read moves on.
    EXPECT_EQ(counts(b)["GML|16"], 3);
    EXPECT_EQ(propEdit("Edit1")->text(), "yard");
    EXPECT_EQ(one<QLineEdit>(serialOptions(), "Edit1")->text(), "");
    b.clearRecords();
    click(one<QPushButton>(props(), "Button2"));
    ASSERT_TRUE(b.waitForRequests(44, 2s));
    const auto sent = counts(b);
    // The write sends ML with an empty value, once in each pass, rather than the 1024 of the
    // earlier module.
    EXPECT_EQ(sent.count("SML1024|31"), 0u);
    EXPECT_EQ(sent.at("SML|31"), 2);

    // Silent on a field the completeness check covers: reported, no dialog.
    b.setFaults({nm::ParseFault("silent@GNM")});
    listAndRead(kModule, 2);
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    click(one<QPushButton>(props(), "Button3"));
    select(rowOf(kOther));
    click(button("Button24"));
    EXPECT_EQ(boxes().texts(), QStringList{"请检查设备与pc连线状态!"});
    EXPECT_FALSE(props()->isVisible());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(NetPage, UnansweredRequestsAreStillAllSent) {
    // Neither field is part of the completeness check.
    auto& m = startModule(kModule, kFull, {"silent@GDN", "silent@GML"});
    listAndRead();
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    EXPECT_EQ(propEdit("Edit2")->text(), "gate-7");  // from the answer to "X"
    EXPECT_EQ(one<QLineEdit>(serialOptions(), "Edit1")->text(), "");
    const auto sent = counts(m);
    EXPECT_EQ(sent.at("GDN|2"), 3);
    EXPECT_EQ(sent.at("GML|16"), 3);
    // GNM is answered at its first attempt, so it is sent only once.
    EXPECT_EQ(sent.at("GNM|21"), 1);
    click(one<QPushButton>(props(), "Button3"));
}

TEST_F(NetPage, AMissingListFieldEndsTheReadWithTheConversionMessage) {
    // ConnectMode is outside the completeness check; empty, it is no index.
    startModule(kModule, kFull, {"silent@GCM"});
    listAndRead();
    ASSERT_EQ(boxes().boxes.size(), 1u);
    EXPECT_NE(boxes().boxes[0].text, "请检查设备与pc连线状态!");
    EXPECT_FALSE(props()->isVisible());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(NetPage, ALateReplyEndsTheNextWaitWithoutFillingIt) {
    // The answers to "GML|16" come after its three attempts, during the wait
    // for "GMD|17", whose own answer is later still.
    auto& m = startModule(kModule, kFull, {"late=3300@GML", "late=800@GMD"});
    listAndRead();
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    EXPECT_EQ(one<QLineEdit>(serialOptions(), "Edit1")->text(), "");
    EXPECT_EQ(one<QLineEdit>(serialOptions(), "Edit2")->text(), "");
    EXPECT_EQ(propEdit("Edit6")->text(), "127.0.0.9");
    const auto sent = counts(m);
    EXPECT_EQ(sent.at("GML|16"), 3);
    EXPECT_EQ(sent.at("GMD|17"), 1);
    click(one<QPushButton>(props(), "Button3"));
}

TEST_F(NetPage, ARogueSenderNeverFillsASetting) {
    auto& m = startModule(kModule, kFull);
    // The scripted behaviour is set only after the search and the selection, so the row is listed
    // from a normal reply.
    search(1);
    select(0);
    // Another host answers every request at once, the module a little later.
    m.setFaults({nm::ParseFault("late=100"), nm::ParseFault("rogue=127.0.0.3")});
    click(button("Button24"));
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    // No line edit in either dialog takes text from the other host's replies.
    for (QWidget* d : {props(), serialOptions()})
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            EXPECT_FALSE(e->text().contains("rogue")) << e->objectName().toStdString();
    EXPECT_EQ(propEdit("Edit1")->text(), "dock");
    EXPECT_EQ(propEdit("Edit4")->text(), "127.0.0.2");
    EXPECT_EQ(one<QLineEdit>(serialOptions(), "Edit1")->text(), "1024");
    int rogueReplies = 0;
    for (const auto& r : m.replies()) rogueReplies += r.fromIp == kOther;
    // At least 22 replies came from kOther, one for each request of the read; none of them filled
    // a control.
    EXPECT_GE(rogueReplies, 22);  // it did answer, first, every request
    click(one<QPushButton>(props(), "Button3"));
}

TEST_F(NetPage, WriteSendsBothPassesInOrderAndTheModuleApplies) {
    auto& m = startModule(kModule, kFull);
    listAndRead();
    ASSERT_TRUE(props()->isVisible());
    // DN is renamed and ON is cleared, the first two of the three changes in the expected
    // properties.
    retype(propEdit("Edit2"), "renamed");
    retype(propEdit("Edit1"), "");
    // Cancelling the advanced dialog keeps what was typed there.
    click(one<QPushButton>(props(), "Button4"));
    EXPECT_FALSE(props()->isEnabled());
    retype(one<QLineEdit>(serialOptions(), "Edit1"), "2048");
    click(one<QPushButton>(serialOptions(), "Button2"));
    EXPECT_TRUE(props()->isEnabled());

    m.clearRecords();
    // The write takes at least 1.1 s, closes the dialog, re-enables the main window and empties
    // the list.
    const auto start = Clock::now();
    click(one<QPushButton>(props(), "Button2"));
    const auto took = Clock::now() - start;
    EXPECT_FALSE(props()->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(rows(), 0);
    EXPECT_GE(took, 1100ms);

    // The settings as read, with the operator's three changes.
    nc::ModuleProperties p;
    // Each kSettings entry maps a code to a ModuleProperties member through a pointer to member;
    // codes not in kFull leave that member at its default.
    for (const auto& s : nc::kSettings)
        if (const auto it = kFull.find(s.code); it != kFull.end()) p.*(s.member) = it->second;
    // IpAddress is set here because kFull has no IP entry; the read filled it from the row.
    p.IpAddress = kModule;
    p.UserName = "";
    p.DeviceName = "renamed";
    p.MaxPacketLength = "2048";
    const auto sets = nc::SetRequests(p);
    EXPECT_EQ(sets.front(), "SON|18");
    EXPECT_EQ(sets.back(), "SIP127.0.0.2|37");
    // The unicast pass starts with "L" alone, while the broadcast pass starts with "W" and "L"
    // followed by the MAC. Both then send every set request and "E".
    std::vector<std::string> unicast{"L"}, broadcast{"W" + m.mac(), "L" + m.mac()};
    unicast.insert(unicast.end(), sets.begin(), sets.end());
    broadcast.insert(broadcast.end(), sets.begin(), sets.end());
    unicast.push_back("E");
    broadcast.push_back("E");
    // The assertion waits for the total of both passes, so the split comparison below sees
    // complete lists.
    ASSERT_TRUE(m.waitForRequests(unicast.size() + broadcast.size(), 2s));
    EXPECT_EQ(byPath(m), std::make_pair(unicast, broadcast));
    EXPECT_EQ(m.setting("DN"), "renamed");
    EXPECT_EQ(m.setting("ML"), "2048");
    EXPECT_EQ(m.setting("ON"), "");
}

TEST_F(NetPage, BaudIndexSelectsItsEntryOrNone) {
    struct Case {
        std::string code;
        int index;
        QString text;
    };
    // BR codes 8 and 11 select the entry at that index. Code 12 selects none, leaving index -1 and
    // empty text, and the write then sends "SBR-1|25".
    for (const Case& c : {Case{"8", 8, "150bps"}, Case{"11", 11, "28800bps"}, Case{"12", -1, ""}}) {
        auto& m = startModule(kModule, {{"BR", c.code}});
        listAndRead();
        ASSERT_TRUE(props()->isVisible()) << c.code;
        EXPECT_EQ(propList("ComboBox3")->currentIndex(), c.index) << c.code;
        EXPECT_EQ(propList("ComboBox3")->currentText(), c.text) << c.code;
        if (c.index < 0) {
            m.clearRecords();
            click(one<QPushButton>(props(), "Button2"));
            const auto sent = texts(m.requests());
            EXPECT_NE(std::find(sent.begin(), sent.end(), "SBR-1|25"), sent.end());
        } else {
            click(one<QPushButton>(props(), "Button3"));
        }
        // The module is stopped and removed so that the next case can start a new one on kModule.
        m.stop();
        modules.clear();
    }
}

TEST_F(NetPage, OperationsNeedASelectedModule) {
    // Read and flash each show the no-selection message at once.
    for (const char* name : {"Button24", "Button26"}) {
        boxes().clear();
        click(button(name));
        EXPECT_EQ(boxes().texts(), QStringList{"没有选择设备！"}) << name;
    }
    // The change IP dialog opens without a selection, and its OK shows the same message.
    click(button("Button25"));
    boxes().clear();
    click(one<QPushButton>(window("ChangeIPdlg"), "Button1"));
    EXPECT_EQ(boxes().texts(), QStringList{"没有选择设备！"});
}

// --- change IP and flash ---

TEST_F(NetPage, ChangeIpSendsTheTypedAddressWithItsLeadingZerosTwice) {
    auto c = module(kModule);
    // moveOnIpChange is cleared for this module, and the stored IP setting is checked after the
    // change.
    c.moveOnIpChange = false;
    auto& m = start(c);
    search(1);
    select(0);
    click(button("Button25"));
    auto* d = window("ChangeIPdlg");
    ASSERT_TRUE(d->isVisible());
    auto* entry = one<QLineEdit>(d, "MaskEdit1");
    typeAddress(entry, "127000000005");
    m.clearRecords();
    const auto start = Clock::now();
    click(one<QPushButton>(d, "Button1"));
    // The click blocks for at least 610 ms before the dialog closes and the list empties.
    EXPECT_GE(Clock::now() - start, 610ms);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(rows(), 0);
    ASSERT_TRUE(m.waitForRequests(8, 2s));
    // The typed text with its leading zeros is sent unicast and then by broadcast. The unicast
    // pass starts with "X", and only the broadcast "W" carries the MAC.
    EXPECT_EQ(byPath(m), std::make_pair(std::vector<std::string>{"X", "L", "SIP127.000.000.005|34", "E|35"},
                                        std::vector<std::string>{"W" + m.mac(), "L", "SIP127.000.000.005|34",
                                                                 "E|35"}));
    EXPECT_EQ(m.setting("IP"), "127.000.000.005");
    EXPECT_EQ(nc::IpEntryText(entry), "127.000.000.005");  // kept for the next opening
}

TEST_F(NetPage, FlashReachesEveryModuleByBroadcast) {
    auto& a = startModule(kModule);
    auto& b = startModule(kOther);
    search(2);
    select(1);
    // Flash goes by broadcast, so both modules flash although only row 1 is selected, and the list
    // stays the same.
    const QStringList before{row(0).join('|'), row(1).join('|')};
    click(button("Button26"));
    for (auto* m : {&a, &b}) {
        ASSERT_TRUE(QTest::qWaitFor([m] { return m->flashCount() >= 1; }, 5000));
        EXPECT_TRUE(m->requests().back().viaBroadcast);
    }
    EXPECT_EQ((QStringList{row(0).join('|'), row(1).join('|')}), before);
    EXPECT_TRUE(boxes().boxes.empty());
}

// --- what an operator sees ---

// WCAG contrast of two colours, 1 to 21.
double contrast(QColor a, QColor b) {
    // WCAG relative luminance: each sRGB channel is made linear, with the 0.03928 threshold, and
    // weighted 0.2126, 0.7152 and 0.0722.
    const auto lum = [](QColor c) {
        const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    // The ratio puts the lighter colour on top: black on white gives (1+0.05)/(0+0.05) = 21, and
    // equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The contrast between a cell's text and its background as drawn: the
// background is the cell's commonest colour, the text its pixel furthest
// from it.
double cellContrast(QTreeWidget* list, int row, int column) {
    // The whole viewport is grabbed as drawn. The cell is inset by 2 px on each side, so pixels at
    // its edge do not count.
    const QImage image = list->viewport()->grab().toImage();
    const QRect cell = list->visualRect(list->model()->index(row, column)).adjusted(2, 2, -2, -2);
    std::map<QRgb, int> histogram;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) ++histogram[image.pixel(x, y)];
    const QRgb background =
        std::max_element(histogram.begin(), histogram.end(), [](auto& a, auto& b) { return a.second < b.second; })
            ->first;
    // best starts at 1, so a cell of a single colour scores 1 and fails the 4.5 threshold.
    double best = 1;
    for (const auto& [rgb, n] : histogram) best = std::max(best, contrast(QColor(rgb), QColor(background)));
    return best;
}

TEST_F(NetPage, TheSelectedRowIsReadable) {
    startModule(kModule, kFull);
    startModule(kOther);
    search(2);
    select(1);
    // 4.5 is the WCAG AA minimum for normal text, checked for every cell of both rows.
    const auto expectReadable = [&](const char* state) {
        for (int row : {0, 1})
            for (int column = 0; column < 4; ++column)
                EXPECT_GE(cellContrast(list, row, column), 4.5) << state << ", row " << row << ", column " << column;
    };
    expectReadable("selected");
    // Another window in front.
    click(button("Button17"));
    ASSERT_TRUE(window("locateForm")->isVisible());
    expectReadable("with the search-by-address dialog open");
    click(one<QPushButton>(window("locateForm"), "Button2"));
    // The main window disabled behind the property dialog.
    select(rowOf(kModule));
    click(button("Button24"));
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    // The list itself is disabled behind the dialog, so this checks the colours of disabled cells.
    ASSERT_FALSE(list->isEnabled());
    expectReadable("behind the property dialog");
    click(one<QPushButton>(props(), "Button3"));
}

// The width a control's text needs against the room it has: false, with
// what does not fit, when it is cut.
std::vector<std::string> cutTexts(QWidget* root) {
    // Returns one description for each text that is wider than its room, and is empty when
    // everything fits.
    std::vector<std::string> cut;
    const auto check = [&](const QWidget* w, const QString& text, int room) {
        const int need = w->fontMetrics().horizontalAdvance(text);
        if (need > room)
            cut.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                          std::to_string(need) + " px, has " + std::to_string(room));
    };
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible()) check(l, l->text(), l->contentsRect().width());
    // A button's room is the contents rectangle its style gives, which leaves out the bevel and
    // padding.
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        check(b, b->text(), b->style()->subElementRect(QStyle::SE_PushButtonContents, &o, b).width());
    }
    for (QLineEdit* e : root->findChildren<QLineEdit*>()) {
        // Line edits inside a combo box are skipped, because the combo items are checked on their
        // own below.
        if (!e->isVisible() || e->parentWidget()->inherits("QComboBox")) continue;
        QStyleOptionFrame o;
        o.initFrom(e);
        // lineWidth is set so that the style takes the frame off the contents rectangle.
        o.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
        const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e);
        check(e, e->displayText(), r.width() - 4);  // the edit's own margin of 2 px each side
    }
    for (QComboBox* c : root->findChildren<QComboBox*>()) {
        if (!c->isVisible()) continue;
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.editable = c->isEditable();
        const QRect r = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        // Every item is checked, not only the current one, so any choice the operator makes shows
        // whole.
        for (int i = 0; i < c->count(); ++i) check(c, c->itemText(i), r.width());
    }
    for (QGroupBox* g : root->findChildren<QGroupBox*>())
        if (g->isVisible()) check(g, g->title(), g->contentsRect().width());
    for (QTreeWidget* t : root->findChildren<QTreeWidget*>()) {
        if (!t->isVisible()) continue;
        int columns = 0;
        // What the header and the item delegate ask for each column's texts.
        QStyleOptionViewItem o;
        o.initFrom(t);
        o.font = t->font();
        o.fontMetrics = t->fontMetrics();
        o.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        for (int c = 0; c < t->columnCount(); ++c) {
            columns += t->columnWidth(c);
            std::vector<std::pair<QString, int>> needs{{t->headerItem()->text(c), t->header()->sectionSizeHint(c)}};
            for (int r = 0; r < t->topLevelItemCount(); ++r) {
                const QModelIndex index = t->model()->index(r, c);
                needs.emplace_back(index.data().toString(), t->itemDelegateForIndex(index)->sizeHint(o, index).width());
            }
            for (const auto& [text, need] : needs)
                if (need > t->columnWidth(c))
                    cut.push_back(t->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                                  std::to_string(need) + " px, has " + std::to_string(t->columnWidth(c)));
        }
        // The sum of the column widths must fit the viewport, or part of a column would be
        // scrolled out of view.
        if (columns > t->viewport()->width())
            cut.push_back(t->objectName().toStdString() + ": columns need " + std::to_string(columns) +
                          " px, the viewport has " + std::to_string(t->viewport()->width()));
    }
    return cut;
}

// At the fixed window size every text of the page and its dialogs shows
// whole, with a module whose cells are as wide as they come.
TEST_F(NetPage, ThePageAndItsDialogsShowTheirTextsWhole) {
    // Values of the greatest width: the widest dotted address and the longest names.
    const std::string wide = "127.222.222.222";
    auto c = module(wide, {{"ON", "north-dock-02"}, {"DN", "RQ71-C gate 7"}, {"DI", "255.255.255.255"},
                           {"GI", "255.255.255.254"}, {"NM", "255.255.255.248"}, {"ML", "1024"}, {"RM", "1"}});
    start(c);
    listAndRead(wide);
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    // The window keeps its fixed size of 794 by 671, so the checks hold at that size.
    EXPECT_EQ(w->size(), QSize(794, 671));
    EXPECT_EQ(cutTexts(page), std::vector<std::string>{});
    // Each of the two tabs of the property dialog is made current before its texts are checked.
    for (int tab = 0; tab < 2; ++tab) {
        auto* tabs = one<QTabWidget>(props(), "PageControl1");
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(tab).center());
        EXPECT_EQ(cutTexts(props()), std::vector<std::string>{}) << "tab " << tab;
    }
    // The advanced dialogs, opened from their tabs.
    click(one<QPushButton>(props(), "Button4"));
    EXPECT_EQ(cutTexts(serialOptions()), std::vector<std::string>{});
    click(one<QPushButton>(serialOptions(), "Button2"));
    auto* tabs = one<QTabWidget>(props(), "PageControl1");
    // Tab 0 is made current again before Button1, which opens the network options.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(0).center());
    click(one<QPushButton>(props(), "Button1"));
    EXPECT_EQ(cutTexts(networkOptions()), std::vector<std::string>{});
    click(one<QPushButton>(networkOptions(), "Button2"));
    click(one<QPushButton>(props(), "Button3"));

    for (const char* name : {"locateForm", "ChangeIPdlg"}) {
        auto* d = window(name);
        click(button(name == std::string("locateForm") ? "Button17" : "Button25"));
        ASSERT_TRUE(d->isVisible()) << name;
        typeAddress(one<QLineEdit>(d, "MaskEdit1"), "255255255255");
        EXPECT_EQ(cutTexts(d), std::vector<std::string>{}) << name;
        click(one<QPushButton>(d, "Button2"));
    }
}

// --- the network the page talks to ---

// Loopback only, with the limited broadcast routed onto it: nothing can leave.
const std::string kLoopbackNamespace =
    "ip link set lo up && ip route add broadcast 255.255.255.255 dev lo table local src 127.0.0.1";

TEST_F(NetPage, ShippedBroadcastAddressInOwnNamespace) {
    RQ71_IN_OWN_NETWORK_NAMESPACE(kLoopbackNamespace);
    // A default ModuleNetwork carries the shipped broadcast address, as the assertion below
    // confirms.
    w->NetPage->setNetwork(nc::ModuleNetwork{});
    ASSERT_EQ(w->NetPage->network().broadcastAddress, "255.255.255.255");
    std::vector<nm::NetModule*> ms;
    for (const auto& ip : {kModule, kOther}) {
        auto c = module(ip);
        c.broadcastAddress = "255.255.255.255";
        c.allowAnyAddress = true;  // inside the test's own namespace only
        ms.push_back(&start(c));
    }
    search(2);
    // The search reached both modules by the shipped broadcast address.
    for (auto* m : ms) EXPECT_TRUE(m->requests()[0].viaBroadcast);
    select(0);
    click(button("Button26"));
    for (auto* m : ms) EXPECT_TRUE(QTest::qWaitFor([m] { return m->flashCount() >= 1; }, 5000));
}

// Loopback, and an interface with an address off loopback where a module
// answers the loopback broadcast from.
const std::string kOffLoopbackNamespace =
    "ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add 10.0.0.2/24 dev v1 && "
    "ip link set v0 up && ip link set v1 up";

// A console whose broadcast address is on loopback sends nothing elsewhere:
// a module answering from off loopback is not listed, and an address typed
// for the search by address is not sent to.
TEST_F(NetPage, ALoopbackConsoleStaysOnLoopback) {
    RQ71_IN_OWN_NETWORK_NAMESPACE(kOffLoopbackNamespace);
    auto c = module("10.0.0.2");
    c.allowAnyAddress = true;  // inside the test's own namespace only
    auto& far = start(c);
    auto n = module(kModule);
    n.moveOnIpChange = false;
    auto& near = start(n);
    search(1);
    // Waiting for the far module's reply, and 300 ms after it, gives it time to be listed before
    // the single row is checked.
    ASSERT_TRUE(far.waitForRequests(1, 2s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !far.replies().empty(); }, 2000));
    QTest::qWait(300);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(0)[2], "127.0.0.2");

    auto* locate = window("locateForm");
    click(button("Button17"));
    // A typed address off loopback lists nothing, and the dialog closes.
    pasteAddress(one<QLineEdit>(locate, "MaskEdit1"), "10.0.0.2");
    click(one<QPushButton>(locate, "Button1"));
    EXPECT_FALSE(locate->isVisible());
    EXPECT_EQ(rows(), 0);

    // Every operation on the listed module: the other one hears broadcasts only.
    search(1);
    select(0);
    click(button("Button24"));
    ASSERT_TRUE(props()->isVisible()) << boxTexts().toStdString();
    click(one<QPushButton>(props(), "Button2"));
    search(1);
    select(0);
    click(button("Button26"));
    click(button("Button25"));
    typeAddress(one<QLineEdit>(window("ChangeIPdlg"), "MaskEdit1"), "127000000007");
    click(one<QPushButton>(window("ChangeIPdlg"), "Button1"));
    // Waiting for the stored IP to change ensures that the change of address has finished before
    // the records are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return near.setting("IP") == "127.000.000.007"; }, 2000));
    // The far module got no unicast request at all, and more than 20 broadcasts.
    EXPECT_EQ(byPath(far).first, std::vector<std::string>{});
    EXPECT_GT(byPath(far).second.size(), 20u);
}

}  // namespace
