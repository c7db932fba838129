/*
 * Builds a small frameless tool window holding one progress bar with no text, running 0 to 120. It
 * sets the bar's value with an immediate repaint, and shows the window centred over another
 * widget, raised and painted at once.
 */
#include "reader/progress_window.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace rq71::console {

TfrmProgress::TfrmProgress(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmProgress"));
    setFixedSize(303, 43);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 120);
    ProgressBar1->setTextVisible(false);
    l->addWidget(ProgressBar1);
}

void TfrmProgress::setPosition(int value) {
    ProgressBar1->setValue(value);
    if (isVisible()) repaint();
}

void TfrmProgress::showCentredOn(const QWidget* over) {
    if (over) {
        const QPoint centre = over->geometry().center();
        // With over null the window keeps its last position.
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    show();
    raise();
    repaint();
}

}  // namespace rq71::console
