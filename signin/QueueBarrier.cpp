#include "signin/QueueBarrier.h"

#include "signin/SdkSerialQueue.h"

namespace vx {

const std::shared_ptr<QueueBarrier>& QueueBarrier::shared()
{
    static const auto barrier = std::make_shared<QueueBarrier>();
    return barrier;
}

bool QueueBarrier::raise()
{
    bool raised = false;
    sdkSerialQueue().runBlocking([&] {
        if (isRaised_)
            return;
        isRaised_ = true;
        raised = true;
    });
    return raised;
}

void QueueBarrier::lower()
{
    sdkSerialQueue().runBlocking([&] { isRaised_ = false; });
}

} // namespace vx
