// Reading edit texts as numbers. A text that is not a number ends the
// handler that read it with one message, wherever that happens.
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

// The one wording of the conversion error.
QString conversionErrorText(const QString& text);

// Decimal, optional sign, no blanks; throws ConversionError.
int strToInt(const QString& text);
// Hexadecimal digits only (up to 8), no prefix, no blanks; throws ConversionError.
int hexToInt(const QString& text);

// Shows the conversion error for e (error icon, the program's title).
void showConversionError(QWidget* parent, const ConversionError& e);

// Runs a handler body; a conversion error ends it with the message.
template <typename F>
void runHandler(QWidget* parent, F&& body) {
    try {
        std::forward<F>(body)();
    } catch (const ConversionError& e) {
        showConversionError(parent, e);
    }
}

}  // namespace rq71::console::platform
