// What the command tests share: the reader addresses and fill bytes they
// use, and one row of their tables: a call, the frame it must send, the
// reply it gets, its result and what its outputs must then hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "support/byte_helpers.h"
#include "support/scripted_peer.h"

namespace rq71test {

constexpr std::uint8_t kAdr = 0x07;       // the caller's reader address
constexpr std::uint8_t kReplyAdr = 0x03;  // the address the reader answers with
constexpr std::uint8_t kFill = 0xA5;      // bytes no command should touch
constexpr int kUntouched = 0x5A5A;        // ints no command should touch

template <class Outputs>
struct CommandCase {
    const char* name;
    std::function<int(Outputs&)> call;
    Bytes request;  // the frame sent, as each table says; empty: nothing may be sent
    Bytes reply;    // empty: the reader stays silent
    int result;
    std::function<void(Outputs&)> expect = [](Outputs&) {};
};

template <class Outputs>
std::string caseName(const ::testing::TestParamInfo<CommandCase<Outputs>>& p) {
    return p.param.name;
}

template <class Outputs>
void PrintTo(const CommandCase<Outputs>& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace rq71test
