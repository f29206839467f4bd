#include "signin/SdkSerialQueue.h"

namespace vx {

Actor& sdkSerialQueue()
{
    static Actor queue(QStringLiteral("com.pelorin.sdk.serial"));
    return queue;
}

} // namespace vx
