/*
 * Implements a combo box that signals after its list closes, and a status-bar panel that keeps its
 * text verbatim but draws it on one line.
 */
#include "reader/widgets.h"

#include <QPainter>

namespace rq71::console {

void CloseUpComboBox::hidePopup() {
    QComboBox::hidePopup();
    // Qt closes the list before it takes the pick; tell once it is taken.
    QMetaObject::invokeMethod(this, &CloseUpComboBox::closedUp, Qt::QueuedConnection);
}

StatusPanel::StatusPanel(int width, QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedWidth(width);
    setFixedHeight(fontMetrics().height() + 6);
}

void StatusPanel::setText(const QString& text) {
    // An unchanged text causes no repaint.
    if (text == text_) return;
    text_ = text;
    setToolTip(text_);
    update();
}

void StatusPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    QString shown = text_;
    // Only the drawn copy loses its CRLF breaks; text_ and the tooltip keep them.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    const QRect r = contentsRect().adjusted(3, 0, -3, 0);
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

}  // namespace rq71::console
