// The masked address entry that the search-by-address and change-IP dialogs
// share, its range warning and the reading of the typed address.
#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

namespace rq71::console::netconfig {

// Four groups of three digit places between fixed dots; an empty place shows
// and reads as a space, so the entry's text is always 15 characters.
QLineEdit* MakeIpEntry(QWidget* parent);
// The entry's text with its blanks: "   .   .   .   " when nothing is typed.
QString IpEntryText(const QLineEdit* entry);

// The typed address as it is sent and compared: blanks and control characters
// trimmed at both ends, every other space removed. Nothing when a group is
// empty (the address then holds "..").
std::optional<QString> ReadIpEntry(const QString& entryText);

// The first group above 255 as typed ("300"), for the range warning; nothing
// when all groups pass. A group that is not a plain decimal number counts as 0.
std::optional<QString> GroupOutOfRange(const QString& entryText);
// "错误: " + group + "是错误的地址".
QString GroupWarningText(const QString& group);
// MaskEdit1Change of both dialogs: the warning in a plain message box.
void CheckIpEntry(QWidget* dialog, const QString& entryText);

// The notice when ReadIpEntry refuses the address.
inline const QString kBadIpNotice = QStringLiteral("输入的IP不合法！");

}  // namespace rq71::console::netconfig
