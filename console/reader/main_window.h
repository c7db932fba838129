// The console's main window: frame, link state, connection panel, command
// log and reader parameter page. Every widget's objectName is its control
// name, and handler names follow control and event.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <vector>

#include "netconfig/send_and_wait.h"
#include "reader/link_state.h"
#include "reader/reader_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace rq71::console {

namespace platform {
class IdleHook;
}
namespace netconfig {
class DeviceListPage;
}
class CloseUpComboBox;
class StatusPanel;
class AnalysisPage;
class EpcPage;
class Iso6BPage;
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

    // Command log.
    void AddCmdLog(const QString& text, int returnCode, int errorCode) override;

    // Shared helpers.
    void InitComList();
    void InitReaderList();
    void RefreshStatus();
    void ClearLastInfo();

    // Handlers (public so that the frame's own code paths can be driven).
    void FormCreate();
    void PageControl1Change(int index);
    void Action_GetReaderInformationUpdate();

    void Action_OpenCOMExecute();
    void Action_CloseCOMExecute();
    void ComboBox_AlreadyOpenCOMCloseUp();
    void ComboBox_COMChange();
    void opnetClick();
    void closenetClick();
    void RD_PortClick();
    void RD_NetClick();

    void Action_GetReaderInformationExecute();
    void Action_SetReaderInformationExecute(bool factory);
    void RadioButton_bandClick(int bandCode);
    void CheckBox_SameFreClick();
    void ComboBox_dfreSelect(int tag);
    void Button_relayClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    QWidget* buildParameterPage();
    QWidget* buildConnectionPanel();
    QWidget* buildInformationGroup();
    QWidget* buildSettingsGroup();
    QWidget* buildRelayGroup();
    QWidget* buildWorkModeGroup();
    void connectHandlers();
    void setPanelText(int panel, const QString& text) override;
    bool closeRequested() const override { return CloseRequested; }
    int chosenBand() const override { return checkedBand(); }
    void showFirstPage();
    void rebuildChannelLists(int bandCode);
    void runInformationRead();
    int checkedBand() const;
    // Port number of an entry of the open-port list, and the rate code it
    // was opened at.
    int entryPort(int index) const;
    unsigned char entryBaudCode(int index) const;
    void reopenEntry(int index);
    void resetActiveModeControls();

    static constexpr int kBaudRole = Qt::UserRole + 1;

    LinkState link_;
    EpcPage* epc_ = nullptr;
    Iso6BPage* iso6b_ = nullptr;
    AnalysisPage* analysis_ = nullptr;
    // Every reader page, in tab order (the parameter page and the EPC page
    // join as they move into classes of their own).
    std::vector<ReaderPage*> pages_;
    platform::IdleHook* idle_ = nullptr;
    TfrmProgress* progress_ = nullptr;
    std::vector<QWidget*> networkDialogs_;
    StatusPanel* panels_[3] = {};
    double lowFreq_ = 0;
    double highFreq_ = 0;

public:
    // Controls, named as in the window design.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_CMD = nullptr;
    QWidget* TabSheet_EPCC1G2 = nullptr;
    QWidget* TabSheet_6B = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* StatusBar1 = nullptr;

    // Connection panel.
    QRadioButton* RD_Port = nullptr;
    QRadioButton* RD_Net = nullptr;
    QComboBox* ComboBox_COM = nullptr;
    QLineEdit* Edit_CmdComAddr = nullptr;
    QPushButton* Button2 = nullptr;
    QComboBox* ComboBox_baud2 = nullptr;
    CloseUpComboBox* ComboBox_AlreadyOpenCOM = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QPushButton* opnet = nullptr;
    QPushButton* closenet = nullptr;

    // Reader information.
    QLineEdit* Edit_Type = nullptr;
    QLineEdit* Edit_Version = nullptr;
    QCheckBox* ISO180006B = nullptr;
    QCheckBox* EPCC1G2 = nullptr;
    QLineEdit* Edit_ComAdr = nullptr;
    QLineEdit* Edit_powerdBm = nullptr;
    QLineEdit* Edit_scantime = nullptr;
    QLineEdit* Edit_dminfre = nullptr;
    QLineEdit* Edit_dmaxfre = nullptr;
    QPushButton* Button3 = nullptr;

    // Reader settings.
    QLineEdit* Edit_NewComAdr = nullptr;
    QComboBox* ComboBox_PowerDbm = nullptr;
    QComboBox* ComboBox_dminfre = nullptr;
    QComboBox* ComboBox_dmaxfre = nullptr;
    QCheckBox* CheckBox_SameFre = nullptr;
    QComboBox* ComboBox_baud = nullptr;
    QComboBox* ComboBox_scantime = nullptr;
    QRadioButton* RadioButton_band[5] = {};
    QPushButton* Button5 = nullptr;
    QPushButton* Button1 = nullptr;

    // Relays.
    QComboBox* ComboBox9 = nullptr;
    QComboBox* ComboBox10 = nullptr;
    QPushButton* Button_relay = nullptr;

    // Work mode group.
    QRadioButton* RadioButton[21] = {};  // RadioButton1 .. RadioButton20 at their numbers
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QComboBox* ComboBox7 = nullptr;
    QComboBox* ComboBox_tigTime = nullptr;
    QComboBox* ComboBox_offertime = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label40 = nullptr;
    QLabel* Label41 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button_TiggerTime = nullptr;
    QPushButton* Button_GetTiggerTime = nullptr;
    QPushButton* Button_offertime = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTimer* Timer1 = nullptr;
    // Keeps a tick of Timer1 from starting a read while one is in progress.
    bool ActiveReadBusy = false;

    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button10Click();
    void Button_TiggerTimeClick();
    void Button_GetTiggerTimeClick();
    void Button_offertimeClick();
    void SpeedButton2Click();
    void Timer1Timer();
    void Button9Click();
    void ComboBox4Change();
    void RadioButton5Click();
    void RadioButton7Click();
    void RadioButton8Click();
    void RadioButton9Click();
    void RadioButton10Click();
    void RadioButton11Click();
    void RadioButton12Click();
    void RadioButton13Click();
    void RadioButton18Click();
    void RadioButton19Click();
    void RadioButton16Click();
    void RadioButton17Click();

private:
    void connectWorkModeGroup();
    // Steps 1 to 5 of the read-back, from the reply's first 12 bytes.
    void applyWorkModeReply(const unsigned char* reply);
    unsigned char modeStateBits() const;
    unsigned char memoryAreaCode() const;
    bool multiTagOrEas() const;
    std::vector<unsigned char> activeData_;


};

}  // namespace rq71::console
