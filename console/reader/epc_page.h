// The EPC C1G2 page: inventory and tag list, memory operations, protection,
// kill, read protection, the EAS alarm and the user-block lock. Its parts
// are built and handled in epc_page.cpp, epc_inventory.cpp, epc_memory.cpp
// and epc_security.cpp.
#pragma once

#include <QString>

#include <array>

#include "reader/reader_page.h"
#include "reader/tag_list.h"

class QCheckBox;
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

namespace epc {

// Columns of ListView_EPC: the caption, then sub-items 0 to 2.
constexpr int kEpcColumn = 1;
constexpr int kLengthColumn = 2;
constexpr int kCountColumn = 3;

inline const QString kShortPassword = QStringLiteral("访问密码小于8位！请重新输入！");
inline const QString kHexPassword = QStringLiteral("访问密码只能是16进制数（0-9、A-F）！请重新输入！");
inline const QString kBadMask =
    QStringLiteral("EPC掩模已使能：掩模起始字节地址和掩模字节数不能为空，且只能是16进制数！请重新输入！");
inline const QString kWholeWords = QStringLiteral("请输入以字为单位的16进制数！\r\n例如：1234、12345678");

}  // namespace epc

class EpcPage : public ReaderPage {
    Q_OBJECT
public:
    EpcPage(PageHost& host, QWidget* parent);

    void left() override;
    void idle(bool current) override;

    // Merges one inventory's records into the tag list and the EPC lists.
    void listInventoryRecords(const unsigned char* records, int totalLen, int cardNum);

private slots:
    void Action_OpenTestModeExecute();
    void Timer_Test_Timer();
    void Action_InventoryExecute();
    void ComboBox_IntervalTimeChange();
    void CheckBox_TIDClick();
    void SpeedButton_Read_G2Click();
    void Timer_G2_ReadTimer();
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
    void build();
    void Action_SetProtectStateUpdate();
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
    // Which action ran the shared handler.
    enum class DataAction { Show, Write, BlockErase };
    void Action_ShowOrChangeDataExecute(DataAction sender);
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
    // The six lists of listed EPCs the tag commands pick from.
    std::array<QComboBox*, 6> epcLists() const {
        return {ComboBox_EPC1, ComboBox_EPC2, ComboBox_EPC3, ComboBox_EPC4, ComboBox_EPC5, ComboBox_EPC6};
    }
    // Preamble of the tag commands: the mask fields, from the mask edits
    // only while the mask is on. These and the take functions below throw
    // platform::RefusedInput for what cannot be sent.
    void epcPreamble();
    // EPCBytes from the list's text; returns its byte count. Refused when
    // the text holds more bytes than EPCBytes, or is not hexadecimal.
    unsigned char takeEpc(const QComboBox* list);
    // PasswordBytes from exactly eight hex digits; tooShort and notHex are
    // the refusals.
    void takePassword(const QLineEdit* edit, const QString& tooShort = epc::kShortPassword,
                      const QString& notHex = epc::kHexPassword);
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
    TagList tagList_;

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
};

}  // namespace rq71::console
