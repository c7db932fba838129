// Shared by the fuzz targets: the serial link on the fake port, and a
// checked stop for a broken promise (libFuzzer reports the abort).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "RQ71_C.h"
#include "link/link_state.h"
#include "link/os/fake_wire.h"

namespace rq71fuzz {

constexpr int kCom = 1;
constexpr int kNet = 5000;

inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// COM 1 raw-opened on the fake port, once per process.
inline void openSerialOnce() {
    static const bool opened = OpenCom(kCom, 5) == RQ71_OK;
    require(opened, "the fake port opens");
}

}  // namespace rq71fuzz
