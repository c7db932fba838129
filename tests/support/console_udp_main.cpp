// main of the console tests that talk UDP to simulated network modules: a
// private loopback network where the machine allows one, a QApplication
// offscreen, message boxes that the tests answer, and a console whose
// broadcasts stay on loopback unless a test chooses otherwise.
#include <QApplication>

#include <gtest/gtest.h>

#include "netconfig/device_list_page.h"
#include "platform/message_boxes.h"
#include "support/private_network.h"
#include "testing/console_harness.h"

int main(int argc, char** argv) {
    rq71::test::EnterPrivateLoopbackNetwork();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    rq71::console::netconfig::DeviceListPage::setDefaultNetwork({"127.255.255.255"});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RQ71_Cdemomain"));
    rq71::console::platform::setMessageBoxes(&rq71::console::testing::boxes());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
