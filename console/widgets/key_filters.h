// Key filters of the edits that take only hex digits or decimal digits.
#pragma once

#include <QObject>

class QLineEdit;

namespace rq71::console {

// A key filter for edits that take only some characters: it looks at the
// printable characters a person types and drops those the edit does not
// take. Every editing and navigation key passes: Backspace, Delete (which
// arrives as "\x7f"), Tab and Backtab, Return, arrows, and shortcuts with
// Ctrl, Alt or Meta (select all, copy, paste, cut, undo).
class TypedKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether the edit takes the typed character c; may replace it (upper case).
    virtual bool takes(QChar& c) const = 0;
};

// Shared by every hex edit: 0-9, A-F, and a-f made upper case.
class HexKeyFilter : public TypedKeyFilter {
    Q_OBJECT
public:
    using TypedKeyFilter::TypedKeyFilter;

protected:
    bool takes(QChar& c) const override;
};

// Edits of decimal numbers: 0-9.
class DigitKeyFilter : public TypedKeyFilter {
    Q_OBJECT
public:
    using TypedKeyFilter::TypedKeyFilter;

protected:
    bool takes(QChar& c) const override;
};

// The edit takes hex digits only (lower case typed comes out upper case);
// digits only. Each filter belongs to its edit.
void takeHexDigits(QLineEdit* edit);
void takeDecimalDigits(QLineEdit* edit);

}  // namespace rq71::console
