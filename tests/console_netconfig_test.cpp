// The "TCPIP配置" page and its dialogs, offscreen, against simulated network
// modules on 127.0.0.2 and 127.0.0.3. Broadcasts go to 127.255.255.255; the
// shipped 255.255.255.255 runs only inside a network namespace of the test's
// own (NetPageOwnNamespace).
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netconfig/device_list_page.h"
#include "netconfig/ip_entry.h"
#include "netconfig/property_dialog.h"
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

const std::string kModule = "127.0.0.2";
const std::string kOther = "127.0.0.3";
const std::string kLoopbackBroadcast = "127.255.255.255";

// Every setting of a module, distinct from the defaults.
const Settings kFull{{"ON", "dock"},       {"DN", "gate-7"}, {"PN", "4001"},        {"TP", "0"},
                     {"RM", "1"},          {"CM", "1"},      {"CT", "42"},          {"FC", "1"},
                     {"DT", "1"},          {"BR", "7"},      {"PR", "2"},           {"BB", "0"},
                     {"RC", "1"},          {"ML", "1024"},   {"MD", "25"},          {"DI", "127.0.0.9"},
                     {"DP", "7001"},       {"GI", "127.0.0.254"}, {"NM", "255.255.0.0"}};

class NetPage : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        page = w->NetPage;
        ASSERT_NE(page, nullptr);
        page->setNetwork({kLoopbackBroadcast});
        pickPage(w, w->TabSheet2);
    }
    void TearDown() override {
        for (auto& m : modules) m->stop();
        ConsoleTest::TearDown();
    }

    nm::NetModule& startModule(const std::string& address, Settings settings = {},
                               const std::vector<std::string>& faults = {}, bool move = true,
                               const std::string& broadcast = kLoopbackBroadcast, bool anyAddress = false) {
        nm::NetModuleConfig c;
        c.address = address;
        c.broadcastAddress = broadcast;
        c.allowAnyAddress = anyAddress;
        c.settings = std::move(settings);
        c.moveOnIpChange = move;
        for (const auto& f : faults) c.faults.push_back(nm::ParseFault(f));
        modules.push_back(std::make_unique<nm::NetModule>(std::move(c)));
        modules.back()->start();
        return *modules.back();
    }

    int rows() const { return page->ListView1->topLevelItemCount(); }
    QStringList row(int i) const {
        const auto* item = page->ListView1->topLevelItem(i);
        QStringList out;
        for (int c = 0; c < 4; ++c) out << item->text(c);
        return out;
    }
    void select(int i) { page->ListView1->setCurrentItem(page->ListView1->topLevelItem(i)); }
    // Searches by broadcast until n rows are listed.
    void search(int n) {
        click(page->Button13);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows() >= n; }, 5000)) << rows();
    }
    // Lists the module on kModule and reads its settings.
    void listAndRead() {
        search(1);
        select(0);
        click(page->Button24);
    }
    static std::vector<std::string> texts(const std::vector<nm::ReceivedRequest>& rs) {
        std::vector<std::string> out;
        for (const auto& r : rs) out.push_back(r.text);
        return out;
    }
    // Clicks into the entry at its start and types.
    static void enterAddress(QLineEdit* entry, const QString& keys) {
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Home);
        typeKeys(entry, keys);
    }
    nc::TfSetdlg* props() const { return windows->properties.get(); }

    nc::DeviceListPage* page = nullptr;
    std::vector<std::unique_ptr<nm::NetModule>> modules;
};

// The read's requests, in order, when every one is answered at once.
std::vector<std::string> readSequence(const std::string& mac) {
    std::vector<std::string> out{"X", "W" + mac, "L"};
    for (const auto& s : nc::kSettings) out.push_back(nc::GetRequest(s.field));
    return out;
}

// --- page and search by broadcast ---

TEST_F(NetPage, PageHoldsTheListFiveButtonsAndFiveHelpLines) {
    const QStringList captions{"搜        索", "指定搜索", "设         置", "修  改  IP", "设备闪灯"};
    const char* names[] = {"Button13", "Button17", "Button24", "Button25", "Button26"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(find<QPushButton>(names[i])->text(), captions[i]);
    auto* list = find<QTreeWidget>("ListView1");
    const QStringList headers{"序    号", "MAC", "IP", "用户名/设备名"};
    const int widths[] = {60, 180, 180, 180};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->headerItem()->text(c), headers[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QStringList help;
    for (auto* l : page->GroupBox_Notes->findChildren<QLabel*>()) help << l->text();
    EXPECT_EQ(page->GroupBox_Notes->title(), QStringLiteral("说   明"));
    EXPECT_EQ(help, (QStringList{"搜    索： 通过广播协议查找本地局域网设备，该操作无法查找跨网段设备",
                                 "指定搜索： 通过IP地址查找指定设备，多数用于查找跨网段设备",
                                 "设    置： 用于配置指定设备参数", "修 改 IP： 在线修改指定设备IP地址",
                                 "设备闪灯： 点击该按纽，指定设备将会快速闪灯，用于现场快速识别设备"}));
}

TEST_F(NetPage, SearchListsEachModuleOnceNumberedInReplyOrder) {
    // The second module answers first.
    auto& a = startModule(kModule, {{"ON", "dock"}, {"DN", "gate"}}, {"late=300@X"});
    auto& b = startModule(kOther, {{"ON", ""}, {"DN", ""}});
    search(2);
    EXPECT_EQ(row(0), (QStringList{"1", QString::fromStdString(b.mac()), "127.0.0.3", ""}));
    EXPECT_EQ(row(1), (QStringList{"2", QString::fromStdString(a.mac()), "127.0.0.2", "dock/gate"}));
    EXPECT_EQ(page->Properties.IpAddress, kModule);
    EXPECT_EQ(page->Properties.UserName, "dock");
    EXPECT_TRUE(a.requests()[0].viaBroadcast);

    // A second answer from a listed module adds nothing; a new search starts numbering at 1.
    page->IdUDPServer2->setDestination({kOther, 65535});
    page->IdUDPServer2->send("X");
    QTest::qWait(300);
    EXPECT_EQ(rows(), 2);
    a.setFaults({});
    b.setFaults({nm::ParseFault("silent")});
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
    const std::vector<Case> cases{
        {{{"ON", "u"}, {"DN", "/"}}, {}, 1, ""},
        {{{"ON", ""}, {"DN", "dev"}}, {}, 1, "/dev"},
        {{}, {"status=R"}, 0, ""},
    };
    for (const auto& c : cases) {
        auto& m = startModule(kModule, c.settings, c.faults);
        click(page->Button13);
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

// --- search by address ---

TEST_F(NetPage, SearchByAddressListsOnlyTheAddressedModule) {
    auto& m = startModule(kModule, {{"ON", "dock"}, {"DN", "gate"}});
    startModule(kOther);
    auto* locate = windows->locate.get();
    click(page->Button17);
    EXPECT_TRUE(locate->isVisible());
    EXPECT_EQ(nc::IpEntryText(locate->MaskEdit1), "   .   .   .   ");
    enterAddress(locate->MaskEdit1, "127000000002");
    EXPECT_EQ(nc::IpEntryText(locate->MaskEdit1), "127.000.000.002");
    // Leading zeros reach the module but never match the sender the network reports.
    click(locate->Button1);
    EXPECT_FALSE(locate->isVisible());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(m.requests().size(), 1u);

    click(page->Button17);
    locate->MaskEdit1->setText("127.0.0.2");
    EXPECT_EQ(nc::IpEntryText(locate->MaskEdit1), "127.0  .0  .2  ");
    click(locate->Button1);
    EXPECT_FALSE(locate->isVisible());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(0), (QStringList{"1", QString::fromStdString(m.mac()), "127.0.0.2", "dock/gate"}));
    EXPECT_FALSE(m.requests().back().viaBroadcast);
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(NetPage, SearchByAddressIgnoresAnotherSender) {
    startModule(kModule, {}, {"silent", "rogue=127.0.0.3"});
    auto* locate = windows->locate.get();
    click(page->Button17);
    locate->MaskEdit1->setText("127.0.0.2");
    const auto start = Clock::now();
    click(locate->Button1);
    EXPECT_GE(Clock::now() - start, 950ms);
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(locate->isVisible());
    EXPECT_EQ(locate->LastPeerIp, "127.0.0.3");  // it did arrive, and was not taken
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

    auto* locate = windows->locate.get();
    click(page->Button17);
    enterAddress(locate->MaskEdit1, "300");
    ASSERT_FALSE(boxes().boxes.empty());
    EXPECT_EQ(boxes().boxes.back().text, "错误: 300是错误的地址");
    boxes().clear();
    locate->MaskEdit1->setText(QString());
    click(locate->Button1);
    EXPECT_EQ(boxes().texts(), QStringList{"输入的IP不合法！"});
    EXPECT_TRUE(locate->isVisible());
}

// --- property read and write ---

TEST_F(NetPage, ReadFillsAll21ControlsAfterTheExactRequests) {
    auto& m = startModule(kModule, kFull);
    listAndRead();
    ASSERT_TRUE(props()->isVisible()) << boxes().texts().join('|').toStdString();
    EXPECT_FALSE(w->isEnabled());
    std::vector<nm::ReceivedRequest> reqs = m.requests();
    reqs.erase(reqs.begin());  // the search
    EXPECT_EQ(texts(reqs), readSequence(m.mac()));
    for (const auto& r : reqs) EXPECT_FALSE(r.viaBroadcast) << r.text;

    auto* d = props();
    auto* nh = windows->networkOptions.get();
    auto* ph = windows->serialOptions.get();
    const std::vector<std::pair<QString, QString>> shown{
        {d->Edit1->text(), "dock"},          {d->Edit2->text(), "gate-7"},
        {d->Edit3->text(), QString::fromStdString(m.mac())}, {d->Edit4->text(), "127.0.0.2"},
        {d->Edit5->text(), "4001"},          {d->ComboBox1->currentText(), "UDP"},
        {d->ComboBox2->currentText(), "客户端"}, {d->Edit6->text(), "127.0.0.9"},
        {d->Edit7->text(), "7001"},          {d->Edit8->text(), "127.0.0.254"},
        {d->Edit9->text(), "255.255.0.0"},   {d->ComboBox3->currentText(), "115200bps"},
        {d->ComboBox4->currentText(), "Odd"}, {d->ComboBox5->currentText(), "7bits"},
        {d->ComboBox6->currentText(), "使用"}, {d->ComboBox7->currentText(), "使用"},
        {nh->ComboBox1->currentText(), "有数据才连接"}, {nh->ComboBox2->currentText(), "42"},
        {ph->Edit1->text(), "1024"},         {ph->Edit2->text(), "25"},
        {ph->ComboBox1->currentText(), "使用"},
    };
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].first, shown[i].second) << i;
    // Client mode: enabled, the three address edits still read-only.
    for (QWidget* e : std::initializer_list<QWidget*>{d->Edit6, d->Edit7, d->Edit8, d->Edit9, d->Button1})
        EXPECT_TRUE(e->isEnabled());
    EXPECT_TRUE(d->Edit6->isReadOnly());
    EXPECT_FALSE(d->Edit7->isReadOnly());

    click(d->Button3);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(NetPage, ServerModeDisablesTheClientControls) {
    startModule(kModule, {{"RM", "0"}});
    listAndRead();
    auto* d = props();
    ASSERT_TRUE(d->isVisible());
    for (QWidget* e : std::initializer_list<QWidget*>{d->Edit6, d->Edit7, d->Edit8, d->Edit9, d->Button1})
        EXPECT_FALSE(e->isEnabled());
    pick(d->ComboBox2, 1);
    for (QLineEdit* e : {d->Edit6, d->Edit7, d->Edit8, d->Edit9}) {
        EXPECT_TRUE(e->isEnabled());
        EXPECT_FALSE(e->isReadOnly());
    }
    EXPECT_TRUE(d->Button1->isEnabled());
    click(d->Button3);
}

TEST_F(NetPage, UnansweredRequestsAreStillAllSentAndKeepEarlierValues) {
    // Neither field is part of the completeness check.
    auto& m = startModule(kModule, kFull, {"silent@GDN", "silent@GML"});
    page->Properties.MaxPacketLength = "earlier";
    listAndRead();
    ASSERT_TRUE(props()->isVisible()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(windows->serialOptions->Edit1->text(), "earlier");
    EXPECT_EQ(props()->Edit2->text(), "gate-7");  // from the answer to "X"
    std::map<std::string, int> sent;
    for (const auto& r : m.requests()) ++sent[r.text];
    EXPECT_EQ(sent["GDN|2"], 3);
    EXPECT_EQ(sent["GML|16"], 3);
    EXPECT_EQ(sent["GNM|21"], 1);
    click(props()->Button3);
}

TEST_F(NetPage, AMissingCheckedFieldEndsTheReadWithTheConnectionNotice) {
    startModule(kModule, kFull, {"silent@GNM"});
    listAndRead();
    EXPECT_EQ(boxes().texts(), QStringList{"请检查设备与pc连线状态!"});
    EXPECT_FALSE(props()->isVisible());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(NetPage, ALateReplyEndsTheNextWaitWithoutFillingIt) {
    // The answers to "GRC|15" come after its three attempts, during the wait
    // for "GML|16", whose own answer is later still.
    auto& m = startModule(kModule, kFull, {"late=3300@GRC", "late=800@GML"});
    page->Properties.OnTheFly = "0";
    page->Properties.MaxPacketLength = "earlier";
    listAndRead();
    ASSERT_TRUE(props()->isVisible()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(windows->serialOptions->Edit1->text(), "earlier");
    EXPECT_EQ(windows->serialOptions->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(windows->serialOptions->Edit2->text(), "25");
    std::map<std::string, int> sent;
    for (const auto& r : m.requests()) ++sent[r.text];
    EXPECT_EQ(sent["GRC|15"], 3);
    EXPECT_EQ(sent["GML|16"], 1);
    click(props()->Button3);
}

TEST_F(NetPage, ARogueSenderNeverFillsASetting) {
    auto& m = startModule(kModule, kFull);
    search(1);
    select(0);
    // Another host answers every request at once, the module a little later.
    m.setFaults({nm::ParseFault("late=100"), nm::ParseFault("rogue=127.0.0.3")});
    click(page->Button24);
    ASSERT_TRUE(props()->isVisible()) << boxes().texts().join('|').toStdString();
    for (QLineEdit* e : props()->findChildren<QLineEdit*>()) EXPECT_FALSE(e->text().contains("rogue")) << e->objectName().toStdString();
    EXPECT_EQ(props()->Edit1->text(), "dock");
    EXPECT_EQ(props()->Edit4->text(), "127.0.0.2");
    EXPECT_EQ(windows->serialOptions->Edit1->text(), "1024");
    int rogueReplies = 0;
    for (const auto& r : m.replies()) rogueReplies += r.fromIp == kOther;
    EXPECT_GE(rogueReplies, 22);  // it did answer, first, every request
    click(props()->Button3);
}

TEST_F(NetPage, WriteSendsBothPassesInOrderAndTheModuleApplies) {
    auto& m = startModule(kModule, kFull);
    listAndRead();
    auto* d = props();
    ASSERT_TRUE(d->isVisible());
    retype(d->Edit2, "renamed");
    retype(d->Edit1, "");
    // Cancelling the advanced dialog keeps what was typed there.
    click(d->Button4);
    EXPECT_FALSE(d->isEnabled());
    retype(windows->serialOptions->Edit1, "2048");
    click(windows->serialOptions->Button2);
    EXPECT_TRUE(d->isEnabled());

    m.clearRecords();
    const auto start = Clock::now();
    click(d->Button2);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(rows(), 0);
    EXPECT_GE(took, 1100ms);

    nc::ModuleProperties p = page->Properties;
    EXPECT_EQ(p.UserName, "");
    EXPECT_EQ(p.MaxPacketLength, "2048");
    const auto sets = nc::SetRequests(p);
    EXPECT_EQ(sets.front(), "SON|18");
    EXPECT_EQ(sets.back(), "SIP127.0.0.2|37");
    std::vector<std::string> unicast{"L"}, broadcast{"W" + m.mac(), "L" + m.mac()};
    unicast.insert(unicast.end(), sets.begin(), sets.end());
    broadcast.insert(broadcast.end(), sets.begin(), sets.end());
    unicast.push_back("E");
    broadcast.push_back("E");
    ASSERT_TRUE(m.waitForRequests(unicast.size() + broadcast.size(), 2s));
    std::vector<std::string> byUnicast, byBroadcast;
    for (const auto& r : m.requests()) (r.viaBroadcast ? byBroadcast : byUnicast).push_back(r.text);
    EXPECT_EQ(byUnicast, unicast);
    EXPECT_EQ(byBroadcast, broadcast);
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
    for (const Case& c : {Case{"8", 8, "150bps"}, Case{"11", 11, "28800bps"}, Case{"12", -1, ""}}) {
        auto& m = startModule(kModule, {{"BR", c.code}});
        listAndRead();
        ASSERT_TRUE(props()->isVisible()) << c.code;
        EXPECT_EQ(props()->ComboBox3->currentIndex(), c.index) << c.code;
        EXPECT_EQ(props()->ComboBox3->currentText(), c.text) << c.code;
        if (c.index < 0) {
            m.clearRecords();
            click(props()->Button2);
            std::vector<std::string> sent = texts(m.requests());
            EXPECT_NE(std::find(sent.begin(), sent.end(), "SBR-1|25"), sent.end());
        } else {
            click(props()->Button3);
        }
        m.stop();
        modules.clear();
    }
}

TEST_F(NetPage, OperationsNeedASelectedModule) {
    for (QPushButton* b : {page->Button24, page->Button26}) {
        boxes().clear();
        click(b);
        EXPECT_EQ(boxes().texts(), QStringList{"没有选择设备！"});
    }
    click(page->Button25);
    boxes().clear();
    click(windows->changeIp->Button1);
    EXPECT_EQ(boxes().texts(), QStringList{"没有选择设备！"});
}

// --- change IP and flash ---

TEST_F(NetPage, ChangeIpSendsTheTypedAddressWithItsLeadingZerosTwice) {
    auto& m = startModule(kModule, {}, {}, /*move=*/false);
    search(1);
    select(0);
    click(page->Button25);
    auto* d = windows->changeIp.get();
    ASSERT_TRUE(d->isVisible());
    enterAddress(d->MaskEdit1, "127000000005");
    m.clearRecords();
    const auto start = Clock::now();
    click(d->Button1);
    EXPECT_GE(Clock::now() - start, 610ms);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(rows(), 0);
    ASSERT_TRUE(m.waitForRequests(8, 2s));
    std::vector<std::string> byUnicast, byBroadcast;
    for (const auto& r : m.requests()) (r.viaBroadcast ? byBroadcast : byUnicast).push_back(r.text);
    EXPECT_EQ(byUnicast, (std::vector<std::string>{"X", "L", "SIP127.000.000.005|34", "E|35"}));
    EXPECT_EQ(byBroadcast, (std::vector<std::string>{"W" + m.mac(), "L", "SIP127.000.000.005|34", "E|35"}));
    EXPECT_EQ(m.setting("IP"), "127.000.000.005");
    EXPECT_EQ(nc::IpEntryText(d->MaskEdit1), "127.000.000.005");  // kept for the next opening
}

TEST_F(NetPage, FlashReachesEveryModuleByBroadcast) {
    auto& a = startModule(kModule);
    auto& b = startModule(kOther);
    search(2);
    select(1);
    const QStringList before{row(0).join('|'), row(1).join('|')};
    click(page->Button26);
    for (auto* m : {&a, &b}) {
        ASSERT_TRUE(QTest::qWaitFor([m] { return m->flashCount() >= 1; }, 5000));
        EXPECT_TRUE(m->requests().back().viaBroadcast);
    }
    EXPECT_EQ((QStringList{row(0).join('|'), row(1).join('|')}), before);
    EXPECT_TRUE(page->Properties.IpAddress == kModule || page->Properties.IpAddress == kOther);
    EXPECT_TRUE(boxes().boxes.empty());
}

// --- the shipped broadcast address, inside a network namespace of the test's own ---

// Loopback only, with the limited broadcast routed onto it: nothing can leave.
const std::string kLoopbackNamespace =
    "ip link set lo up && ip route add broadcast 255.255.255.255 dev lo table local src 127.0.0.1";

TEST_F(NetPage, ShippedBroadcastAddressInOwnNamespace) {
    RQ71_IN_OWN_NETWORK_NAMESPACE(kLoopbackNamespace);
    page->setNetwork(nc::ModuleNetwork{});
    ASSERT_EQ(page->network().broadcastAddress, "255.255.255.255");
    auto& a = startModule(kModule, {}, {}, true, "255.255.255.255", true);
    auto& b = startModule(kOther, {}, {}, true, "255.255.255.255", true);
    search(2);
    EXPECT_TRUE(a.requests()[0].viaBroadcast);
    EXPECT_TRUE(b.requests()[0].viaBroadcast);
    select(0);
    click(page->Button26);
    for (auto* m : {&a, &b}) EXPECT_TRUE(QTest::qWaitFor([m] { return m->flashCount() >= 1; }, 5000));
}

}  // namespace
