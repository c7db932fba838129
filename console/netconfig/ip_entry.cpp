/*
 * Builds the masked dotted-address entry, then reads, range-checks and warns about the text typed
 * into it. The entry's display text feeds both ReadIpEntry, which gives the address to send, and
 * GroupOutOfRange, which CheckIpEntry uses to show a plain information box.
 */
#include "netconfig/ip_entry.h"

#include <QApplication>
#include <QFontDatabase>

#include "platform/message_boxes.h"

namespace rq71::console::netconfig {

QLineEdit* MakeIpEntry(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("MaskEdit1"));
    e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Every place optional, the dots kept, a space for each empty place.
    e->setInputMask(QStringLiteral("000.000.000.000; "));
    // Cleared after the mask is set, so only the blanks and dots show, with the cursor on the
    // first place.
    e->setText(QString());
    e->setCursorPosition(0);
    return e;
}

QString IpEntryText(const QLineEdit* entry) { return entry->displayText(); }

std::optional<QString> ReadIpEntry(const QString& entryText) {
    qsizetype from = 0;
    qsizetype to = entryText.size();
    while (from < to && entryText[from].unicode() <= 0x20) ++from;
    while (to > from && entryText[to - 1].unicode() <= 0x20) --to;
    QString address = entryText.mid(from, to - from);
    address.remove(QLatin1Char(' '));
    if (address.contains(QStringLiteral(".."))) return std::nullopt;
    return address;
}

namespace {
// A decimal integer after optional leading blanks; anything else is 0.
int groupValue(const QString& group) {
    qsizetype i = 0;
    while (i < group.size() && group[i] == QLatin1Char(' ')) ++i;
    bool ok = false;
    const int v = group.mid(i).toInt(&ok, 10);
    // An empty group fails to convert and counts as 0.
    return ok ? v : 0;
}
}  // namespace

std::optional<QString> GroupOutOfRange(const QString& entryText) {
    // Groups start every four characters, three places plus a dot. For "300.  1.  2.  3" the first
    // group gives "300" and is returned.
    for (qsizetype start : {0, 4, 8, 12}) {
        // A text shorter than 15 characters ends the check with no warning.
        if (start >= entryText.size()) return std::nullopt;
        const QString group = entryText.mid(start, 3);
        if (groupValue(group) > 255) return group;
    }
    return std::nullopt;
}

QString GroupWarningText(const QString& group) {
    return QStringLiteral("错误: ") + group + QStringLiteral("是错误的地址");
}

void CheckIpEntry(QWidget* dialog, const QString& entryText) {
    // The box uses the application name as its title and the Information icon, with only an OK
    // button.
    if (const auto group = GroupOutOfRange(entryText))
        platform::messageBoxes().show(dialog, platform::BoxIcon::Information, QApplication::applicationName(),
                                      GroupWarningText(*group), platform::BoxButtons::Ok);
}

}  // namespace rq71::console::netconfig
