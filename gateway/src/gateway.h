// The gateway process: starts one worker per reader, restarts a worker that
// ends, hands what the workers say to the sink, routes requests to them, and
// stops them all when it ends.
#pragma once

#include <string>

#include "config.h"

namespace rq71::gateway {

// Runs until SIGINT or SIGTERM; 0 after a clean stop.
int runGateway(const GatewayConfig& config, const std::string& configText, const std::string& selfExe);

// --check: opens each link once, one after the other; 0 when all answered.
int checkLinks(const GatewayConfig& config);

}  // namespace rq71::gateway
