#pragma once

// Pieces the model families share (not part of the library's interface).

#include "embeddings/EmbedderError.h"
#include "embeddings/array/Array.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vx::embeddings::detail {

// Refuses a size outside [minimum, maximum] when a model is built from its configuration.
void requireSize(std::string_view key, qint64 value, qint64 minimum, qint64 maximum);

// a * b, refused when it overflows 64 bits.
qint64 checkedProduct(std::string_view what, qint64 a, qint64 b);

// The mask as [batch, tokens] floats for pooling (all ones without one) and the additive
// attention mask (1 - mask) * -10000 widened to [batch, 1, 1, tokens] (or [batch, 1, tokens,
// tokens] for a rank-3 mask). Another rank: EmbedderError "Wrong shape for attention_mask
// (shape [...])".
struct EncoderMasks {
    Array pooling;
    Array additive;
};
EncoderMasks encoderMasks(const std::optional<Array>& attentionMask, std::int64_t batch, std::int64_t length);

// [B, L, H * D] as [B, H, L, D] (a view) and back.
Array splitHeads(const Array& x, std::int64_t heads);
Array mergeHeads(const Array& x);

// Runs `run(first, count)` over groups of batch rows small enough that one group's activations
// stay modest, and puts the groups' [count, L, D] results together as [B, L, D]. Rows of these
// models never see each other, so the result is the same as one pass over the whole batch.
Array forwardInRowGroups(std::int64_t batch, std::int64_t length,
                         const std::function<Array(std::int64_t first, std::int64_t count)>& run);

// Rows [first, first + count) of x along its first axis.
Array rows(const Array& x, std::int64_t first, std::int64_t count);

// Every occurrence of `part` removed from `name`.
std::string withoutAll(std::string name, std::string_view part);

} // namespace vx::embeddings::detail
