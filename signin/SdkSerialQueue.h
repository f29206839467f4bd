#pragma once

#include "core/runtime/Actor.h"

namespace vx {

// The sign-in package's one serial queue, "com.pelorin.sdk.serial", created on first use:
// the web sign-in's barrier and the proof-of-possession nonce live on it. Work that is
// already on it must not wait for it synchronously.
Actor& sdkSerialQueue();

} // namespace vx
