// Small widgets the window needs beyond Qt's own.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QString>

namespace rq71::console {

// A drop-down list that tells when its list closes, picked or not.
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

}  // namespace rq71::console
