// The work mode group of the first page: the Wiegand output, the reader's
// autonomous modes with their six-byte block, EAS accuracy, trigger and
// offset times, the read-back, and the memo of what a reader in active mode
// sends on its own.
#pragma once

#include <QGroupBox>

#include <vector>

#include "reader/reader_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace rq71::console {

class WorkModeGroup : public QGroupBox, private PageServices {
    Q_OBJECT
public:
    explicit WorkModeGroup(PageHost& host);

    // The start-up selections, after the page's own.
    void start();
    // The buttons that follow the link while the first page shows.
    void followLink(bool linkOpen);

private slots:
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
    // No link is left: the active-mode read stops.
    void linkClosed(rq71::console::LinkState::Kind kind);

private:
    void build();
    // Answer mode: no option of the autonomous modes applies.
    void disableAutonomousOptions();
    // The active-mode read and the memo's clear, offered in the autonomous modes.
    void allowActiveRead(bool on);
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
