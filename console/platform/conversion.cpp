/*
 * Reads edit texts as numbers. Bad text throws ConversionError, which carries the text as typed;
 * an out-of-range byte throws RefusedInput, which carries a finished message. The show functions
 * here display each one through the message-box interface.
 */
#include "platform/conversion.h"

#include <QCoreApplication>

#include "platform/message_boxes.h"

namespace rq71::console::platform {

QString conversionErrorText(const QString& text) {
    return QStringLiteral("'%1' 不是有效的整数值").arg(text);
}

int strToInt(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // toInt accepts surrounding blanks; an operator's " 12" is not a number here.
    if (!ok || text.trimmed() != text) throw ConversionError(text);
    return v;
}

int hexToInt(const QString& text) {
    // Nine or more digits would not fit in 32 bits, so they are refused before the loop.
    if (text.isEmpty() || text.size() > 8) throw ConversionError(text);
    unsigned v = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        unsigned d = 0;
        if (u >= u'0' && u <= u'9') d = u - u'0';
        else if (u >= u'A' && u <= u'F') d = u - u'A' + 10u;
        else if (u >= u'a' && u <= u'f') d = u - u'a' + 10u;
        else throw ConversionError(text);
        v = v * 16u + d;
    }
    // Eight digits from 80000000 upward come back negative; FFFFFFFF gives -1.
    return static_cast<int>(v);
}

int strToByte(const QString& text, const QString& what) {
    const int v = strToInt(text);
    // "-1" and "256" are numbers, so they get the refusal naming `what`, not the conversion error.
    if (v < 0 || v > 255) throw RefusedInput(QStringLiteral("%1必须在0-255之间！请重新输入！").arg(what));
    return v;
}

void showConversionError(QWidget* parent, const ConversionError& e) {
    messageBoxes().show(parent, BoxIcon::Error, QCoreApplication::applicationName(),
                        conversionErrorText(e.text()), BoxButtons::Ok);
}

void showRefusal(QWidget* parent, const RefusedInput& e) { information(parent, e.message()); }

}  // namespace rq71::console::platform
