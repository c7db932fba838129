// The reader parameter page: the connection panel, the reader information
// and its parameters, the relays, and the work mode group (a class of its
// own). Built and handled in parameter_page.cpp and connection_panel.cpp.
#pragma once

#include "reader/reader_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rq71::console {

class CloseUpComboBox;
class WorkModeGroup;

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

private:
    void build();
    QWidget* buildConnectionPanel();
    QWidget* buildInformationGroup();
    QWidget* buildSettingsGroup();
    QWidget* buildRelayGroup();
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
    // runs at.
    int entryPort(int index) const;
    unsigned char entryBaudCode(int index) const;
    // Closes and reopens the entry's port at its rate, for the reader at any
    // address; the open's result.
    int reopenEntry(int index);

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
    WorkModeGroup* workMode_ = nullptr;
};

}  // namespace rq71::console
