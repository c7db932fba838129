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
    QWidget* buildEpcPage();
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

public:

    // EPC C1G2 page: inventory and tag list, memory operations, security.
    // Inventory.
    QToolButton* SpeedButton_Query = nullptr;
    QComboBox* ComboBox_IntervalTime = nullptr;
    QTimer* Timer_Test_ = nullptr;
    QCheckBox* CheckBox_TID = nullptr;
    QGroupBox* GroupBox31 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QTreeWidget* ListView_EPC = nullptr;
    QComboBox* ComboBox_EPC1 = nullptr;
    QComboBox* ComboBox_EPC2 = nullptr;
    QComboBox* ComboBox_EPC3 = nullptr;
    QComboBox* ComboBox_EPC4 = nullptr;
    QComboBox* ComboBox_EPC5 = nullptr;
    QComboBox* ComboBox_EPC6 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    // Memory operations.
    QLabel* Label9 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QRadioButton* C_Reserve = nullptr;
    QRadioButton* C_EPC = nullptr;
    QRadioButton* C_TID = nullptr;
    QRadioButton* C_User = nullptr;
    QLineEdit* Edit_WordPtr = nullptr;
    QLineEdit* Edit_Len = nullptr;
    QLineEdit* Edit_AccessCode2 = nullptr;
    QLineEdit* Edit_WriteData = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QLineEdit* Edit_PC = nullptr;
    QGroupBox* GroupBox10 = nullptr;
    QToolButton* SpeedButton_Read_G2 = nullptr;
    QTimer* Timer_G2_Read = nullptr;
    QPlainTextEdit* Memo_DataShow = nullptr;
    QPushButton* Button16 = nullptr;
    QPushButton* Button_DataWrite = nullptr;
    QPushButton* Button_writeblock = nullptr;
    QPushButton* Button_BlockErase = nullptr;
    QGroupBox* GroupBox23 = nullptr;
    QLabel* Label38 = nullptr;
    QLabel* Label39 = nullptr;
    QLineEdit* Edit_WriteEPC = nullptr;
    QLineEdit* Edit_AccessCode3 = nullptr;
    QPushButton* Button_WriteEPC_G2 = nullptr;
    // Protection.
    QGroupBox* GroupBox5 = nullptr;
    QLabel* Label24 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox18 = nullptr;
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
    QLineEdit* Edit_AccessCode1 = nullptr;
    QPushButton* Button_SetProtectState = nullptr;
    // Kill.
    QGroupBox* GroupBox9 = nullptr;
    QLabel* Label33 = nullptr;
    QLineEdit* Edit_DestroyCode = nullptr;
    QPushButton* Button_DestroyCard = nullptr;
    // Read protection.
    QGroupBox* GroupBox20 = nullptr;
    QLabel* Label32 = nullptr;
    QLineEdit* Edit_AccessCode4 = nullptr;
    QPushButton* Button_SetReadProtect_G2 = nullptr;
    QPushButton* Button_SetMultiReadProtect_G2 = nullptr;
    QPushButton* Button_RemoveReadProtect_G2 = nullptr;
    QPushButton* Button_CheckReadProtected_G2 = nullptr;
    // EAS.
    QLabel* Label35 = nullptr;
    QLineEdit* Edit_AccessCode5 = nullptr;
    QGroupBox* GroupBox24 = nullptr;
    QRadioButton* Alarm_G2 = nullptr;
    QRadioButton* NoAlarm_G2 = nullptr;
    QPushButton* Button_SetEASAlarm_G2 = nullptr;
    QGroupBox* GroupBox21 = nullptr;
    QToolButton* SpeedButton_CheckAlarm_G2 = nullptr;
    QLabel* Label_Alarm = nullptr;
    QTimer* Timer_G2_Alarm = nullptr;
    // User-block lock.
    QGroupBox* GroupBox22 = nullptr;
    QLabel* Label36 = nullptr;
    QLabel* Label37 = nullptr;
    QComboBox* ComboBox_BlockNum = nullptr;
    QLineEdit* Edit_AccessCode6 = nullptr;
    QPushButton* Button_LockUserBlock_G2 = nullptr;

    // Form state of the page.
    bool InventoryBusy = false;
    bool TagReadBusy = false;
    bool AlarmBusy = false;
    static constexpr int kEpcBytes = 36;
    unsigned char EPCBytes[kEpcBytes] = {};
    unsigned char PasswordBytes[4] = {};
    unsigned char MaskAdr = 0;
    unsigned char MaskLen = 0;
    unsigned char MaskFlag = 0;

    void Action_OpenTestModeExecute();
    void Timer_Test_Timer();
    void Action_InventoryExecute();
    void ComboBox_IntervalTimeChange();
    void CheckBox_TIDClick();
    void Action_SetProtectStateUpdate();
    // Merges one inventory's records into the tag list and the EPC lists.
    void listInventoryRecords(const unsigned char* records, int totalLen, int cardNum);

    // Which action ran the shared handler.
    enum class DataAction { Show, Write, BlockErase };
    void SpeedButton_Read_G2Click();
    void Timer_G2_ReadTimer();
    void Action_ShowOrChangeDataExecute(DataAction sender);
    void Button_writeblockClick();
    void Action_WriteEPC_G2Execute();
    void Button16Click();
    void CheckBox2Click();
    void Edit_WriteDataChange();
    void C_EPCClick();
    void C_ReserveClick();
    void C_TIDClick();
    void C_UserClick();

    void Action_SetProtectStateExecute();
    void Action_DestroyCardExecute();
    void Action_SetReadProtect_G2Execute();
    void Action_SetMultiReadProtect_G2Execute();
    void Action_RemoveReadProtect_G2Execute();
    void Action_CheckReadProtected_G2Execute();
    void Action_SetEASAlarm_G2Execute();
    void Action_CheckEASAlarm_G2Execute();
    void Timer_G2_AlarmTimer();
    void Action_LockUserBlock_G2Execute();

private:
    QWidget* buildEpcInventoryColumn(QWidget* page);
    QWidget* buildEpcMemoryGroup(QWidget* page);
    QWidget* buildEpcProtectionGroups(QWidget* page);
    QWidget* buildEpcReadProtectionGroups(QWidget* column);
    QWidget* buildEpcWriteEpcGroup(QWidget* column);
    QWidget* buildEpcEasGroup(QWidget* column);
    QWidget* buildEpcBlockLockGroup(QWidget* column);
    void connectEpcPage();
    // Column widths of ListView_EPC from the window's font, once it has it.
    void fitEpcColumns();
    // One sighting of the record text e (hex, no length byte).
    void countEpc(const QString& e, unsigned char length);
    // Preamble of the tag commands: the mask fields, from the mask edits
    // only while the mask is on. These and the take functions below throw
    // platform::RefusedInput for what cannot be sent.
    void epcPreamble();
    // EPCBytes from the list's text; returns its byte count. Refused when
    // the text holds more bytes than EPCBytes, or is not hexadecimal.
    unsigned char takeEpc(const QComboBox* list);
    // PasswordBytes from exactly eight hex digits; tooShort and notHex are
    // the refusals.
    void takePassword(const QLineEdit* edit, const QString& tooShort, const QString& notHex);
    struct MemoryTarget {
        unsigned char epcLength = 0;
        unsigned char wordPtr = 0;
        unsigned char num = 0;
        unsigned char mem = 0;
    };
    void requireAddressAndLength() const;
    // The target of a memory command from the group's fields.
    MemoryTarget memoryTarget();
    // The steps the write, block write and erase share.
    MemoryTarget memoryCommandTarget();
    void stopRead();
    void writeWords(bool block);
    void applyPcRule();
    void showSuccess(const QString& first, const QString& second);
    // Row of each listed record text, so a sighting costs no walk of the list.
    QHash<QString, int> epcRows_;

};

}  // namespace rq71::console
