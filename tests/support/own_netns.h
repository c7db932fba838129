// Runs a test inside a network namespace that the test itself creates, so
// that it may send to the limited broadcast address or to private addresses:
// the namespace has no link to the machine's own network, so nothing it
// sends can leave it. The test re-executes itself under "unshare -n" (or
// "unshare -rn"), runs a set-up script there, and the copy inside runs the
// test's body.
//
//   TEST(Suite, Name) {
//       RQ71_IN_OWN_NETWORK_NAMESPACE(kSetupScript);
//       ... body, run only inside the namespace ...
//   }
//
// Skipped, with the reason, where namespaces cannot be made.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace rq71::test {

enum class NamespaceRun { Passed, Failed, Unavailable };

struct NamespaceOutcome {
    NamespaceRun result;
    std::string message;
};

// True in the copy of the test that runs inside the namespace.
bool ReexecutedInNamespace();
// Inside: whether this process's network namespace differs from the one the
// outer test ran in; the body must not send anything otherwise.
bool InFreshNetworkNamespace();
// Outside: runs the current test again in a new network namespace, after
// `setupScript` (sh) has run there; exit status 77 of the script means the
// namespace could not be set up.
NamespaceOutcome RunCurrentTestInOwnNetworkNamespace(const std::string& setupScript);

}  // namespace rq71::test

#define RQ71_IN_OWN_NETWORK_NAMESPACE(setupScript)                                                        \
    do {                                                                                                 \
        if (!::rq71::test::ReexecutedInNamespace()) {                                                    \
            const auto rq71Outcome = ::rq71::test::RunCurrentTestInOwnNetworkNamespace(setupScript);     \
            if (rq71Outcome.result == ::rq71::test::NamespaceRun::Unavailable)                           \
                GTEST_SKIP() << rq71Outcome.message;                                                     \
            ASSERT_EQ(rq71Outcome.result, ::rq71::test::NamespaceRun::Passed) << rq71Outcome.message;    \
            return;                                                                                      \
        }                                                                                                \
        ASSERT_TRUE(::rq71::test::InFreshNetworkNamespace())                                             \
            << "still in the outer network namespace: refusing to run the body";                         \
    } while (0)
