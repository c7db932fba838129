// What opening a serial or TCP link with a reader probe has in common.
#pragma once

#include "RQ71_C.h"
#include "link/frame_log.h"
#include "link/link_state.h"
#include "link/reader_probe.h"
#include "link/transport.h"

namespace rq71 {

constexpr int kOpenAttempts = 5;

// Up to five attempts to open the link's port or connection, then the
// probe; the link is accepted once a reader answers, and closed again when
// none does. Runs under the link lock.
template <class Attempt>
int openAndProbe(int port, Attempt attempt, unsigned char* comAdr, int* portHandle) noexcept {
    int rc = RQ71_COMMUNICATION_ERROR;
    for (int i = 0; i < kOpenAttempts && rc != RQ71_OK; ++i) rc = attempt();
    if (rc != RQ71_OK) {
        *portHandle = -1;
        return RQ71_COMMUNICATION_ERROR;
    }
    *portHandle = port;
    unsigned char adr = 0xFF;
    if (probeReader(port, &adr) != RQ71_OK) {
        transportFor(port)->close(port);
        *portHandle = -1;
        return RQ71_COMMUNICATION_ERROR;
    }
    *comAdr = adr;
    linkState().portOpen[port] = 1;
    evaluateLogSwitch(port);
    return RQ71_OK;
}

}  // namespace rq71
