// A peer that plays the reader with exact bytes, over a pseudo-terminal or a
// loopback TCP listener: for each request frame it receives, a script gives
// the reply as pieces, with pauses between them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rq71test {

using Bytes = std::vector<std::uint8_t>;

// A frame with its CRC appended: Len is computed from the body.
Bytes frameWithCrc(Bytes bodyWithoutLen);
// Reply frame: Len, adr, cmd, status, data, CRC.
Bytes replyFrame(std::uint8_t adr, std::uint8_t cmd, std::uint8_t status, const Bytes& data = {});

struct Reply {
    std::vector<Bytes> pieces;  // sent in order
    int pauseMs = 0;            // between two pieces
    int delayMs = 0;            // before the first piece
};
using Script = std::function<Reply(const Bytes& request)>;

class ScriptedPeer {
public:
    enum class Kind { Pty, Tcp };
    explicit ScriptedPeer(Kind kind);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    void setScript(Script s);
    // Pty: the slave device path. Tcp: the listening port.
    const std::string& devicePath() const { return path_; }
    int tcpPort() const { return port_; }
    // Points RQ71_C_COM<n> at the pty.
    void bindCom(int n) const;

    // Bytes sent on its own, outside any request.
    void sendRaw(const Bytes& b);
    // Drops the TCP connection (the next one is accepted again).
    void dropConnection();

    std::vector<Bytes> requests();
    // Waits until at least n request frames were received.
    bool waitRequests(std::size_t n, int timeoutMs = 3000);

private:
    void run();

    Kind kind_;
    int master_ = -1, slaveKeep_ = -1, listen_ = -1, conn_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    int port_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    Script script_;
    std::vector<Bytes> requests_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace rq71test
