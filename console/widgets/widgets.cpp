/*
 * A combo box that signals a close-up only when its list was really open, a status panel that
 * paints its text on one line, and a delegate that adds grid lines to cells.
 */
#include "widgets/widgets.h"

#include <QAbstractItemView>
#include <QPainter>

namespace rq71::console {

void CloseUpComboBox::hidePopup() {
    // Read before the base call closes the list, so a call made with no list open sends no signal.
    const bool open = view() != nullptr && view()->isVisible();
    QComboBox::hidePopup();
    if (!open) return;
    // Qt closes the list before it takes the pick; tell once it is taken.
    QMetaObject::invokeMethod(this, &CloseUpComboBox::closedUp, Qt::QueuedConnection);
}

StatusPanel::StatusPanel(int width, QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedWidth(width);
    setFixedHeight(fontMetrics().height() + 6);
}

void StatusPanel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // The tooltip shows the whole text, which the fixed width may cut off.
    setToolTip(text_);
    update();
}

void StatusPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    QString shown = text_;
    // Only the drawn copy loses its line breaks; text() still returns them.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    const QRect r = contentsRect().adjusted(3, 0, -3, 0);
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void GridLinesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    const QRect r = option.rect;
    // Each cell draws only its right and bottom edges, so neighbouring cells never draw the same
    // line twice.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

}  // namespace rq71::console
