#include "signin/web/SignInQueue.h"

namespace vx {

Actor& signInQueue()
{
    // Never destroyed. Ended during exit, its thread would end after OpenSSL's own exit handler
    // whenever OpenSSL was first used after the queue was made, and leave its OpenSSL state
    // behind.
    static auto* queue = new Actor(QStringLiteral("com.pelorin.sdk.serial"));
    return *queue;
}

const std::shared_ptr<QueueBarrier>& webAuthBarrier()
{
    static const auto barrier = std::make_shared<QueueBarrier>(signInQueue());
    return barrier;
}

} // namespace vx
