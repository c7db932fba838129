// Small widgets the window needs beyond Qt's own.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QString>
#include <QStyledItemDelegate>

namespace rq71::console {

// A drop-down list that tells when the operator closes its list, picked or
// not. Qt also closes the list (when there is none open) each time the box is
// hidden or disabled: a page switch, a disabled window; that is no close-up.
class CloseUpComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;

signals:
    void closedUp();
};

// One panel of the status bar: a fixed-width, single-line text that keeps
// the text exactly as set (line breaks included) and draws it on one line.
class StatusPanel : public QFrame {
    Q_OBJECT
public:
    StatusPanel(int width, QWidget* parent);
    QString text() const { return text_; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Draws a report list's cells with grid lines at their right and bottom.
class GridLinesDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace rq71::console
