// One reader's worker process: opens its link (retrying with growing
// back-off), runs inventory rounds, sends events and status to the gateway
// and runs its requests. Talks to the gateway on wire::kWorkerFd and ends
// with the gateway (parent-death signal).
#pragma once

#include <string>
#include <sys/types.h>

namespace rq71::gateway {

int workerMain(const std::string& readerName, pid_t gatewayPid);

}  // namespace rq71::gateway
