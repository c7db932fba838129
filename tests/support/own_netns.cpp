/*
 * Decides whether a test runs in a network namespace of its own and, from the outer process,
 * launches that run. A namespace is identified by the device and inode of /proc/self/ns/net. The
 * outer process passes that identity in an environment variable, which marks the re-executed copy
 * and lets the copy check that it really is in a different namespace. The launch first finds which
 * unshare flags work, then re-runs only the current test and maps its exit status to passed,
 * failed or unavailable.
 */
#include "support/own_netns.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "support/child_process.h"

namespace rq71::test {

namespace {

constexpr const char* kParentVar = "RQ71_TEST_NETNS_PARENT";
constexpr int kSetupFailed = 77;

std::string ownNamespace() {
    struct stat st {};
    if (::stat("/proc/self/ns/net", &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

bool ReexecutedInNamespace() { return std::getenv(kParentVar) != nullptr; }

bool InFreshNetworkNamespace() {
    const char* parent = std::getenv(kParentVar);
    const auto own = ownNamespace();
    return parent != nullptr && !own.empty() && own != parent;
}

NamespaceOutcome RunCurrentTestInOwnNetworkNamespace(const std::string& setupScript) {
    const auto parent = ownNamespace();
    if (parent.empty()) return {NamespaceRun::Unavailable, "no /proc/self/ns/net: network namespaces unavailable"};

    std::string flags;
    // -rn adds a user namespace with the caller mapped to root, for runs without privilege. The
    // first flag that can run true is kept.
    for (const char* f : {"-n", "-rn"}) {
        try {
            if (RunProgram({"unshare", f, "true"}) == 0) {
                flags = f;
                break;
            }
        } catch (const std::exception&) {
            return {NamespaceRun::Unavailable, "no unshare program: network namespaces unavailable"};
        }
    }
    if (flags.empty())
        return {NamespaceRun::Unavailable,
                "network namespaces unavailable here: both 'unshare -n' and 'unshare -rn' failed"};

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // In sh -c, $0 and $@ take self and the filter argument that follow the script, so exec
    // replaces the shell with this test binary. A failing setup exits with 77 before that.
    const std::string script =
        "(" + setupScript + ") || exit " + std::to_string(kSetupFailed) + "\nexec \"$0\" \"$@\"";
    const int status = RunProgram({"unshare", flags, "--", "sh", "-c", script, self, "--gtest_filter=" + filter},
                                  {std::string(kParentVar) + "=" + parent});
    if (status == 0) return {NamespaceRun::Passed, {}};
    if (status == kSetupFailed)
        return {NamespaceRun::Unavailable,
                "the test network could not be set up inside the namespace (see the messages above)"};
    return {NamespaceRun::Failed, "the test failed inside its network namespace (exit status " +
                                      std::to_string(status) + ", output above)"};
}

}  // namespace rq71::test
