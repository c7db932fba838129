// A program built the way Visual C++ builds one (Microsoft's C++ ABI: its
// decorations, calling conventions and this-calls; no C runtime) and linked
// with RQ71_C.h and RQ71_C.lib alone, plus KERNEL32 for its own needs.
// wintest/CMakeLists.txt builds it with clang-cl and lld-link;
// scripts/windows.sh runs it under Wine.
//
// It refers to every item of the header, so the loader refuses to start it
// when an import name of RQ71_C.lib is not exported. Then each bound
// address must be the one the DLL gives for its exported name, and calls
// through each kind of item (C function, decorated function, variable,
// member) must behave. Prints one line per failure; the exit status is
// their number.
#include "RQ71_C.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long n, unsigned long* done,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
}

namespace {

unsigned g_failures = 0;

void print(const char* text) {
    unsigned long n = 0;
    while (text[n]) ++n;
    unsigned long done = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, n, &done, nullptr);
}

void check(bool ok, const char* what) {
    if (ok) return;
    ++g_failures;
    print("[FAIL] ");
    print(what);
    print("\n");
}

template <class T>
const void* address(T* item) {
    return reinterpret_cast<const void*>(item);
}

struct Bound {
    const char* exported;
    const void* address;
};

// The address of a member function: one pointer for a class without bases.
const void* memberAddress(CTZQ3307& (CTZQ3307::*member)(const CTZQ3307&)) {
    static_assert(sizeof member == sizeof(void*));
    const void* p = nullptr;
    __builtin_memcpy(&p, &member, sizeof p);
    return p;
}

void everyNameBinds() {
    // Built at run time: the address of an imported item is read from the
    // import table the loader filled in.
    const Bound bound[] = {
        {"?GetCRC@@YGXPAEH@Z", address(&GetCRC)},
        {"?CheckCRC@@YGHPAEH@Z", address(&CheckCRC)},
        {"?SendDataToPort@@YGHPAEIH@Z", address(&SendDataToPort)},
        {"?GetDataFromPort@@YGHPAEPAHH@Z", address(&GetDataFromPort)},
        {"?GetQueryDataFromPort@@YGHPAEPAHH@Z", address(&GetQueryDataFromPort)},
        {"_OpenCom@8", address(&OpenCom)},
        {"?OpenNet@@YGHHPAD@Z", address(&OpenNet)},
        {"OpenComPort", address(&OpenComPort)},
        {"AutoOpenComPort", address(&AutoOpenComPort)},
        {"CloseComPort", address(&CloseComPort)},
        {"CloseSpecComPort", address(&CloseSpecComPort)},
        {"OpenNetPort", address(&OpenNetPort)},
        {"CloseNetPort", address(&CloseNetPort)},
        {"GetReaderInformation", address(&GetReaderInformation)},
        {"Writedfre", address(&Writedfre)},
        {"WriteComAdr", address(&WriteComAdr)},
        {"WriteScanTime", address(&WriteScanTime)},
        {"Writebaud", address(&Writebaud)},
        {"SetPowerDbm", address(&SetPowerDbm)},
        {"BuzzerAndLEDControl", address(&BuzzerAndLEDControl)},
        {"SetRelay", address(&SetRelay)},
        {"SetAccuracy", address(&SetAccuracy)},
        {"SetOffsetTime", address(&SetOffsetTime)},
        {"SetTriggerTime", address(&SetTriggerTime)},
        {"SetWGParameter", address(&SetWGParameter)},
        {"SetWorkMode", address(&SetWorkMode)},
        {"GetWorkModeParameter", address(&GetWorkModeParameter)},
        {"ReadActiveModeData", address(&ReadActiveModeData)},
        {"SetFhssMode", address(&SetFhssMode)},
        {"GetFhssMode", address(&GetFhssMode)},
        {"Inventory_G2", address(&Inventory_G2)},
        {"ReadCard_G2", address(&ReadCard_G2)},
        {"WriteCard_G2", address(&WriteCard_G2)},
        {"WriteBlock_G2", address(&WriteBlock_G2)},
        {"EraseCard_G2", address(&EraseCard_G2)},
        {"WriteEPC_G2", address(&WriteEPC_G2)},
        {"SetCardProtect_G2", address(&SetCardProtect_G2)},
        {"DestroyCard_G2", address(&DestroyCard_G2)},
        {"SetReadProtect_G2", address(&SetReadProtect_G2)},
        {"SetMultiReadProtect_G2", address(&SetMultiReadProtect_G2)},
        {"RemoveReadProtect_G2", address(&RemoveReadProtect_G2)},
        {"CheckReadProtected_G2", address(&CheckReadProtected_G2)},
        {"SetEASAlarm_G2", address(&SetEASAlarm_G2)},
        {"CheckEASAlarm_G2", address(&CheckEASAlarm_G2)},
        {"LockUserBlock_G2", address(&LockUserBlock_G2)},
        {"Inventory_6B", address(&Inventory_6B)},
        {"inventory2_6B", address(&inventory2_6B)},
        {"ReadCard_6B", address(&ReadCard_6B)},
        {"WriteCard_6B", address(&WriteCard_6B)},
        {"LockByte_6B", address(&LockByte_6B)},
        {"CheckLock_6B", address(&CheckLock_6B)},
        {"?fnTZQ3307@@YGHXZ", address(&fnTZQ3307)},
        {"?nTZQ3307@@3HA", address(&nTZQ3307)},
        {"??4CTZQ3307@@QAEAAV0@ABV0@@Z", memberAddress(&CTZQ3307::operator=)},
    };
    void* const dll = GetModuleHandleA("RQ71_C.dll");
    check(dll != nullptr, "RQ71_C.dll is not loaded");
    for (const Bound& b : bound) check(b.address == GetProcAddress(dll, b.exported), b.exported);
}

void callsBehave() {
    unsigned char frame[7] = {0x04, 0xFF, 0x21};
    GetCRC(frame, 3);
    check(frame[3] == 0x19 && frame[4] == 0x95, "GetCRC of 04 FF 21 is not 19 95");
    check(CheckCRC(frame, 5) == 0, "CheckCRC refuses a frame with its own CRC");
    check(fnTZQ3307() == 42, "fnTZQ3307() is not 42");
    check(nTZQ3307 == 0, "nTZQ3307 is not 0");
    CTZQ3307 a, b;
    check(&(a = b) == &a, "CTZQ3307::operator= does not return its object");

    unsigned char adr = 0xFF, version[2], type, flags[2], dmax, dmin, power, scan;
    check(OpenCom(256, 0) == RQ71_INVALID_HANDLE, "OpenCom(256, 0) is not an invalid handle");
    check(GetReaderInformation(&adr, version, &type, flags, &dmax, &dmin, &power, &scan, 300) ==
              RQ71_INVALID_HANDLE,
          "a command on PortHandle 300 is not an invalid handle");
    check(CloseComPort() == 0, "CloseComPort with nothing open fails");
}

}  // namespace

extern "C" unsigned long __stdcall rq71_msvc_start(void*) {
    everyNameBinds();
    callsBehave();
    print(g_failures == 0 ? "[ OK ] every item of RQ71_C.h binds through RQ71_C.lib\n" : "[FAIL] RQ71_C.lib\n");
    ExitProcess(g_failures);
}
