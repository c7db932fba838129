// Windows clock, sleep and the frame log's file access.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "link/os/system.h"

namespace rq71::os {

namespace {

// The performance counter: a fixed rate far finer than a millisecond, that
// does not wrap while the machine runs. The tick count steps by 10 to 16 ms,
// too coarse for the 10 ms between a read's time-out and the silence limit.
struct Counter {
    std::int64_t ticks, perSecond;
};

Counter counterNow() noexcept {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return {now.QuadPart, frequency.QuadPart};
}

}  // namespace

std::int64_t monotonicMs() noexcept {
    const Counter c = counterNow();
    return c.ticks / c.perSecond * 1000 + c.ticks % c.perSecond * 1000 / c.perSecond;
}

void sleepMs(int ms) noexcept {
    if (ms <= 0) return;
    // Sleep may end up to a tick early; the pause ends by the counter.
    const Counter start = counterNow();
    const std::int64_t end = start.ticks + (static_cast<std::int64_t>(ms) * start.perSecond + 999) / 1000;
    for (Counter c = start; c.ticks < end; c = counterNow()) {
        const std::int64_t leftMs = ((end - c.ticks) * 1000 + c.perSecond - 1) / c.perSecond;
        Sleep(static_cast<DWORD>(leftMs));
    }
}

LocalTime localNow() noexcept {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

bool fileReadable(const char* name) noexcept {
    const HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

namespace {

// Security attributes that give a new file one access entry: full access for
// the user this process runs as, nothing inherited from the folder. Built
// once; the frame log holds passwords.
class OwnerOnly {
public:
    OwnerOnly() noexcept {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD needed = 0;
        const BOOL got = GetTokenInformation(token, TokenUser, user_, sizeof user_, &needed);
        CloseHandle(token);
        if (!got) return;
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
        auto* acl = reinterpret_cast<ACL*>(acl_);
        if (!InitializeAcl(acl, sizeof acl_, ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
            !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        sa_.nLength = sizeof sa_;
        sa_.lpSecurityDescriptor = &sd_;
        sa_.bInheritHandle = FALSE;
        ready_ = true;
    }
    SECURITY_ATTRIBUTES* attributes() noexcept { return ready_ ? &sa_ : nullptr; }

private:
    alignas(8) unsigned char user_[256]{};  // TOKEN_USER and its SID
    alignas(8) unsigned char acl_[256]{};
    SECURITY_DESCRIPTOR sd_{};
    SECURITY_ATTRIBUTES sa_{};
    bool ready_ = false;
};

}  // namespace

bool appendTextToPrivateFile(const char* name, const char* text, std::size_t n) noexcept {
    static OwnerOnly ownerOnly;
    SECURITY_ATTRIBUTES* const sa = ownerOnly.attributes();
    if (!sa) return false;  // no file rather than one others may read
    // The attributes apply only when the file is created.
    const HANDLE h = CreateFileA(name, FILE_APPEND_DATA, FILE_SHARE_READ, sa, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Text mode: the C runtime writes each '\n' as CR LF.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_APPEND | _O_TEXT | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; done < n && written;) {
        const int r = _write(fd, text + done, static_cast<unsigned>(n - done));
        written = r > 0;
        if (written) done += static_cast<std::size_t>(r);
    }
    return _close(fd) == 0 && written;
}

}  // namespace rq71::os
