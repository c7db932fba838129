// main of the UDP tests without Qt.
#include <gtest/gtest.h>

#include "support/private_network.h"

int main(int argc, char** argv) {
    rq71::test::EnterPrivateLoopbackNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
