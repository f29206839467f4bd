#pragma once

namespace vx {

// The gate that admits one web sign-in or sign-out at a time.
class Barrier {
public:
    virtual ~Barrier() = default;

    // Takes the gate; false when it was already taken.
    virtual bool raise() = 0;
    virtual void lower() = 0;
};

} // namespace vx
