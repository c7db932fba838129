// RQ71_C.dll driven through its import library, as a Windows program uses
// it, against simulated readers (scripts/windows.sh starts them):
//   --com N --tcp P              a reader with the mixed_field scenario
//   --silent-com N --silent-tcp P    a reader that never answers
//   --bad-crc-com N --bad-crc-tcp P  a reader whose replies fail the CRC
// The COM numbers are the simulators' pseudo-terminals, mapped in the Wine
// prefix's dosdevices. The DLL's ReadFile and WriteFile calls are counted
// through its import table. Prints one line per case and "N passed, N failed".
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RQ71_C.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Options {
    int com = 0, tcp = 0, silentCom = 0, silentTcp = 0, badCrcCom = 0, badCrcTcp = 0;
};
Options g_opt;
char g_ip[] = "127.0.0.1";

// ---- checks -----------------------------------------------------------

std::vector<std::string> g_failures;  // of the running case

std::string hex(const unsigned char* p, std::size_t n) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

void fail(int line, const std::string& what) { g_failures.push_back("line " + std::to_string(line) + ": " + what); }

void expectEq(long long actual, long long expected, const char* what, int line) {
    if (actual != expected)
        fail(line, std::string(what) + " is " + std::to_string(actual) + ", expected " + std::to_string(expected));
}
void expectBytes(const unsigned char* actual, const Bytes& expected, const char* what, int line) {
    if (std::memcmp(actual, expected.data(), expected.size()) != 0)
        fail(line, std::string(what) + " is " + hex(actual, expected.size()) + ", expected " +
                       hex(expected.data(), expected.size()));
}
void expectWithin(DWORD ms, DWORD lo, DWORD hi, const char* what, int line) {
    if (ms < lo || ms > hi)
        fail(line, std::string(what) + " took " + std::to_string(ms) + " ms, expected " + std::to_string(lo) +
                       " to " + std::to_string(hi));
}
#define EXPECT_EQ(a, b) expectEq(static_cast<long long>(a), static_cast<long long>(b), #a, __LINE__)
#define EXPECT_BYTES(a, ...) expectBytes(a, Bytes{__VA_ARGS__}, #a, __LINE__)
#define EXPECT_WITHIN(ms, lo, hi) expectWithin(ms, lo, hi, #ms, __LINE__)

// The library's time-outs are checked from below (they must really wait)
// and loosely from above: Wine under emulation is slow and the machine shared.
constexpr DWORD kSlack = 4000;

double nowMs() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

template <class F>
DWORD timed(F&& f) {
    const double start = nowMs();
    f();
    return static_cast<DWORD>(nowMs() - start);
}

// ---- the DLL's port reads and writes, counted ----------------------------

// The DLL's calls of ReadFile and WriteFile pass through these once main has
// put them into its import address table. Only the serial links use them
// (the frame log writes through the C runtime); the reads are timed.
struct PortCalls {
    int reads = 0, writes = 0, emptyReads = 0;
    double longestReadMs = 0, shortestReadMs = 1e9;
};
PortCalls g_calls;
decltype(&ReadFile) g_readFile = nullptr;
decltype(&WriteFile) g_writeFile = nullptr;

BOOL WINAPI countedReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD got, LPOVERLAPPED ov) {
    const double start = nowMs();
    const BOOL ok = g_readFile(h, buf, n, got, ov);
    const double ms = nowMs() - start;
    ++g_calls.reads;
    if (ok && got && *got == 0) ++g_calls.emptyReads;
    if (ms > g_calls.longestReadMs) g_calls.longestReadMs = ms;
    if (ms < g_calls.shortestReadMs) g_calls.shortestReadMs = ms;
    return ok;
}

BOOL WINAPI countedWriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov) {
    ++g_calls.writes;
    return g_writeFile(h, buf, n, done, ov);
}

// Points the DLL's import of KERNEL32!name at hook; returns what it pointed
// at, or null if the DLL does not import it by that name.
void* replaceImport(HMODULE dll, const char* name, void* hook) {
    auto* base = reinterpret_cast<unsigned char*>(dll);
    const LONG ntOffset = reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + ntOffset);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "KERNEL32.dll") != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD was = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) return nullptr;
            void* const former = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            return former;
        }
    }
    return nullptr;
}

bool countPortCalls() {
    const HMODULE dll = GetModuleHandleA("RQ71_C.dll");
    if (!dll) return false;
    g_readFile = reinterpret_cast<decltype(&ReadFile)>(
        replaceImport(dll, "ReadFile", reinterpret_cast<void*>(&countedReadFile)));
    g_writeFile = reinterpret_cast<decltype(&WriteFile)>(
        replaceImport(dll, "WriteFile", reinterpret_cast<void*>(&countedWriteFile)));
    return g_readFile && g_writeFile;
}

// ---- helpers ------------------------------------------------------------

unsigned char kZeroPassword[4] = {0, 0, 0, 0};

struct Info {
    unsigned char adr = 0xFF, version[2] = {}, type = 0, flags[2] = {}, dmax = 0, dmin = 0, power = 0, scan = 0;
};

int readerInformation(int handle, Info& i) {
    return GetReaderInformation(&i.adr, i.version, &i.type, i.flags, &i.dmax, &i.dmin, &i.power, &i.scan, handle);
}

// WSAStartup calls the library has left outstanding show as whether this
// program, which never starts Windows Sockets itself, may create a socket.
bool socketsStarted() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    closesocket(s);
    return true;
}

// One link to the scenario's reader, opened the way the console opens it.
struct Link {
    const char* name;
    int (*open)(unsigned char* adr, int* handle);
    int (*close)(int handle);
};

int openSerial(unsigned char* adr, int* handle) { return OpenComPort(g_opt.com, adr, 5, handle); }
int openTcp(unsigned char* adr, int* handle) { return OpenNetPort(g_opt.tcp, g_ip, adr, handle); }
int closeSerial(int handle) { return CloseSpecComPort(handle); }
int closeTcp(int handle) { return CloseNetPort(handle); }

const Link kLinks[] = {{"COM", openSerial, closeSerial}, {"TCP", openTcp, closeTcp}};

// Calls an exported constructor as a Windows compiler does: a this-call
// (on i686 the object in ECX) whose result is the object.
void* callConstructor(FARPROC fn, void* self) {
#if defined(__i386__)
    void* result;
    __asm__ volatile("call *%2" : "=a"(result), "+c"(self) : "r"(fn) : "edx", "memory", "cc");
    return result;
#else
    using Constructor = void* (*)(void*);
    return reinterpret_cast<Constructor>(reinterpret_cast<void (*)()>(fn))(self);
#endif
}

// ---- cases --------------------------------------------------------------

void exportedSamplesAndCrc() {
    EXPECT_EQ(fnTZQ3307(), 42);
    EXPECT_EQ(nTZQ3307, 0);
    CTZQ3307 a, b;
    EXPECT_EQ(&(a = b) == &a, 1);

    unsigned char frame[7] = {0x04, 0xFF, 0x21};
    GetCRC(frame, 3);
    EXPECT_BYTES(frame + 3, 0x19, 0x95);
    EXPECT_EQ(CheckCRC(frame, 5), 0);
    EXPECT_BYTES(frame + 5, 0x00, 0x00);
    frame[1] ^= 0x10;
    EXPECT_EQ(CheckCRC(frame, 5), RQ71_CRC_ERROR);

    // The decorated names resolve to what the import library bound, and
    // the exported constructor is a this-call member returning the object.
    const HMODULE dll = GetModuleHandleA("RQ71_C.dll");
    EXPECT_EQ(dll != nullptr, 1);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "?GetCRC@@YGXPAEH@Z")) == reinterpret_cast<void*>(&GetCRC),
              1);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "_OpenCom@8")) == reinterpret_cast<void*>(&OpenCom), 1);
    EXPECT_EQ(reinterpret_cast<int*>(GetProcAddress(dll, "?nTZQ3307@@3HA")) == &nTZQ3307, 1);
    const FARPROC construct = GetProcAddress(dll, "??0CTZQ3307@@QAE@XZ");
    EXPECT_EQ(construct != nullptr && callConstructor(construct, &a) == &a, 1);
}

void handlesOutsideTheRanges() {
    int handle = 0;
    unsigned char adr = 0;
    EXPECT_EQ(OpenCom(256, 0), RQ71_INVALID_HANDLE);
    EXPECT_EQ(OpenNetPort(80, g_ip, &adr, &handle), RQ71_INVALID_HANDLE);
    Info i;
    EXPECT_EQ(readerInformation(300, i), RQ71_INVALID_HANDLE);
    EXPECT_EQ(readerInformation(g_opt.com, i), RQ71_INVALID_HANDLE);  // never opened
    EXPECT_EQ(CloseSpecComPort(g_opt.com), 0);
    EXPECT_EQ(CloseNetPort(g_opt.tcp), 0);
    // BaudCode 3 is refused and leaves the port free for the next open.
    EXPECT_EQ(OpenCom(g_opt.com, 3), RQ71_COMMUNICATION_ERROR);
    EXPECT_EQ(OpenCom(g_opt.com, 5), 0);
    EXPECT_EQ(CloseSpecComPort(g_opt.com), 0);
}

void commandsOver(const Link& link) {
    unsigned char adr = 0xFF;
    int handle = 0;
    const bool tcp = link.open == openTcp;
    EXPECT_EQ(socketsStarted(), 0);
    EXPECT_EQ(link.open(&adr, &handle), 0);
    EXPECT_EQ(handle, tcp ? g_opt.tcp : g_opt.com);
    EXPECT_EQ(adr, 0x00);
    EXPECT_EQ(socketsStarted(), tcp ? 1 : 0);
    int again = 0;
    EXPECT_EQ(link.open(&adr, &again), RQ71_PORT_ALREADY_OPEN);

    Info i;
    EXPECT_EQ(readerInformation(handle, i), 0);
    EXPECT_BYTES(i.version, 3, 1);
    EXPECT_EQ(i.type, 0x09);
    EXPECT_BYTES(i.flags, 0x03, 0x4E);  // flags, then dmaxfre again
    EXPECT_EQ(i.dmax, 0x4E);            // EU band, channels 0 to 14
    EXPECT_EQ(i.dmin, 0x00);
    EXPECT_EQ(i.power, 30);
    EXPECT_EQ(i.scan, 10);

    // Three tags answer; the read-protected fourth does not.
    unsigned char list[RQ71_REPLY_CAPACITY];
    int total = 0, cards = 0;
    EXPECT_EQ(Inventory_G2(&adr, 0, 0, 0, list, &total, &cards, handle), 0x01);
    EXPECT_EQ(cards, 3);
    EXPECT_EQ(total, 13 + 13 + 17);
    EXPECT_BYTES(list, 12, 0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0x01, 12);
    EXPECT_BYTES(list + 26, 16, 0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40);

    unsigned char epc[12] = {0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0x01};
    unsigned char words[4] = {0xCA, 0xFE, 0xBE, 0xEF}, data[250] = {};
    int err = 0;
    EXPECT_EQ(WriteCard_G2(&adr, epc, 3, 2, 4, words, kZeroPassword, 0, 0, 0, 0, 12, &err, handle), 0);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(ReadCard_G2(&adr, epc, 3, 1, 3, kZeroPassword, 0, 0, 0, data, 12, &err, handle), 0);
    EXPECT_BYTES(data, 0x00, 0x00, 0xCA, 0xFE, 0xBE, 0xEF);
    EXPECT_EQ(ReadCard_G2(&adr, epc, 2, 10, 4, kZeroPassword, 0, 0, 0, data, 12, &err, handle), 0xFC);
    EXPECT_EQ(err, 0x03);  // memory overrun, from the tag

    unsigned char uid[8] = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ReadCard_6B(&adr, uid, 8, 4, data, &err, handle), 0);
    EXPECT_BYTES(data, 0x01, 0x02, 0x03, 0x04);

    EXPECT_EQ(link.close(handle), 0);
    EXPECT_EQ(socketsStarted(), 0);
    if (!tcp) EXPECT_EQ(readerInformation(handle, i), RQ71_INVALID_HANDLE);
    EXPECT_EQ(link.open(&adr, &handle), 0);  // the close freed it
    EXPECT_EQ(link.close(handle), 0);
}

void silentReader() {
    unsigned char adr = 0xFF;
    int handle = 0;
    // A probe waits about 510 ms on a serial link, 500 ms on TCP; the open
    // makes two before it gives up and closes the link again. On the serial
    // link each probe is one write and one empty read: the silence limit
    // lies 10 ms inside the read's time-out, so a second read means the
    // library's clock misjudged the first one.
    for (int open = 0; open < 10; ++open) {
        g_calls = {};
        const DWORD ms =
            timed([&] { EXPECT_EQ(OpenComPort(g_opt.silentCom, &adr, 5, &handle), RQ71_COMMUNICATION_ERROR); });
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(g_calls.writes, 2);
        EXPECT_EQ(g_calls.reads, 2);
        EXPECT_EQ(g_calls.emptyReads, 2);
        EXPECT_WITHIN(ms, 2 * 480, 2 * 510 + kSlack);
        if (open == 0 || open == 9)
            std::printf("       silent open %d: %lu ms, reads of %.1f to %.1f ms\n", open + 1,
                        static_cast<unsigned long>(ms), g_calls.shortestReadMs, g_calls.longestReadMs);
    }
    const DWORD ms =
        timed([&] { EXPECT_EQ(OpenNetPort(g_opt.silentTcp, g_ip, &adr, &handle), RQ71_COMMUNICATION_ERROR); });
    EXPECT_WITHIN(ms, 2 * 480, 2 * 500 + kSlack);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(socketsStarted(), 0);

    // The raw open does not probe; the first command then times out after
    // one empty read.
    Info i;
    EXPECT_EQ(OpenCom(g_opt.silentCom, 5), 0);
    g_calls = {};
    EXPECT_WITHIN(timed([&] { EXPECT_EQ(readerInformation(g_opt.silentCom, i), RQ71_COMMUNICATION_ERROR); }), 480,
                  510 + kSlack);
    EXPECT_EQ(g_calls.reads, 1);
    EXPECT_EQ(CloseSpecComPort(g_opt.silentCom), 0);
}

void badCrcReplies() {
    Info i;
    EXPECT_EQ(OpenCom(g_opt.badCrcCom, 5), 0);
    EXPECT_EQ(readerInformation(g_opt.badCrcCom, i), RQ71_CRC_ERROR);
    EXPECT_EQ(i.adr, 0xFF);  // outputs untouched
    EXPECT_EQ(CloseSpecComPort(g_opt.badCrcCom), 0);

    // The bare TCP open stays until the process ends: CloseNetPort closes
    // only links that OpenNetPort accepted.
    EXPECT_EQ(OpenNet(g_opt.badCrcTcp, g_ip), 0);
    EXPECT_EQ(readerInformation(g_opt.badCrcTcp, i), RQ71_CRC_ERROR);
    unsigned char adr = 0xFF;
    int handle = 0;
    EXPECT_EQ(OpenComPort(g_opt.badCrcCom, &adr, 5, &handle), RQ71_COMMUNICATION_ERROR);
}

// With writelog.txt present at the open, the exchange is logged in a text
// file named after the minute, one CR LF per line.
void frameLogInTextMode() {
    char tmp[MAX_PATH], dir[MAX_PATH], before[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    std::snprintf(dir, sizeof dir, "%srq71-log-%lu", tmp, GetCurrentProcessId());
    GetCurrentDirectoryA(sizeof before, before);
    EXPECT_EQ(CreateDirectoryA(dir, nullptr) != 0, 1);
    EXPECT_EQ(SetCurrentDirectoryA(dir) != 0, 1);
    std::FILE* f = std::fopen("writelog.txt", "w");
    if (f) std::fclose(f);

    unsigned char adr = 0xFF;
    int handle = 0;
    Info i;
    EXPECT_EQ(OpenComPort(g_opt.com, &adr, 5, &handle), 0);
    EXPECT_EQ(readerInformation(handle, i), 0);
    EXPECT_EQ(CloseSpecComPort(handle), 0);

    std::string log;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA("*.log", &found);
    int files = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            ++files;
            EXPECT_EQ(std::strlen(found.cFileName), 14);  // YYMMDDhhmm.log
            if (std::FILE* in = std::fopen(found.cFileName, "rb")) {
                char buf[4096];
                std::size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) log.append(buf, n);
                std::fclose(in);
            }
            DeleteFileA(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(files >= 1, 1);
    EXPECT_EQ(log.find("]; W ; 04 FF 21 19 95 ; \r\n") != std::string::npos, 1);
    EXPECT_EQ(log.find("]; R ; 0D") != std::string::npos, 1);  // the reply may take several reads
    EXPECT_EQ(log.find("\r\r") == std::string::npos, 1);
    EXPECT_EQ(log.size() > 2 && log.compare(log.size() - 2, 2, "\r\n") == 0, 1);

    DeleteFileA("writelog.txt");
    SetCurrentDirectoryA(before);
    RemoveDirectoryA(dir);
}

struct Case {
    std::string name;
    std::function<void()> run;
};

bool parse(int argc, char** argv) {
    struct {
        const char* flag;
        int* value;
    } const flags[] = {{"--com", &g_opt.com},
                       {"--tcp", &g_opt.tcp},
                       {"--silent-com", &g_opt.silentCom},
                       {"--silent-tcp", &g_opt.silentTcp},
                       {"--bad-crc-com", &g_opt.badCrcCom},
                       {"--bad-crc-tcp", &g_opt.badCrcTcp}};
    for (int a = 1; a + 1 < argc; a += 2) {
        bool known = false;
        for (const auto& f : flags)
            if (std::strcmp(argv[a], f.flag) == 0) {
                *f.value = std::atoi(argv[a + 1]);
                known = true;
            }
        if (!known) return false;
    }
    for (const auto& f : flags)
        if (*f.value <= 0) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!parse(argc, argv)) {
        std::fprintf(stderr,
                     "usage: %s --com N --tcp PORT --silent-com N --silent-tcp PORT --bad-crc-com N "
                     "--bad-crc-tcp PORT\n",
                     argv[0]);
        return 2;
    }
    if (!countPortCalls()) {
        std::fprintf(stderr, "cannot count the DLL's ReadFile and WriteFile calls\n");
        return 1;
    }
    std::vector<Case> cases = {{"ExportedSamplesAndCrc", exportedSamplesAndCrc},
                               {"HandlesOutsideTheRanges", handlesOutsideTheRanges}};
    for (const Link& link : kLinks) cases.push_back({std::string("CommandsOver") + link.name, [&link] {
                                                         commandsOver(link);
                                                     }});
    cases.push_back({"SilentReader", silentReader});
    cases.push_back({"BadCrcReplies", badCrcReplies});
    cases.push_back({"FrameLogInTextMode", frameLogInTextMode});

    int passed = 0, failed = 0;
    for (const Case& c : cases) {
        g_failures.clear();
        const DWORD ms = timed(c.run);
        if (g_failures.empty()) {
            ++passed;
            std::printf("[ OK ] %s (%lu ms)\n", c.name.c_str(), static_cast<unsigned long>(ms));
        } else {
            ++failed;
            std::printf("[FAIL] %s\n", c.name.c_str());
            for (const std::string& f : g_failures) std::printf("       %s\n", f.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
