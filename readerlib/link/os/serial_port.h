// Serial port of the OS layer. Read and write waits follow the port's
// time-outs the way the library expects of a COM port; a read hands over
// what has arrived as soon as it has any byte.
#pragma once

#include <cstdint>

namespace rq71::os {

struct SerialTimeouts {
    int intervalMs = 0;       // between two received bytes (kept for the record)
    int readPerByteMs = 0;    // read total: per requested byte ...
    int readConstantMs = 0;   // ... plus this
    int writePerByteMs = 0;
    int writeConstantMs = 0;
};

class SerialPort {
public:
#if defined(_WIN32)
    bool isOpen() const noexcept { return handle_ != nullptr; }
#else
    bool isOpen() const noexcept { return fd_ >= 0; }
#endif

    // Opens COM n exclusively, "\\.\COMn" on Windows; on POSIX the device
    // named by RQ71_C_COM<n>, else /dev/ttyS<n-1>.
    bool open(int comNumber) noexcept;
    // Closes the port; false if the OS reports a failure (the port stays).
    bool close() noexcept;
    // 8 data bits, no parity, one stop bit, raw; bitRate 0 keeps the rate.
    bool configure(int bitRate) noexcept;
    bool setTimeouts(const SerialTimeouts& t) noexcept;
    // Discards both queues of the driver.
    void purge() noexcept;
    // Reads up to max bytes; waits for the first byte at most the read total
    // time-out for max bytes, capped at capMs when capMs >= 0. Returns the
    // count (0 on time-out) or -1 on failure.
    int read(std::uint8_t* buf, int max, int capMs = -1) noexcept;
    // Bytes waiting in the input queue, without reading them.
    int queued() noexcept;
    // Writes n bytes within the write total time-out; returns bytes written or -1.
    int write(const std::uint8_t* buf, int n) noexcept;

private:
#if defined(_WIN32)
    void* handle_ = nullptr;  // HANDLE of the open port
#else
    int fd_ = -1;
#endif
    SerialTimeouts timeouts_{};
};

}  // namespace rq71::os
