// main of the console tests: a QApplication (offscreen unless a platform is
// set) and message boxes that the tests answer.
#include <QApplication>

#include <gtest/gtest.h>

#include "netconfig/device_list_page.h"
#include "platform/language.h"
#include "platform/message_boxes.h"
#include "testing/console_harness.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // No console test's search leaves loopback.
    rq71::console::netconfig::DeviceListPage::setDefaultNetwork({"127.255.255.255"});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RQ71_Cdemomain"));
    rq71::console::platform::useChineseQtTexts(app);
    rq71::console::platform::setMessageBoxes(&rq71::console::testing::boxes());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
