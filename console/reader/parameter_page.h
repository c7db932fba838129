// The reader parameter page: the connection panel, the reader information
// and its parameters, the relays, and the work mode group with the memo of
// what a reader in active mode sends. Built and handled in
// parameter_page.cpp, connection_panel.cpp and workmode_page.cpp.
#pragma once

#include <vector>

#include "reader/reader_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace rq71::console {

class CloseUpComboBox;

class ParameterPage : public ReaderPage {
    Q_OBJECT
public:
    ParameterPage(PageHost& host, QWidget* parent);

    // The start-up selections, once the window stands whole: they run the
    // option handling and the link close of the serial choice.
    void start();
    void followLink(bool linkOpen) override;
    // The band option checked (0..4).
    int checkedBand() const;

private slots:
    void Action_OpenCOMExecute();
    void Action_CloseCOMExecute();
    void ComboBox_AlreadyOpenCOMCloseUp();
    void ComboBox_COMChange();
    void opnetClick();
    void closenetClick();
    void RD_PortClick();
    void RD_NetClick();

    void Action_GetReaderInformationExecute();
    void CheckBox_SameFreClick();
    void Button_relayClick();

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
    void build();
    QWidget* buildConnectionPanel();
    QWidget* buildInformationGroup();
    QWidget* buildSettingsGroup();
    QWidget* buildRelayGroup();
    QWidget* buildWorkModeGroup();
    void connectHandlers();
    void InitComList();
    void InitReaderList();
    void RefreshStatus();
    void ClearLastInfo();
    void Action_SetReaderInformationExecute(bool factory);
    void RadioButton_bandClick(int bandCode);
    void ComboBox_dfreSelect(int tag);
    void rebuildChannelLists(int bandCode);
    // Port number of an entry of the open-port list, and the rate code it
    // was opened at.
    int entryPort(int index) const;
    unsigned char entryBaudCode(int index) const;
    void reopenEntry(int index);
    void resetActiveModeControls();
    void connectWorkModeGroup();
    // Steps 1 to 5 of the read-back, from the reply's first 12 bytes.
    void applyWorkModeReply(const unsigned char* reply);
    unsigned char modeStateBits() const;
    unsigned char memoryAreaCode() const;
    bool multiTagOrEas() const;
    std::vector<unsigned char> activeData_;
    // Keeps a tick of Timer1 from starting a read while one is in progress.
    bool ActiveReadBusy = false;

    static constexpr int kBaudRole = Qt::UserRole + 1;
    double lowFreq_ = 0;
    double highFreq_ = 0;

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
};

}  // namespace rq71::console
