// The search over COM1..COM12. Uses COM numbers 1 to 12, so it runs in an
// executable of its own; every one of them is pointed at a pty or at nothing.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "RQ71_C.h"
#include "support/link_helpers.h"
#include "support/scripted_peer.h"

namespace {

using namespace rq71link;
using rq71test::ScriptedPeer;
using Kind = ScriptedPeer::Kind;

// SetUp points every COM1..COM12 variable at a missing path, so a port reaches a pty only once a
// test binds it. TearDown closes every serial link, so a port found by one test is free for the
// next.
class linkAutoOpen : public ::testing::Test {
protected:
    void SetUp() override {
        for (int n = 1; n <= 12; ++n)
            ::setenv(("RQ71_C_COM" + std::to_string(n)).c_str(), "/nonexistent/rq71-auto-com", 1);
    }
    void TearDown() override { CloseComPort(); }

    // Every field starts with a sentinel, so an output the search leaves untouched is visible.
    struct Result {
        int rc = -1;
        int port = 1234;  // sentinels
        unsigned char adr = 0x55;
        int handle = 4321;
    };
    // Runs the search with baud code 5 and returns its code together with all three outputs.
    static Result search() {
        Result r;
        r.rc = AutoOpenComPort(&r.port, &r.adr, 5, &r.handle);
        return r;
    }
};

// Only COM7 has a reader. The search must report that port, use the COM number as the handle, and
// return the address from the reader's reply.
TEST_F(linkAutoOpen, FindsTheOnlyReader) {
    ScriptedPeer reader(Kind::Pty);
    reader.setScript(answeringReader(0x03));
    reader.bindCom(7);
    const Result r = search();
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.port, 7);
    EXPECT_EQ(r.handle, 7);
    EXPECT_EQ(r.adr, 0x03);
    // The link the search opened stays usable afterwards.
    ReaderInfo o;
    EXPECT_EQ(o.get(7), 0);
}

TEST_F(linkAutoOpen, PassesOverOpenPortsAndSkipsSilentOnes) {
    ScriptedPeer first(Kind::Pty), silent(Kind::Pty), second(Kind::Pty);
    first.setScript(answeringReader(0x01));
    silent.setScript(silentReader());
    second.setScript(answeringReader(0x02));
    first.bindCom(3);
    silent.bindCom(5);
    second.bindCom(9);

    // The first search stops at COM3 and never reaches COM5.
    const Result a = search();
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(a.port, 3);
    EXPECT_EQ(a.adr, 0x01);

    // The second search passes over COM3, which is already open. It probes silent COM5 and gives
    // up on it, then opens COM9.
    const Result b = search();
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.port, 9) << "COM3 is open, COM5 has no reader";
    EXPECT_EQ(b.handle, 9);
    EXPECT_EQ(b.adr, 0x02);
    EXPECT_EQ(silent.requests().size(), 2u) << "two probes on the silent port";
}

// With every port pointed at a missing path, the search fails with a communication error and sets
// both port and handle to -1.
TEST_F(linkAutoOpen, NothingFoundGivesTheResultForCom12) {
    const Result none = search();
    EXPECT_EQ(none.rc, RQ71_COMMUNICATION_ERROR);
    EXPECT_EQ(none.port, -1);
    EXPECT_EQ(none.handle, -1);

    ScriptedPeer last(Kind::Pty);
    last.setScript(answeringReader(0x00));
    last.bindCom(12);
    // The first search opens COM12. The second then finds no free reader on COM1..COM12.
    ASSERT_EQ(search().rc, 0);
    const Result again = search();
    // The failed search's code is the one from its last attempt, COM12, which is already open.
    EXPECT_EQ(again.rc, RQ71_PORT_ALREADY_OPEN) << "the code of the call for COM12";
    EXPECT_EQ(again.port, -1);
    EXPECT_EQ(again.handle, -1);
}

}  // namespace
