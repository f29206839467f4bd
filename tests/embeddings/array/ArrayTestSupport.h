#pragma once

// Helpers of the array-layer tests: seeded random arrays, the numpy oracle, and comparisons
// whose tolerances are stated in units of float32 rounding.

#include "embeddings/array/Array.h"
#include "embeddings/array/Safetensors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vx::embeddings::test {

// One float32 rounding step at 1.
inline constexpr double epsilon = std::numeric_limits<float>::epsilon();

// Uniform values in [low, high), the same for the same seed.
Array randomArray(const Shape& shape, std::uint32_t seed, float low = -1.0f, float high = 1.0f);
// Uniform integers in [low, high) as int32.
Array randomIntegers(const Shape& shape, std::uint32_t seed, std::int32_t low, std::int32_t high);

// Runs `script` under /usr/bin/python3 with numpy: it reads the dict `inputs` (numpy arrays) and
// fills the dict `outputs`, which comes back as arrays (float64 results rounded to float32).
// Fails the test (and throws) when Python fails.
ArrayMap runNumpy(const std::string& script, const ArrayMap& inputs);

// Every element satisfies |actual - expected| <= bound (a scalar or an array broadcast to the
// shape); reports the worst element otherwise.
::testing::AssertionResult allWithin(const Array& actual, const Array& expected, const Array& bound);
::testing::AssertionResult allWithin(const Array& actual, const Array& expected, double bound);
// Bit-identical float32 contents (NaNs of any payload count as equal).
::testing::AssertionResult identical(const Array& a, const Array& b);

} // namespace vx::embeddings::test
