// Load and unload of RQ71_C.dll. The library state, LinkLock's critical
// section among it, is a static object: the C++ runtime's part of the DLL
// entry constructs it before DllMain sees DLL_PROCESS_ATTACH and destroys
// it after DLL_PROCESS_DETACH. Nothing else happens on unload; links still
// open are left to the system.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
