// main of the UDP tests that need a Qt event loop but no windows.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/private_network.h"

int main(int argc, char** argv) {
    rq71::test::EnterPrivateLoopbackNetwork();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
