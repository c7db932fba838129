// Helpers for the link layer tests: reader-information outputs with
// sentinels, a canned reader, timing, a bare loopback listener, an extra
// view on a pty slave, and a scratch working directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_peer.h"

namespace rq71link {

using rq71test::Bytes;

// 04 FF 21 + CRC: information request to any reader.
const Bytes kInfoRequestAny{0x04, 0xFF, 0x21, 0x19, 0x95};
// Version 3.42, type 9, flags 2, EU band channels 0..14, 30 dBm, scan time 10.
const Bytes kInfoData{0x03, 0x2A, 0x09, 0x02, 0x4E, 0x00, 0x1E, 0x0A};

Bytes infoReply(std::uint8_t adr, const Bytes& data = kInfoData);
// Answers every information request with infoReply(adr, data), nothing else.
rq71test::Script answeringReader(std::uint8_t adr, const Bytes& data = kInfoData);
// Never answers.
rq71test::Script silentReader();
Bytes concat(const std::vector<Bytes>& pieces);

// Every output of GetReaderInformation, filled with a sentinel so that an
// untouched output is visible.
struct ReaderInfo {
    unsigned char adr = 0xFF;
    unsigned char version[2] = {0xA5, 0xA5};
    unsigned char type = 0xA5;
    unsigned char flags[2] = {0xA5, 0xA5};
    unsigned char dmax = 0xA5, dmin = 0xA5, power = 0xA5, scan = 0xA5;

    int get(int portHandle);
    bool operator==(const ReaderInfo&) const = default;
};

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    long long ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Polls pred every few ms until it holds or timeoutMs passes.
template <class Pred>
bool eventually(Pred pred, int timeoutMs = 5000) {
    Stopwatch w;
    while (!pred()) {
        if (w.ms() > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A listener on 127.0.0.1 that never answers; connections wait in its
// backlog until accepted.
class LoopbackListener {
public:
    explicit LoopbackListener(int port = 0);  // 0: any free port
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // A pending connection, or -1 when none comes within timeoutMs.
    int accept(int timeoutMs);
    void close();

private:
    int fd_ = -1;
    int port_ = 0;
};

struct Drained {
    Bytes bytes;
    bool closed = false;  // the other side closed within the time
};
// Reads a connection until the other side closes it or timeoutMs passes.
Drained drainUntilClosed(int fd, int timeoutMs);

// A second descriptor on a pty slave, opened before the library's exclusive
// open, to look at the line settings and the input queue.
class TtyView {
public:
    explicit TtyView(const std::string& path);
    ~TtyView();
    TtyView(const TtyView&) = delete;
    TtyView& operator=(const TtyView&) = delete;

    bool ok() const { return fd_ >= 0; }
    unsigned outputRate() const;
    unsigned inputRate() const;
    bool eightNoneOne() const;  // 8 data bits, no parity, one stop bit
    int queued() const;         // bytes received and not yet read

private:
    int fd_ = -1;
};

// Makes a fresh directory the working directory; restores the old one and
// removes the directory (and its files) at the end.
class ScopedTempCwd {
public:
    ScopedTempCwd();
    ~ScopedTempCwd();
    ScopedTempCwd(const ScopedTempCwd&) = delete;
    ScopedTempCwd& operator=(const ScopedTempCwd&) = delete;

    const std::string& path() const { return dir_; }
    std::vector<std::string> filesEndingWith(const std::string& suffix) const;
    void touch(const std::string& name) const;
    void remove(const std::string& name) const;

private:
    std::string dir_, old_;
};

std::string readFile(const std::string& path);
// YYMMDDhhmm.log of the current local minute.
std::string logNameNow();

}  // namespace rq71link
