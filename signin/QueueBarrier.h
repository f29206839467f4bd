#pragma once

#include "signin/Barrier.h"

#include <memory>

namespace vx {

// The barrier shared by every web sign-in builder. Its flag lives on the sign-in package's
// serial queue: raise and lower run there synchronously, so raising is an atomic
// test-and-set. Neither may be called from work already running on that queue.
class QueueBarrier final : public Barrier {
public:
    static const std::shared_ptr<QueueBarrier>& shared();

    bool raise() override;
    void lower() override;

private:
    bool isRaised_ = false; // touched only on the queue
};

} // namespace vx
