// Creating named controls in a few words.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace rq71::console::ui {

// Sets the object name from Latin-1 and hands back the same pointer, so a control is created,
// named and stored in one expression.
template <typename T>
T* named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

inline QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    return named(new QPushButton(caption, parent), name);
}

inline QRadioButton* radio(QWidget* parent, const char* name, const QString& caption) {
    return named(new QRadioButton(caption, parent), name);
}

inline QCheckBox* check(QWidget* parent, const char* name, const QString& caption) {
    return named(new QCheckBox(caption, parent), name);
}

// Not editable unless asked; the drop-down shows up to 16 entries before it scrolls.
inline QComboBox* list(QWidget* parent, const char* name, bool editable = false) {
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->setMaxVisibleItems(16);
    return c;
}

// maxLength defaults to 32767, Qt's own default, so only a given limit changes anything.
inline QLineEdit* edit(QWidget* parent, const char* name, const QString& text, int maxLength = 32767) {
    auto* e = named(new QLineEdit(text, parent), name);
    e->setMaxLength(maxLength);
    return e;
}

inline QLineEdit* display(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    return e;
}

// A null name leaves the object name unset.
inline QLabel* label(QWidget* parent, const QString& text, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A two-state button: down while checked.
inline QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption) {
    // Being checkable makes each click flip the checked state, which keeps the button down until
    // the next click.
    auto* b = named(new QToolButton(parent), name);
    b->setText(caption);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The interval is set, but the timer is not started.
inline QTimer* timer(QObject* parent, const char* name, int intervalMs) {
    auto* t = named(new QTimer(parent), name);
    t->setInterval(intervalMs);
    return t;
}

inline QGroupBox* group(QWidget* parent, const QString& title, const char* name = nullptr) {
    auto* g = new QGroupBox(title, parent);
    if (name) g->setObjectName(QString::fromLatin1(name));
    return g;
}

// Runs f when the option becomes selected, by a click or from code.
template <typename F>
void onSelected(QRadioButton* r, QObject* context, F f) {
    // toggled fires on both checking and unchecking, whether by a click or by setChecked, so the
    // on test runs f only on selection; the connection ends when context is destroyed.
    QObject::connect(r, &QRadioButton::toggled, context, [f](bool on) {
        if (on) f();
    });
}

}  // namespace rq71::console::ui
