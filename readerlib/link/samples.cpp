// Sample items of the export table; they carry no function.
#include "RQ71_C.h"

RQ71_API int nTZQ3307 = 0;

RQ71_API int RQ71_CALL fnTZQ3307(void) { return 42; }

CTZQ3307::CTZQ3307() = default;

CTZQ3307& CTZQ3307::operator=(const CTZQ3307&) { return *this; }

#if defined(_WIN32)
namespace rq71 {
// The DLL exports this as the constructor (see RQ71_C.def): a Windows
// constructor is a this-call member that returns the object, which the C++
// constructor above does not promise.
struct SampleConstructor {
    SampleConstructor* construct() noexcept;
};
SampleConstructor* SampleConstructor::construct() noexcept { return this; }
}  // namespace rq71
#endif
