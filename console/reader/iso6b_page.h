// The ISO 18000-6B page: single-tag and conditional inventories with the
// identifier list, repeated byte read and write, byte lock and its check.
#pragma once

#include "reader/reader_page.h"
#include "reader/tag_list.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace rq71::console {

class Iso6BPage : public ReaderPage {
    Q_OBJECT
public:
    Iso6BPage(PageHost& host, QWidget* parent);

    void left() override;
    void idle(bool current) override;

    // Keep a tick of the inventory or the read-write loop from starting
    // while one is in progress.
    bool Inventory6BBusy = false;
    bool ReadWrite6BBusy = false;

private slots:
    void Action_Query_6BExecute();
    void Timer_G2_Timer();
    void Action_Inventory_6BExecute();
    void ComboBox_IntervalTime_6BChange();
    void Timer_6B_ReadWriteTimer();
    void Action_LockByte_6BExecute();
    void Action_CheckLock_6BExecute();
    void Button22Click();

private:
    void build();
    void connect6BPage();
    void Action_CheckLock_6BUpdate();
    // clicked: the button the operator pressed, after it toggled.
    void SpeedButton_ReadWrite_6BClick(QToolButton* clicked);
    void clearIdentifiers6B();
    // Lists one sighting of the identifier text (16 hex digits).
    void countIdentifier6B(const QString& uid);
    void read6B();
    void write6B();
    TagList tagList6B_;

    QTreeWidget* ListView_ID_6B = nullptr;
    QRadioButton* Byone_6B = nullptr;
    QRadioButton* Bycondition_6B = nullptr;
    QToolButton* SpeedButton_Query_6B = nullptr;
    QComboBox* ComboBox_IntervalTime_6B = nullptr;
    QTimer* Timer_Test_6B = nullptr;
    QGroupBox* GroupBox14 = nullptr;
    QRadioButton* Same_6B = nullptr;
    QRadioButton* Different_6B = nullptr;
    QRadioButton* Greater_6B = nullptr;
    QRadioButton* Less_6B = nullptr;
    QLabel* Label34 = nullptr;
    QLineEdit* Edit_Query_StartAddress_6B = nullptr;
    QLabel* Label28 = nullptr;
    QLineEdit* Edit_ConditionContent_6B = nullptr;
    QGroupBox* GroupBox13 = nullptr;
    QComboBox* ComboBox_ID1_6B = nullptr;
    QLabel* Label29 = nullptr;
    QLineEdit* Edit_StartAddress_6B = nullptr;
    QLabel* Label30 = nullptr;
    QLineEdit* Edit_Len_6B = nullptr;
    QLabel* Label31 = nullptr;
    QLineEdit* Edit_WriteData_6B = nullptr;
    QToolButton* SpeedButton_Read_6B = nullptr;
    QToolButton* SpeedButton_Write_6B = nullptr;
    QTimer* Timer_6B_ReadWrite = nullptr;
    QPlainTextEdit* Memo_DataShow_6B = nullptr;
    QPushButton* Button14 = nullptr;
    QPushButton* Button15 = nullptr;
    QPushButton* Button22 = nullptr;
};

}  // namespace rq71::console
