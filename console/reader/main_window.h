// The console's main window: the frame of the pages. It holds the tab
// widget, the status bar, the pages, the progress window and the close
// rule, and lends the pages the link and the command log.
#pragma once

#include <QMainWindow>
#include <QString>

#include <vector>

#include "netconfig/send_and_wait.h"
#include "reader/link_state.h"
#include "reader/reader_page.h"

class QTabWidget;

namespace rq71::console {

namespace platform {
class IdleHook;
}
namespace netconfig {
class DeviceListPage;
}
class AnalysisPage;
class EpcPage;
class Iso6BPage;
class ParameterPage;
class StatusPanel;
class TfrmProgress;

class TfrmRQ71_Cdemomain : public QMainWindow, private PageHost {
    Q_OBJECT
public:
    explicit TfrmRQ71_Cdemomain(QWidget* parent = nullptr);
    ~TfrmRQ71_Cdemomain() override;

    // Windows created after this one that it works with.
    void setProgressWindow(TfrmProgress* progress) { progress_ = progress; }
    void setNetworkDialogs(std::vector<QWidget*> dialogs) { networkDialogs_ = std::move(dialogs); }

    QString panelText(int panel) const;
    platform::IdleHook* idleHook() const { return idle_; }

    // The link to the reader, lent to the pages.
    LinkState& link() override { return link_; }
    bool CloseRequested = false;

    // Network module state of the configuration page: the latest datagram on
    // either of the window's endpoints, and the page itself.
    netconfig::ReplyFields NetReply;
    netconfig::DeviceListPage* NetPage = nullptr;

    void AddCmdLog(const QString& text, int returnCode, int errorCode) override;

    void FormCreate();
    void PageControl1Change(int index);
    void Action_GetReaderInformationUpdate();

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_CMD = nullptr;
    QWidget* TabSheet_EPCC1G2 = nullptr;
    QWidget* TabSheet_6B = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* StatusBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void connectHandlers();
    void setPanelText(int panel, const QString& text) override;
    bool closeRequested() const override { return CloseRequested; }
    int chosenBand() const override;
    void showFirstPage() override;
    TfrmProgress* progress() override { return progress_; }

    LinkState link_;
    ParameterPage* parameters_ = nullptr;
    EpcPage* epc_ = nullptr;
    Iso6BPage* iso6b_ = nullptr;
    AnalysisPage* analysis_ = nullptr;
    // Every reader page, in tab order.
    std::vector<ReaderPage*> pages_;
    platform::IdleHook* idle_ = nullptr;
    TfrmProgress* progress_ = nullptr;
    std::vector<QWidget*> networkDialogs_;
    StatusPanel* panels_[3] = {};
};

}  // namespace rq71::console
