#pragma once

#include "core/ids/ObjectId.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace vx {

// Makes the bytes of new ObjectIds: lock-free, two atomic operations per identifier.
class ObjectIdGenerator {
public:
    using Clock = std::function<double()>; // seconds since 1970

    // Draws the random value and the counter seed from the system's secure random source.
    ObjectIdGenerator();
    // Fixed values, for tests.
    ObjectIdGenerator(std::array<std::uint8_t, 5> randomNumber, std::uint32_t counterSeed, Clock clock);

    static ObjectIdGenerator& shared();

    ObjectId::Bytes generate();

private:
    std::array<std::uint8_t, 5> randomNumber_;
    std::atomic<std::uint32_t> counter_;
    Clock clock_;
};

} // namespace vx
