// Windows serial backend. The port's own interval and total time-outs
// (COMMTIMEOUTS) make the read waits; a capped read asks for fewer bytes so
// that its total time-out ends within the cap.
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "link/os/deadline.h"
#include "link/os/serial_port.h"
#include "link/os/system.h"

namespace rq71::os {
namespace {

constexpr DWORD kQueueBytes = 1024;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

HANDLE h(void* p) noexcept { return static_cast<HANDLE>(p); }

}  // namespace

bool SerialPort::open(int comNumber) noexcept {
    if (handle_) return false;
    wchar_t name[32];
    std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\COM%d", comNumber);
    // No sharing: a second open of the port fails while this one holds it.
    const HANDLE port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return false;
    SetCommMask(port, EV_RXCHAR);
    SetupComm(port, kQueueBytes, kQueueBytes);
    handle_ = port;
    return true;
}

bool SerialPort::close() noexcept {
    if (!handle_) return true;
    if (!CloseHandle(h(handle_))) return false;
    handle_ = nullptr;
    timeouts_ = {};
    return true;
}

bool SerialPort::configure(int bitRate) noexcept {
    if (!handle_) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h(handle_), &dcb)) return false;
    if (bitRate > 0) dcb.BaudRate = static_cast<DWORD>(bitRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    return SetCommState(h(handle_), &dcb) != 0;
}

bool SerialPort::setTimeouts(const SerialTimeouts& t) noexcept {
    if (!handle_) return false;
    COMMTIMEOUTS ct{};
    if (!GetCommTimeouts(h(handle_), &ct)) return false;
    ct.ReadIntervalTimeout = static_cast<DWORD>(t.intervalMs);
    ct.ReadTotalTimeoutMultiplier = static_cast<DWORD>(t.readPerByteMs);
    ct.ReadTotalTimeoutConstant = static_cast<DWORD>(t.readConstantMs);
    ct.WriteTotalTimeoutMultiplier = static_cast<DWORD>(t.writePerByteMs);
    ct.WriteTotalTimeoutConstant = static_cast<DWORD>(t.writeConstantMs);
    if (!SetCommTimeouts(h(handle_), &ct)) return false;
    timeouts_ = t;
    return true;
}

void SerialPort::purge() noexcept {
    if (handle_) PurgeComm(h(handle_), kPurgeAll);
}

int SerialPort::read(std::uint8_t* buf, int max, int capMs) noexcept {
    if (!handle_ || max <= 0) return -1;
    int want = max;
    if (capMs >= 0) {
        const int waiting = queued();
        if (waiting > 0) {
            want = std::min(max, waiting);  // there already: no wait
        } else if (capMs == 0) {
            return 0;
        } else if (timeouts_.readPerByteMs > 0) {
            want = std::clamp((capMs - timeouts_.readConstantMs) / timeouts_.readPerByteMs, 1, max);
        }
    }
    const Deadline deadline(monotonicMs(), timeouts_.readPerByteMs * want + timeouts_.readConstantMs);
    DWORD got = 0;
    if (ReadFile(h(handle_), buf, static_cast<DWORD>(want), &got, nullptr)) return static_cast<int>(got);
    // A port that fails at once (device gone) still takes its time-out, so
    // that callers retrying until their deadline do not spin.
    sleepMs(deadline.leftMs(monotonicMs()));
    return -1;
}

int SerialPort::queued() noexcept {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!handle_ || !ClearCommError(h(handle_), &errors, &stat)) return 0;
    return static_cast<int>(stat.cbInQue);
}

int SerialPort::write(const std::uint8_t* buf, int n) noexcept {
    if (!handle_) return -1;
    DWORD done = 0;
    if (!WriteFile(h(handle_), buf, static_cast<DWORD>(n), &done, nullptr) && done == 0) return -1;
    return static_cast<int>(done);
}

}  // namespace rq71::os
