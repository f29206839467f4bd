#pragma once

// From per-token hidden states to one vector per sequence. Masks are [batch, tokens] of any
// type: true or non-zero for real tokens, padding after them.

#include "embeddings/array/Array.h"

namespace vx::embeddings {

// The mean of each row's hidden vectors [B, L, D] over its real tokens: [B, D]. A row without
// real tokens gives zeros (its sum divided by 1e-9), not NaN.
Array meanPooling(const Array& hiddenStates, const Array& mask);

// Each row's hidden vector at (number of real tokens - 1), or at 0 for a row without any:
// [B, D]. That is the last real token when the padding follows the tokens.
Array lastTokenPooling(const Array& hiddenStates, const Array& mask);

// x divided by the larger of its Euclidean norm over the last axis and 1e-9: rows of length 1,
// all-zero rows stay zero.
Array l2Normalize(const Array& x);

} // namespace vx::embeddings
