#include "link/link_state.h"

#include <cstring>

namespace rq71 {

void NetInput::clearLocked() noexcept {
    std::memset(buffer, 0, sizeof buffer);
    length = 0;
}

LinkState::LinkState() noexcept {
    for (auto& s : netSocket) s = os::kNoSocket;
    std::memset(sendBuffer, 0, sizeof sendBuffer);
    std::memset(receiveBuffer, 0, sizeof receiveBuffer);
    std::memset(net.buffer, 0, sizeof net.buffer);
}

namespace {
// Constructed when the library is loaded, destroyed when it is unloaded;
// open links are left to the OS.
LinkState g_state;
}  // namespace

LinkState& linkState() noexcept { return g_state; }

int replyTimeoutMs() noexcept {
    const LinkState& s = g_state;
    return s.queryMode == 1 ? s.scanTime * 100 : 1000;
}

void clearReceiveBuffer() noexcept {
    std::memset(g_state.receiveBuffer, 0, sizeof g_state.receiveBuffer);
    g_state.receiveLength = 0;
}

}  // namespace rq71
