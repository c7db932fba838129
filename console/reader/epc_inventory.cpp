// The EPC C1G2 inventory: start and stop, the timer tick, the tag list with
// its counts and the six EPC lists.
#include <QCheckBox>
#include <QTreeWidget>

#include <algorithm>
#include <array>

#include "RQ71_C.h"
#include "rq71_common/inventory_walk.h"
#include "platform/conversion.h"
#include "reader/epc_page.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"

namespace rq71::console {

using ui::enableAll;

namespace {

// Two characters, and a number once trimmed: what the tick will read.
bool tidParameterValid(const QLineEdit* e) {
    if (e->text().size() != 2) return false;
    try {
        platform::hexToInt(e->text().trimmed());
    } catch (const platform::ConversionError&) {
        return false;
    }
    return true;
}

}  // namespace

void EpcPage::ComboBox_IntervalTimeChange() {
    // The entry the text names; a typed text that names none is no selection.
    const int index = ComboBox_IntervalTime->findText(ComboBox_IntervalTime->currentText(), Qt::MatchExactly);
    Timer_Test_->setInterval(index < 6 ? 100 : (index + 4) * 10);
}

void EpcPage::CheckBox_TIDClick() {
    const bool on = CheckBox_TID->isChecked();
    enableAll({GroupBox31, Edit4, Edit5}, on);
}

void EpcPage::Action_OpenTestModeExecute() {
    // A text the tick could not read as a number would raise its error on
    // every tick while the edits are locked, so it is refused here too.
    if (CheckBox_TID->isChecked() && (!tidParameterValid(Edit4) || !tidParameterValid(Edit5))) {
        setPanelText(0, QStringLiteral("TID询查参数错误！"));
        SpeedButton_Query->setChecked(false);
        return;
    }
    if (!SpeedButton_Query->isChecked()) {
        AddCmdLog(QStringLiteral("退出查询"), 0, -1);
        Timer_Test_->stop();
        enableAll({Edit4, Edit5, CheckBox_TID}, true);
        return;
    }
    tagList_.clear();
    Timer_Test_->start();
    for (QComboBox* c : epcLists()) c->clear();
    CheckBox1->setChecked(false);
    enableAll({Edit4, Edit5, CheckBox_TID}, false);
}

void EpcPage::Timer_Test_Timer() {
    if (!InventoryBusy) Action_InventoryExecute();
}

void EpcPage::Action_InventoryExecute() {
    // Set for the whole tick, so a message box it raises lets no tick in.
    InventoryBusy = true;
    platform::runHandler(this, [this] {
        unsigned char adrTid = 0;
        unsigned char lenTid = 0;
        unsigned char tidFlag = 0;
        if (CheckBox_TID->isChecked()) {
            adrTid = static_cast<unsigned char>(platform::hexToInt(Edit4->text().trimmed()));
            lenTid = static_cast<unsigned char>(platform::hexToInt(Edit5->text().trimmed()));
            tidFlag = 1;
        }
        std::array<unsigned char, RQ71_REPLY_CAPACITY> records{};
        int totalLen = 0;
        int cardNum = 0;
        link_.LastReturnCode =
            Inventory_G2(&link_.ComAdr, adrTid, lenTid, tidFlag, records.data(), &totalLen, &cardNum, link_.CurrentPortHandle);
        switch (link_.LastReturnCode) {
        case 0x01: case 0x02: case 0x03: case 0x04: case 0xFB:
            listInventoryRecords(records.data(), std::clamp(totalLen, 0, RQ71_REPLY_CAPACITY), cardNum);
            break;
        default: break;
        }
        if (Timer_Test_->isActive() && link_.LastReturnCode != 0)
            AddCmdLog(QStringLiteral("查询标签"), link_.LastReturnCode, -1);
    });
    InventoryBusy = false;
    if (closeRequested()) window()->close();
}

void EpcPage::listInventoryRecords(const unsigned char* records, int totalLen, int cardNum) {
    const bool tid = CheckBox_TID->isChecked();
    const bool listed = common::forEachInventoryRecord(records, totalLen, cardNum, [this](const unsigned char* epc, int n) {
        countEpc(getHexStr(getStr(epc, n)), static_cast<unsigned char>(n));
    }) > 0;
    if (listed && !tid)
        for (QComboBox* c : epcLists()) c->setCurrentIndex(0);
}

void EpcPage::countEpc(const QString& e, unsigned char length) {
    const TagList::Sighting s = tagList_.count(e);
    if (!s.added) return;
    s.row->setText(epc::kLengthColumn, hex2(length));
    if (!CheckBox_TID->isChecked())
        for (QComboBox* c : epcLists()) c->addItem(e);
}

}  // namespace rq71::console
