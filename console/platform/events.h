// Event-loop services: letting a running handler process pending events,
// and the idle update.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace rq71::console::platform {

// Lets the window process what is pending, then returns.
void processPendingEvents();

// Runs its rules each time the event loop of this thread is about to wait.
// Runs off the dispatcher's aboutToBlock signal, so an idle console costs no
// CPU: a rule that changes nothing posts nothing and the loop sleeps.
class IdleHook : public QObject {
    Q_OBJECT
public:
    explicit IdleHook(QObject* parent = nullptr);
    void addRule(std::function<void()> rule);
    // Runs the rules now (also what aboutToBlock calls).
    void runRules();

signals:
    // After each run of the rules.
    void idled();

private:
    std::vector<std::function<void()>> rules_;
    bool running_ = false;
};

}  // namespace rq71::console::platform
