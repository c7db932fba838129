// What the gateway and a worker say to each other over their socket pair:
// lines of "<kind> <json>". The gateway first sends "config <n>" and the n
// bytes of the configuration file's text, then "cmd" lines; the worker sends
// "event", "status" and "reply" lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rq71::gateway::wire {

// The descriptor a worker finds its socket on.
inline constexpr int kWorkerFd = 3;

// Writes all of `bytes`, waiting while the socket is full. False when the
// peer has gone.
bool writeAll(int fd, std::string_view bytes);

// Splits what arrives on a descriptor into lines.
class LineReader {
public:
    // Reads what is there now (one read). False at end of stream or on an
    // error; lines already complete stay available.
    bool fill(int fd);
    // The next complete line without its end; false when there is none.
    bool next(std::string& line);
    // Reads exactly n bytes (after what is buffered), blocking.
    bool take(int fd, std::size_t n, std::string& out);

private:
    std::string buf_;
    std::size_t pos_ = 0;
};

// "event {..}" -> kind "event", body "{..}".
struct Line {
    std::string_view kind;
    std::string_view body;
};
Line split(std::string_view line);

}  // namespace rq71::gateway::wire
