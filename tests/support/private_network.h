// Gives the test process a network namespace of its own, with only loopback
// up, when the machine allows it: the simulated modules' 127.0.0.x:65535 are
// then private to this process and its children, so test runs in other build
// folders at the same time cannot collide with it. Elsewhere the process stays
// on the machine's loopback (and ctest's RESOURCE_LOCK keeps one run's tests
// apart). Call first thing in main, before any thread or socket. Does
// nothing in a test re-run by RQ71_IN_OWN_NETWORK_NAMESPACE.
#pragma once

namespace rq71::test {

void EnterPrivateLoopbackNetwork();

}  // namespace rq71::test
