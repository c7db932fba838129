// The console's windows, created in their fixed order.
#pragma once

#include <QStringList>

#include <memory>

#include "netconfig/dialog_shells.h"
#include "reader/main_window.h"
#include "reader/progress_window.h"

namespace rq71::console {

struct ConsoleWindows {
    std::unique_ptr<TfrmRQ71_Cdemomain> main;
    std::unique_ptr<TfrmProgress> progress;
    std::unique_ptr<netconfig::TlocateForm> locate;
    std::unique_ptr<netconfig::TChangeIPdlg> changeIp;
    std::unique_ptr<netconfig::TfSetdlg> properties;
    std::unique_ptr<netconfig::TfNhSetDlg> networkOptions;
    std::unique_ptr<netconfig::TfPhSetDlg> serialOptions;
    // objectNames in the order the windows were created.
    QStringList creationOrder;

    // Dialogs go before the main window, which they may point at.
    ~ConsoleWindows();
};

// Creates every window; shows none.
std::unique_ptr<ConsoleWindows> createConsoleWindows();

}  // namespace rq71::console
