/*
 * Builds the console's seven windows, records each one's objectName as it is created, and only
 * then wires the main window and its network page to the progress window and the five network
 * dialogs. The destructor tears the windows down in the reverse order.
 */
#include "console_windows.h"

#include "netconfig/device_list_page.h"

namespace rq71::console {

// The resets run in reverse creation order, so every dialog and the progress window are gone
// before the main window that was handed pointers to them.
ConsoleWindows::~ConsoleWindows() {
    serialOptions.reset();
    networkOptions.reset();
    properties.reset();
    changeIp.reset();
    locate.reset();
    progress.reset();
    main.reset();
}

std::unique_ptr<ConsoleWindows> createConsoleWindows() {
    auto w = std::make_unique<ConsoleWindows>();
    // Each call appends one objectName, so creationOrder ends with seven names in the order the
    // windows are made below.
    auto note = [&w](QWidget* created) { w->creationOrder << created->objectName(); };
    w->main = std::make_unique<TfrmRQ71_Cdemomain>();
    note(w->main.get());
    w->progress = std::make_unique<TfrmProgress>();
    note(w->progress.get());
    w->locate = std::make_unique<netconfig::TlocateForm>();
    note(w->locate.get());
    w->changeIp = std::make_unique<netconfig::TChangeIPdlg>();
    note(w->changeIp.get());
    w->properties = std::make_unique<netconfig::TfSetdlg>();
    note(w->properties.get());
    w->networkOptions = std::make_unique<netconfig::TfNhSetDlg>();
    note(w->networkOptions.get());
    w->serialOptions = std::make_unique<netconfig::TfPhSetDlg>();
    note(w->serialOptions.get());
    // Wiring waits until all seven windows exist, because each call takes pointers to the others;
    // ownership stays with ConsoleWindows.
    w->main->setProgressWindow(w->progress.get());
    w->main->setNetworkDialogs({w->locate.get(), w->changeIp.get(), w->properties.get(), w->networkOptions.get(),
                                w->serialOptions.get()});
    // The page gets the same five dialogs; attachDialogs also links the dialogs back to the page
    // and to one another.
    w->main->NetPage->attachDialogs(w->locate.get(), w->changeIp.get(), w->properties.get(), w->networkOptions.get(),
                                    w->serialOptions.get());
    return w;
}

}  // namespace rq71::console
