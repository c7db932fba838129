/*
 * Key presses on an edit go through TypedKeyFilter::eventFilter, which asks a subclass's takes()
 * about each printable character typed. The hex and digit filters supply takes(), and the take
 * functions install one filter on an edit as the edit's child.
 */
#include "widgets/key_filters.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace rq71::console {

bool TypedKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning false lets the key reach the edit unchanged, so shortcuts keep working.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QString text = key->text();
    // Keys that type nothing printable edit or move: they pass.
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint(); }))
        return false;
    const QString typed = text;
    // One character the edit does not take drops the whole key press; takes() may rewrite the
    // others in place.
    for (QChar& c : text)
        if (!takes(c)) return true;
    if (text == typed) return false;
    // The rewritten press goes through this filter again. With 'a' turned to 'A', the second pass
    // sees no change and lets it through, so nothing loops.
    QKeyEvent changed(QEvent::KeyPress, key->key(), key->modifiers(), text, key->isAutoRepeat(),
                      static_cast<ushort>(key->count()));
    QCoreApplication::sendEvent(watched, &changed);
    return true;
}

bool HexKeyFilter::takes(QChar& c) const {
    if (c >= u'a' && c <= u'f') c = c.toUpper();
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
}

bool DigitKeyFilter::takes(QChar& c) const { return c >= u'0' && c <= u'9'; }

void takeHexDigits(QLineEdit* edit) { edit->installEventFilter(new HexKeyFilter(edit)); }

void takeDecimalDigits(QLineEdit* edit) { edit->installEventFilter(new DigitKeyFilter(edit)); }

}  // namespace rq71::console
