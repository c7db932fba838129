// What the files of the EPC C1G2 page share.
#pragma once

#include <QObject>
#include <QString>


namespace rq71::console::epc {

// Columns of ListView_EPC: the caption, then sub-items 0 to 2.
constexpr int kEpcColumn = 1;
constexpr int kLengthColumn = 2;
constexpr int kCountColumn = 3;

inline const QString kShortPassword = QStringLiteral("访问密码小于8位！请重新输入！");
inline const QString kHexPassword = QStringLiteral("访问密码只能是16进制数（0-9、A-F）！请重新输入！");
inline const QString kBadMask =
    QStringLiteral("EPC掩模已使能：掩模起始字节地址和掩模字节数不能为空，且只能是16进制数！请重新输入！");
inline const QString kWholeWords = QStringLiteral("请输入以字为单位的16进制数！\r\n例如：1234、12345678");

}  // namespace rq71::console::epc
