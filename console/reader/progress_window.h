// The borderless progress window of the parameter write.
#pragma once

#include <QWidget>

class QProgressBar;

namespace rq71::console {

class TfrmProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    QProgressBar* ProgressBar1 = nullptr;
    // Sets the bar and paints it at once: the handler that moves it keeps
    // the event loop waiting on the reader.
    void setPosition(int value);
    void showCentredOn(const QWidget* over);
};

}  // namespace rq71::console
