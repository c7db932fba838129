// Creating named controls in a few words.
#pragma once

#include <QCheckBox>
#include <QFont>
#include <QStyle>
#include <QStyleOption>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace rq71::console::ui {

template <typename T>
T* named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The control of that name and type under root, as tests and tools find
// controls; throws std::invalid_argument when there is none, so that a
// renamed control fails where it is used.
template <typename T>
T* requireControl(const QObject* root, const char* name) {
    T* c = root->findChild<T*>(QString::fromLatin1(name));
    if (c == nullptr) throw std::invalid_argument(std::string("no control ") + name);
    return c;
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

inline QComboBox* list(QWidget* parent, const char* name, bool editable = false) {
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->setMaxVisibleItems(16);
    return c;
}

// Fills the list with the numbers from..to in steps, each followed by unit
// ("40ms", "50ms", ...), in place of what it held.
inline void fillNumbers(QComboBox* c, int from, int to, int step, const QString& unit) {
    c->clear();
    for (int v = from; v <= to; v += step) c->addItem(QString::number(v) + unit);
}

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

inline QLabel* label(QWidget* parent, const QString& text, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A two-state button: down while checked.
inline QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = named(new QToolButton(parent), name);
    b->setText(caption);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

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

// How closely a page sets the controls of a group: the frame's margins and
// the gaps between columns and between rows.
struct GridSpacing {
    QMargins margins;
    int columns = 0;
    int rows = 0;
};

inline QGridLayout* gridIn(QWidget* w, const GridSpacing& spacing) {
    auto* g = new QGridLayout(w);
    g->setContentsMargins(spacing.margins);
    g->setHorizontalSpacing(spacing.columns);
    g->setVerticalSpacing(spacing.rows);
    return g;
}

// The window's text, in the font the set-up installs, and the fixed-width
// face of the same family for hexadecimal data (EPCs, identifiers, memo
// lines), whose digits then line up and keep one width.
constexpr int kFontPixels = 12;
inline QFont windowFont() {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(kFontPixels);
    return f;
}
inline QFont dataFont() {
    QFont f(QStringLiteral("WenQuanYi Micro Hei Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(kFontPixels);
    return f;
}

// The height of a row of controls on the reader pages: room for the
// window's 12-pixel text and its frame, and no more, so that every group of
// a page fits the fixed window whole.
constexpr int kRowHeight = 20;

// Room an edit needs to show text whole: the text, Qt's margin of 2 on
// either side, the frame.
inline int editWidthFor(const QLineEdit* e, const QString& text) {
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    const QMargins m = e->textMargins();
    return e->fontMetrics().horizontalAdvance(text) + 2 * 2 + 2 * frame + m.left() + m.right() + 2;
}

// Room a drop-down list needs to show text whole: the text and what the
// style draws around its field.
inline int comboWidthFor(const QComboBox* c, const QString& text) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.rect = QRect(0, 0, 400, kRowHeight);
    opt.editable = c->isEditable();
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    return c->fontMetrics().horizontalAdvance(text) + 4 + (opt.rect.width() - field.width());
}

// Gives the page's controls the row height. A button may be as narrow as
// its caption; a short edit is as wide as its longest entry: its limit in
// its widest character, or bullets.
inline void sizeControls(QWidget* page) {
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // The edit of a drop-down list with edit is the list's to place.
        if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w) ||
            qobject_cast<QToolButton*>(w))
            w->setFixedHeight(kRowHeight);
        // A button as narrow as its caption allows, not the style's 80 pixels.
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            const int margins = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            b->setMinimumWidth(b->fontMetrics().size(Qt::TextShowMnemonic, b->text().trimmed()).width() + margins);
        }
        auto* e = qobject_cast<QLineEdit*>(w);
        if (e == nullptr || e->isReadOnly() || e->maxLength() > 16) continue;
        const QChar c = e->echoMode() == QLineEdit::Password
                            ? QChar(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e))
                            : QChar(u'D');
        e->setMinimumWidth(std::max(e->minimumWidth(), editWidthFor(e, QString(e->maxLength(), c))));
    }
}

// A memo that data keeps coming into holds its last lines only, so a long
// run does not grow without end.
constexpr int kMemoLines = 3000;
inline void boundLines(QPlainTextEdit* memo) { memo->setMaximumBlockCount(kMemoLines); }

// Enables or disables every control of the list.
inline void enableAll(std::initializer_list<QWidget*> controls, bool on) {
    for (QWidget* c : controls) c->setEnabled(on);
}

// Controls side by side, sharing a row.
inline QHBoxLayout* inRow(std::initializer_list<QWidget*> controls) {
    auto* row = new QHBoxLayout;
    for (QWidget* c : controls) row->addWidget(c);
    return row;
}

// Runs f when the option becomes selected, by a click or from code.
template <typename F>
void onSelected(QRadioButton* r, QObject* context, F f) {
    QObject::connect(r, &QRadioButton::toggled, context, [f](bool on) {
        if (on) f();
    });
}

}  // namespace rq71::console::ui
