// The hourglass for the lifetime of a scope, restored on every path.
#pragma once

#include <QApplication>
#include <QCursor>

namespace rq71::console::platform {

class CursorGuard {
public:
    CursorGuard() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~CursorGuard() { QApplication::restoreOverrideCursor(); }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;
};

// True while some scope shows the hourglass.
inline bool hourglassShowing() {
    const QCursor* c = QApplication::overrideCursor();
    return c != nullptr && c->shape() == Qt::WaitCursor;
}

}  // namespace rq71::console::platform
