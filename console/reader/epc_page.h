// What the files of the EPC C1G2 page share.
#pragma once

#include <QObject>
#include <QString>

#include "platform/conversion.h"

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

// Runs one tick of a repeated operation. A conversion error or a refusal
// ends the repetition as the operator's release of its button would, and
// only then shows its message: the fields are locked while it runs, so every
// later tick would raise the same box again.
template <typename Stop, typename Body>
void runRepeatedTick(QWidget* parent, Stop stop, Body body) {
    try {
        body();
    } catch (const platform::ConversionError& e) {
        stop();
        platform::showConversionError(parent, e);
    } catch (const platform::RefusedInput& e) {
        stop();
        platform::showRefusal(parent, e);
    }
}

}  // namespace rq71::console::epc
