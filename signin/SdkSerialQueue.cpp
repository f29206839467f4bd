#include "signin/SdkSerialQueue.h"

namespace vx {

Actor& sdkSerialQueue()
{
    static Actor queue(QStringLiteral("com.pelorin.sdk.serial"));
    return queue;
}

const std::shared_ptr<QueueBarrier>& webAuthBarrier()
{
    static const auto barrier = std::make_shared<QueueBarrier>(sdkSerialQueue());
    return barrier;
}

} // namespace vx
