#include "signin/web/SignInQueue.h"

namespace vx {

Actor& signInQueue()
{
    static Actor queue(QStringLiteral("com.pelorin.sdk.serial"));
    return queue;
}

const std::shared_ptr<QueueBarrier>& webAuthBarrier()
{
    static const auto barrier = std::make_shared<QueueBarrier>(signInQueue());
    return barrier;
}

} // namespace vx
