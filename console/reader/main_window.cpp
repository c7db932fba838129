// The frame of the main window: the pages, the status bar, start-up, the
// page switch, the idle rules and the close.
#include "reader/main_window.h"

#include <QCloseEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "netconfig/device_list_page.h"
#include "platform/events.h"
#include "platform/message_boxes.h"
#include "reader/analysis_page.h"
#include "reader/command_log.h"
#include "reader/epc_page.h"
#include "reader/iso6b_page.h"
#include "reader/parameter_page.h"
#include "reader/progress_window.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"
#include "widgets/widgets.h"

namespace rq71::console {

using namespace ui;

TfrmRQ71_Cdemomain::TfrmRQ71_Cdemomain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmRQ71_Cdemomain"));
    setWindowTitle(QStringLiteral("RQ71-C Demo Software v2.6"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(windowFont());
    buildWindow();
    setFixedSize(794, 671);
    // Connected only after the tabs exist: adding the first tab to a QTabWidget already emits
    // currentChanged, which would otherwise call the pages' shown() and left() while the window is
    // still being built.
    connectHandlers();
    // Two idle rules. The first updates the controls that depend on the link, but only while the
    // parameter page is current. The second tells each reader page whether it is the page now
    // shown.
    idle_ = new platform::IdleHook(this);
    idle_->addRule([this] { Action_GetReaderInformationUpdate(); });
    idle_->addRule([this] {
        for (ReaderPage* p : pages_) p->idle(p == PageControl1->currentWidget());
    });
    // Runs last, once the pages, the handlers and the idle hook all exist.
    FormCreate();
}

TfrmRQ71_Cdemomain::~TfrmRQ71_Cdemomain() = default;

int TfrmRQ71_Cdemomain::chosenBand() const { return parameters_->checkedBand(); }

// panel is 0..2, one of the three panels made in buildWindow.
QString TfrmRQ71_Cdemomain::panelText(int panel) const { return panels_[panel]->text(); }

void TfrmRQ71_Cdemomain::setPanelText(int panel, const QString& text) { panels_[panel]->setText(text); }

// The command line of the status bar; a tag error also raises its box.
void TfrmRQ71_Cdemomain::AddCmdLog(const QString& text, int returnCode, int errorCode) {
    // Only the low byte decides the outcome: any nonzero low byte is logged as a failure, whatever
    // the higher bytes hold.
    const int rc = returnCode & 0xFF;
    QString line;
    if (rc != 0) {
        line = QStringLiteral(" “") + text + QStringLiteral("” 指令返回=0x") + hex2(rc) + QStringLiteral("(") +
               ReturnCodeText(static_cast<unsigned char>(rc)) + QStringLiteral(")");
        // -1 means there is no tag error, so a failed command with -1 writes only the status line.
        if (errorCode != -1) {
            line += QStringLiteral("\r\nErrorCode=0x") + hex2(errorCode) + QStringLiteral("(") +
                    TagErrorText(static_cast<unsigned char>(errorCode & 0xFF)) + QStringLiteral(")");
            platform::errorNotice(this, line);
        }
    } else {
        line = QStringLiteral(" “") + text + QStringLiteral("” : 执行成功");
    }
    // Reset after every entry, success or failure, so the next entry starts with no tag error
    // recorded.
    link_.LastErrorCode = -1;
    // Panel 0 holds only the latest entry, with a time prefix; each call replaces the previous
    // text.
    setPanelText(0, timeText() + line);
}

void TfrmRQ71_Cdemomain::showFirstPage() {
    // Showing a page from code is no page change of the operator's.
    const QSignalBlocker block(PageControl1);
    PageControl1->setCurrentWidget(TabSheet_CMD);
}

void TfrmRQ71_Cdemomain::buildWindow() {
    auto* client = new QWidget(this);
    auto* v = new QVBoxLayout(client);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    PageControl1 = named(new QTabWidget(client), "PageControl1");
    v->addWidget(PageControl1, 1);

    // The pages are built inside the window, so that their controls measure
    // with the window's font.
    TabSheet_CMD = parameters_ = new ParameterPage(*this, this);
    TabSheet_EPCC1G2 = epc_ = new EpcPage(*this, this);
    TabSheet_6B = iso6b_ = new Iso6BPage(*this, this);
    TabSheet1 = analysis_ = new AnalysisPage(*this, this);
    // Only the four reader pages are listed. The network tab is not a ReaderPage, so it gets no
    // shown, left, idle or followLink call.
    pages_ = {parameters_, epc_, iso6b_, analysis_};
    TabSheet2 = named(new QWidget, "TabSheet2");
    // The network page builds into TabSheet2 and fills NetReply. The lambda lets it check
    // CloseRequested, so it can see that a close has started.
    NetPage = new netconfig::DeviceListPage(TabSheet2, this, NetReply, [this] { return CloseRequested; });
    PageControl1->addTab(TabSheet_CMD, QStringLiteral("读写器参数设置"));
    PageControl1->addTab(TabSheet_EPCC1G2, QStringLiteral("EPCC1-G2 Test"));
    PageControl1->addTab(TabSheet_6B, QStringLiteral("18000-6B Test"));
    PageControl1->addTab(TabSheet1, QStringLiteral("标签频点分析"));
    PageControl1->addTab(TabSheet2, QStringLiteral("TCPIP配置"));

    // Panels at fixed places, as wide as given; what passes the window edge
    // is cut off.
    StatusBar1 = named(new QWidget(client), "StatusBar1");
    // Worked example: the panels start at x 0, 602 and 660. The third panel ends at 860, so the
    // window, 794 wide, cuts off its last 66 pixels.
    const int widths[3] = {600, 56, 200};
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new StatusPanel(widths[i], StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        panels_[i]->move(x, 1);
        x += widths[i] + 2;
    }
    // The panels sit 1 pixel down, so 2 extra pixels leave a 1-pixel margin above and below.
    StatusBar1->setFixedHeight(panels_[0]->height() + 2);
    v->addWidget(StatusBar1);
    setCentralWidget(client);
}

void TfrmRQ71_Cdemomain::FormCreate() {
    // NetReply is emptied before the first page starts.
    NetReply = {};
    parameters_->start();
    showFirstPage();
}

// When the network tab is current, or no tab is current (index -1 gives null), every reader page
// gets left().
void TfrmRQ71_Cdemomain::PageControl1Change(int index) {
    QWidget* page = PageControl1->widget(index);
    for (ReaderPage* p : pages_) {
        if (p == page) p->shown();
        else p->left();
    }
}

void TfrmRQ71_Cdemomain::Action_GetReaderInformationUpdate() {
    // While another tab is shown, this rule does nothing. On the parameter tab, every reader page
    // follows the link state, the hidden pages too.
    if (PageControl1->currentWidget() != TabSheet_CMD) return;
    for (ReaderPage* p : pages_) p->followLink(link_.LinkOpen);
}

void TfrmRQ71_Cdemomain::closeEvent(QCloseEvent* event) {
    // StopAnalysis is set before the dialogs close so that a running analysis can end.
    // CloseRequested reaches the pages through closeRequested() and the network page through its
    // lambda. The progress window is checked for null because it is set only later, through
    // setProgressWindow. The close is always accepted.
    analysis_->StopAnalysis = true;
    CloseRequested = true;
    for (QWidget* d : networkDialogs_) d->close();
    if (progress_) progress_->close();
    event->accept();
}

void TfrmRQ71_Cdemomain::connectHandlers() {
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmRQ71_Cdemomain::PageControl1Change);
}

}  // namespace rq71::console
