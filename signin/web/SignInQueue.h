#pragma once

#include "core/runtime/SerialQueue.h"

#include <memory>

namespace vx {

// The sign-in package's one serial queue, "com.pelorin.sdk.serial", created on first use and
// kept until the process is gone:
// the web sign-in's barrier and the proof-of-possession nonce live on it. Work that is
// already on it must not wait for it synchronously.
Actor& signInQueue();

// The barrier shared by every web sign-in builder, its flag on the queue above.
const std::shared_ptr<QueueBarrier>& webAuthBarrier();

} // namespace vx
