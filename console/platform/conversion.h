// Reading edit texts as numbers. A text that is not a number ends the
// handler that read it with one message, wherever that happens; so does an
// entry that a command cannot use (a refusal), with its own message.
#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace rq71::console::platform {

class ConversionError : public std::exception {
public:
    explicit ConversionError(QString text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return "not a number"; }
    const QString& text() const { return text_; }

private:
    QString text_;
};

// An entry the command cannot send as it stands: the handler ends before
// any frame goes out, and the operator is told why.
class RefusedInput : public std::exception {
public:
    explicit RefusedInput(QString message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return "refused input"; }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The one wording of the conversion error.
QString conversionErrorText(const QString& text);

// Decimal, optional sign, no blanks; throws ConversionError.
int strToInt(const QString& text);
// Hexadecimal digits only (up to 8), no prefix, no blanks; throws ConversionError.
int hexToInt(const QString& text);
// A decimal number that travels in one byte: ConversionError when it is no
// number, RefusedInput naming the range 0-255 (and `what`) when it does not fit.
int strToByte(const QString& text, const QString& what);

// Shows the conversion error for e (error icon, the program's title).
void showConversionError(QWidget* parent, const ConversionError& e);
// Shows the refusal's message ("信息提示", information icon).
void showRefusal(QWidget* parent, const RefusedInput& e);

// Runs a handler body; a conversion error or a refusal ends it with its
// message.
template <typename F>
void runHandler(QWidget* parent, F&& body) {
    try {
        std::forward<F>(body)();
    } catch (const ConversionError& e) {
        showConversionError(parent, e);
    } catch (const RefusedInput& e) {
        showRefusal(parent, e);
    }
}

}  // namespace rq71::console::platform
