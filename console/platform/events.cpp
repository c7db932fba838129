/*
 * processPendingEvents runs the current thread's queued events once. IdleHook connects to its
 * thread's event dispatcher when constructed, then runs its rules in the order they were added and
 * emits idled.
 */
#include "platform/events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace rq71::console::platform {

void processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

IdleHook::IdleHook(QObject* parent) : QObject(parent) {
    // Without a dispatcher on this thread, the rules run only when runRules is called directly.
    auto* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher != nullptr)
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IdleHook::runRules);
}

void IdleHook::addRule(std::function<void()> rule) { rules_.push_back(std::move(rule)); }

void IdleHook::runRules() {
    // A rule that opens a modal loop would re-enter through that loop.
    if (running_) return;
    running_ = true;
    for (const auto& rule : rules_) rule();
    running_ = false;
    emit idled();
}

}  // namespace rq71::console::platform
