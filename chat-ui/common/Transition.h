#pragma once

// A number that moves to a new value over a duration along a timing curve, stepped by the
// Scheduler about 60 times a second, so views animate in virtual time under test.

#include "core/runtime/Timer.h"

#include <QtGlobal>

#include <functional>

namespace vx::chatui {

class Transition {
public:
    using Curve = qreal (*)(qreal);

    // `onStep` runs after every change of the value.
    Transition(qreal value, std::function<void(qreal)> onStep, Scheduler& scheduler = systemScheduler());
    ~Transition();
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

    qreal value() const { return value_; }
    qreal target() const { return to_; }
    bool isRunning() const { return frames_.isActive(); }

    // Moves from the current value to `target` over `duration` (at once when it is zero).
    void animateTo(qreal target, Milliseconds duration, Curve curve);
    // Sets the value outright, ending a running animation.
    void jumpTo(qreal value);

private:
    void step();

    qreal value_;
    qreal from_ = 0;
    qreal to_;
    Milliseconds duration_{0};
    Curve curve_ = nullptr;
    TimePoint startedAt_{};
    std::function<void(qreal)> onStep_;
    Scheduler& scheduler_;
    ScopedTimer frames_;
};

} // namespace vx::chatui
