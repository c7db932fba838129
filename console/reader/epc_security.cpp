// EPC C1G2 security: protection, kill, read protection, the EAS alarm with
// its repeated check and lamp, and the user-block lock.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "RQ71_C.h"
#include "platform/conversion.h"
#include "platform/message_boxes.h"
#include "reader/epc_page.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"

namespace rq71::console {

// Sends the protection setting for the tag chosen in ComboBox_EPC1, with the mask fields that
// epcPreamble filled and the password from Edit_AccessCode1.
void EpcPage::Action_SetProtectStateExecute() {
    platform::runHandler(this, [this] {
        epcPreamble();
        const unsigned char epcLength = takeEpc(ComboBox_EPC1);
        unsigned char select = 0;
        // Maps the checked memory area to select. The reserved area gives 1 when AccessCode is
        // checked and 0 otherwise; EPC gives 2, TID 3 and User 4. If no area button is checked,
        // select stays 0.
        if (P_Reserve->isChecked()) select = AccessCode->isChecked() ? 1 : 0;
        else if (P_EPC->isChecked()) select = 2;
        else if (P_TID->isChecked()) select = 3;
        else if (P_User->isChecked()) select = 4;

        // The reserved area takes its state from the first four radio buttons and every other area
        // from the set ending in 2. The aliases below let one chain map both sets to the same
        // codes: open 0, always 1, guarded 2, never 3.
        const bool reserve = P_Reserve->isChecked();
        unsigned char setProtect = 0;
        QRadioButton* const open = reserve ? NoProect : NoProect2;
        QRadioButton* const guarded = reserve ? Proect : Proect2;
        QRadioButton* const always = reserve ? Always : Always2;
        QRadioButton* const never = reserve ? AlwaysNot : AlwaysNot2;
        // If none of the four state buttons is checked, setProtect stays 0, the same code as open.
        if (open->isChecked()) {
            setProtect = 0;
        } else if (guarded->isChecked()) {
            setProtect = 2;
        } else if (always->isChecked()) {
            // Both permanent states ask for confirmation first. Declining returns from the lambda
            // before the password is read or anything is sent.
            if (!platform::confirmIrreversible(this, reserve ? QStringLiteral("确定要设置为永远可读可写吗？")
                                                             : QStringLiteral("确定要设置为永远可写吗？")))
                return;
            setProtect = 1;
        } else if (never->isChecked()) {
            if (!platform::confirmIrreversible(this, reserve ? QStringLiteral("确定要设置为永远不可读不可写吗？")
                                                             : QStringLiteral("确定要设置为永远不可写吗？")))
                return;
            setProtect = 3;
        }
        // The password is checked only after any prompt, so a user can confirm and still have the
        // command refused for the password.
        takePassword(Edit_AccessCode1);
        // There is no success box here, unlike the other commands; the outcome shows only in the
        // command log.
        link_.LastReturnCode = SetCardProtect_G2(&link_.ComAdr, EPCBytes, select, setProtect, PasswordBytes, MaskAdr, MaskLen,
                                           MaskFlag, epcLength, &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("设置保护"), link_.LastReturnCode, link_.LastErrorCode);
    });
}

// Kills the tag chosen in ComboBox_EPC3. epcPreamble runs before the prompt, so a bad mask is
// refused before the user is asked anything.
void EpcPage::Action_DestroyCardExecute() {
    platform::runHandler(this, [this] {
        epcPreamble();
        if (!platform::confirmIrreversible(this, QStringLiteral("确定要销毁这张标签吗？"))) return;
        // The kill password follows the same eight-hex-digit rule as the access passwords. Only
        // the refusal texts differ.
        takePassword(Edit_DestroyCode, QStringLiteral("销毁密码小于8位！请重新输入！"),
                     QStringLiteral("销毁密码只能是16进制数（0-9、A-F）！请重新输入！"));
        const unsigned char epcLength = takeEpc(ComboBox_EPC3);
        link_.LastReturnCode = DestroyCard_G2(&link_.ComAdr, EPCBytes, PasswordBytes, MaskAdr, MaskLen, MaskFlag, epcLength,
                                        &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("销毁标签"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0) showSuccess(QStringLiteral(" “销毁标签”指令返回=0x00"), QStringLiteral("(销毁成功)"));
    });
}

// Single-tag read protection needs the EPC from ComboBox_EPC4 and the mask. The two commands below
// send only the Edit_AccessCode4 password, so they skip epcPreamble and takeEpc.
void EpcPage::Action_SetReadProtect_G2Execute() {
    platform::runHandler(this, [this] {
        epcPreamble();
        takePassword(Edit_AccessCode4);
        const unsigned char epcLength = takeEpc(ComboBox_EPC4);
        link_.LastReturnCode = SetReadProtect_G2(&link_.ComAdr, EPCBytes, PasswordBytes, MaskAdr, MaskLen, MaskFlag, epcLength,
                                           &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("设置读保护"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “设置读保护”指令返回=0x00"), QStringLiteral("(设置读保护成功)"));
    });
}

void EpcPage::Action_SetMultiReadProtect_G2Execute() {
    platform::runHandler(this, [this] {
        takePassword(Edit_AccessCode4);
        link_.LastReturnCode = SetMultiReadProtect_G2(&link_.ComAdr, PasswordBytes, &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("设置单张读保护（不需EPC号）"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “设置单张读保护（不需EPC号）”指令返回=0x00"),
                        QStringLiteral("(设置单张读保护（不需EPC号）成功)"));
    });
}

void EpcPage::Action_RemoveReadProtect_G2Execute() {
    platform::runHandler(this, [this] {
        takePassword(Edit_AccessCode4);
        link_.LastReturnCode = RemoveReadProtect_G2(&link_.ComAdr, PasswordBytes, &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("解锁读保护"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “解锁读保护”指令返回=0x00"), QStringLiteral("(解锁读保护成功)"));
    });
}

// Nothing here reads a form field, so the call is not wrapped in runHandler. The log gets -1 in
// place of an error code. On success, a readPro other than 0 or 1 shows no message.
void EpcPage::Action_CheckReadProtected_G2Execute() {
    unsigned char readPro = 0;
    link_.LastReturnCode = CheckReadProtected_G2(&link_.ComAdr, &readPro, &link_.LastErrorCode, link_.CurrentPortHandle);
    AddCmdLog(QStringLiteral("检测读保护"), link_.LastReturnCode, -1);
    if (link_.LastReturnCode != 0) return;
    if (readPro == 0)
        showSuccess(QStringLiteral(" “检测读保护”指令返回=0x00"), QStringLiteral("(电子标签没有被设置为读保护)"));
    else if (readPro == 1)
        showSuccess(QStringLiteral(" “检测读保护”指令返回=0x01"), QStringLiteral("(电子标签被设置读保护锁定)"));
}

void EpcPage::Action_SetEASAlarm_G2Execute() {
    platform::runHandler(this, [this] {
        epcPreamble();
        takePassword(Edit_AccessCode5);
        const unsigned char epcLength = takeEpc(ComboBox_EPC5);
        const bool alarm = Alarm_G2->isChecked();
        // alarm ? 1 : 0 selects setting the EAS alarm (Alarm_G2 checked) or clearing it.
        link_.LastReturnCode = SetEASAlarm_G2(&link_.ComAdr, EPCBytes, PasswordBytes, MaskAdr, MaskLen, MaskFlag, alarm ? 1 : 0,
                                        epcLength, &link_.LastErrorCode, link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("报警设置"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “报警设置”指令返回=0x00"),
                        alarm ? QStringLiteral("(设置EAS报警成功)") : QStringLiteral("(清除EAS报警成功)"));
    });
}

// The toggle button drives polling. Checking it starts Timer_G2_Alarm. Unchecking it stops the
// timer, hides the lamp and writes the end time to panel 0.
void EpcPage::Action_CheckEASAlarm_G2Execute() {
    if (SpeedButton_CheckAlarm_G2->isChecked()) {
        Timer_G2_Alarm->start();
        return;
    }
    Timer_G2_Alarm->stop();
    Label_Alarm->setVisible(false);
    setPanelText(0, timeText() + QStringLiteral(" “检测EAS报警”结束"));
}

void EpcPage::Timer_G2_AlarmTimer() {
    // AlarmBusy drops any tick that arrives while an earlier tick is still inside
    // CheckEASAlarm_G2.
    if (AlarmBusy) return;
    AlarmBusy = true;
    // The button is read again here because it may have been unchecked after the timer fired.
    if (SpeedButton_CheckAlarm_G2->isChecked()) {
        link_.LastReturnCode = CheckEASAlarm_G2(&link_.ComAdr, &link_.LastErrorCode, link_.CurrentPortHandle);
        // A return code of 0 means an alarm was detected and lights Label_Alarm. Any other code
        // hides the lamp and is logged with -1 as its error code.
        if (link_.LastReturnCode == 0) {
            showSuccess(QStringLiteral(" “检测EAS报警”指令返回=0x00"), QStringLiteral("(检测到EAS报警)"));
            Label_Alarm->setVisible(true);
        } else {
            Label_Alarm->setVisible(false);
            AddCmdLog(QStringLiteral("检测EAS报警"), link_.LastReturnCode, -1);
        }
    }
    AlarmBusy = false;
    // Once the tick is done and AlarmBusy is cleared, the window is closed if closeRequested()
    // reports true.
    if (closeRequested()) window()->close();
}

// Locks one user-memory block of the tag chosen in ComboBox_EPC6. The block is the list index of
// the text in ComboBox_BlockNum.
void EpcPage::Action_LockUserBlock_G2Execute() {
    platform::runHandler(this, [this] {
        epcPreamble();
        takePassword(Edit_AccessCode6);
        const unsigned char epcLength = takeEpc(ComboBox_EPC6);
        // A typed text names no block; its index of -1 would lock word 0xFE.
        const int block = ComboBox_BlockNum->findText(ComboBox_BlockNum->currentText(), Qt::MatchExactly);
        if (block < 0) {
            platform::information(this, QStringLiteral("数据块字地址无效！请从列表中选择数据块。"));
            return;
        }
        // The block index is doubled to give the word address sent, so index 3 sends 6.
        link_.LastReturnCode = LockUserBlock_G2(&link_.ComAdr, EPCBytes, PasswordBytes, MaskAdr, MaskLen, MaskFlag,
                                          static_cast<unsigned char>(block * 2), epcLength, &link_.LastErrorCode,
                                          link_.CurrentPortHandle);
        AddCmdLog(QStringLiteral("用户区数据块锁定"), link_.LastReturnCode, link_.LastErrorCode);
        if (link_.LastReturnCode == 0)
            showSuccess(QStringLiteral(" “用户区数据块锁定”指令返回=0x00"), QStringLiteral("(锁定成功)"));
    });
}

}  // namespace rq71::console
