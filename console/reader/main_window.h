// The console's main window: frame, link state, connection panel, command
// log and reader parameter page. Every widget's objectName is its control
// name, and handler names follow control and event.
#pragma once

#include <QMainWindow>
#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace rq71::console {

namespace platform {
class IdleHook;
}
class CloseUpComboBox;
class HexKeyFilter;
class StatusPanel;
class TfrmProgress;

class TfrmRQ71_Cdemomain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmRQ71_Cdemomain(QWidget* parent = nullptr);
    ~TfrmRQ71_Cdemomain() override;

    // Windows created after this one that it works with.
    void setProgressWindow(TfrmProgress* progress) { progress_ = progress; }
    void setNetworkDialogs(std::vector<QWidget*> dialogs) { networkDialogs_ = std::move(dialogs); }

    QString panelText(int panel) const;
    platform::IdleHook* idleHook() const { return idle_; }

    // Link state (lives as long as the window).
    int CurrentPortHandle = 0;
    unsigned char ComAdr = 0;
    bool LinkOpen = false;
    int OpenedHandle = -1;
    unsigned char BaudCode = 5;
    int LastReturnCode = 0;
    int LastErrorCode = -1;
    bool CloseRequested = false;
    bool StopAnalysis = false;

    // Network module state of the configuration page.
    QString NetLastReply;
    QString NetLastPeer;

    // Command log.
    void AddCmdLog(const QString& text, int returnCode, int errorCode);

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
    QWidget* buildEpcPage();
    QWidget* build6BPage();
    QWidget* buildAnalysisPage();
    void connectHandlers();
    void setPanelText(int panel, const QString& text);
    void showFirstPage();
    void addHexFilter(QLineEdit* edit);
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

    platform::IdleHook* idle_ = nullptr;
    HexKeyFilter* hexFilter_ = nullptr;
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

    // Work mode group (its behaviour comes with the work mode page).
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

    // EPC C1G2 page (frame-owned parts).
    QToolButton* SpeedButton_Query = nullptr;
    QComboBox* ComboBox_IntervalTime = nullptr;
    QTimer* Timer_Test_ = nullptr;
    QRadioButton* C_Reserve = nullptr;
    QRadioButton* C_EPC = nullptr;
    QRadioButton* C_TID = nullptr;
    QRadioButton* C_User = nullptr;
    QToolButton* SpeedButton_Read_G2 = nullptr;
    QTimer* Timer_G2_Read = nullptr;
    QRadioButton* P_Reserve = nullptr;
    QRadioButton* P_EPC = nullptr;
    QRadioButton* P_TID = nullptr;
    QRadioButton* P_User = nullptr;
    QRadioButton* DestroyCode = nullptr;
    QRadioButton* AccessCode = nullptr;
    QRadioButton* NoProect = nullptr;
    QRadioButton* Proect = nullptr;
    QRadioButton* Always = nullptr;
    QRadioButton* AlwaysNot = nullptr;
    QRadioButton* NoProect2 = nullptr;
    QRadioButton* Proect2 = nullptr;
    QRadioButton* Always2 = nullptr;
    QRadioButton* AlwaysNot2 = nullptr;
    QRadioButton* Alarm_G2 = nullptr;
    QRadioButton* NoAlarm_G2 = nullptr;
    QToolButton* SpeedButton_CheckAlarm_G2 = nullptr;
    QLabel* Label_Alarm = nullptr;
    QTimer* Timer_G2_Alarm = nullptr;
    QComboBox* ComboBox_BlockNum = nullptr;

    // ISO 18000-6B page (frame-owned parts).
    QRadioButton* Byone_6B = nullptr;
    QRadioButton* Bycondition_6B = nullptr;
    QToolButton* SpeedButton_Query_6B = nullptr;
    QComboBox* ComboBox_IntervalTime_6B = nullptr;
    QTimer* Timer_Test_6B = nullptr;
    QRadioButton* Same_6B = nullptr;
    QRadioButton* Different_6B = nullptr;
    QRadioButton* Greater_6B = nullptr;
    QRadioButton* Less_6B = nullptr;
    QToolButton* SpeedButton_Read_6B = nullptr;
    QToolButton* SpeedButton_Write_6B = nullptr;
    QTimer* Timer_6B_ReadWrite = nullptr;

    // Frequency analysis page (frame-owned parts).
    QPushButton* Button18 = nullptr;
    QPushButton* Button19 = nullptr;
    QPushButton* Button20 = nullptr;
    QPushButton* Button21 = nullptr;
    QPushButton* Button23 = nullptr;
    QComboBox* ComboBox8 = nullptr;
};

}  // namespace rq71::console
