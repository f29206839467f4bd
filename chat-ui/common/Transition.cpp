#include "chat-ui/common/Transition.h"

#include "core/runtime/Scheduler.h"

#include <algorithm>

namespace vx::chatui {
namespace {
constexpr Milliseconds transitionFrameInterval{16};
}

Transition::Transition(qreal value, std::function<void(qreal)> onStep, Scheduler& scheduler)
    : value_(value)
    , to_(value)
    , onStep_(std::move(onStep))
    , scheduler_(scheduler)
{
}

Transition::~Transition() = default;

void Transition::animateTo(qreal target, Milliseconds duration, Curve curve)
{
    frames_.cancel();
    if (duration.count() <= 0 || target == value_) {
        jumpTo(target);
        return;
    }
    from_ = value_;
    to_ = target;
    duration_ = duration;
    curve_ = curve;
    startedAt_ = scheduler_.now();
    frames_ = scheduler_.scheduleRepeating(transitionFrameInterval, [this] { step(); });
}

void Transition::jumpTo(qreal value)
{
    frames_.cancel();
    to_ = value;
    if (value_ == value)
        return;
    value_ = value;
    if (onStep_)
        onStep_(value_);
}

void Transition::step()
{
    const qreal elapsed = std::chrono::duration<qreal, std::milli>(scheduler_.now() - startedAt_).count();
    const qreal progress = std::min<qreal>(1, elapsed / qreal(duration_.count()));
    value_ = from_ + (to_ - from_) * (curve_ ? curve_(progress) : progress);
    if (progress >= 1) {
        value_ = to_;
        frames_.cancel();
    }
    if (onStep_)
        onStep_(value_);
}

} // namespace vx::chatui
