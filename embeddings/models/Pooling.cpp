#include "embeddings/models/Pooling.h"

#include "embeddings/array/Ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx::embeddings {
namespace {

void checkPoolingShapes(const Array& hiddenStates, const Array& mask, const char* operation)
{
    if (hiddenStates.ndim() != 3 || mask.ndim() != 2 || mask.dim(0) != hiddenStates.dim(0)
        || mask.dim(1) != hiddenStates.dim(1))
        throw ArrayError(std::string(operation) + ": hidden states " + describeShape(hiddenStates.shape()) + " and mask "
                         + describeShape(mask.shape()) + " do not fit [batch, tokens, hidden] and " + "[batch, tokens]");
}

} // namespace

Array meanPooling(const Array& hiddenStates, const Array& mask)
{
    checkPoolingShapes(hiddenStates, mask, "meanPooling");
    const Array weights = broadcastTo(expandDims(mask, -1), hiddenStates.shape()).astype(DType::float32);
    const Array total = sum(hiddenStates * weights, 1);
    const Array count = sum(weights, 1);
    return total / maximum(count, Array::scalar(1e-9f));
}

Array lastTokenPooling(const Array& hiddenStates, const Array& mask)
{
    checkPoolingShapes(hiddenStates, mask, "lastTokenPooling");
    const std::int64_t batch = hiddenStates.dim(0), length = hiddenStates.dim(1), width = hiddenStates.dim(2);
    const std::vector<float> counts = sum(mask.astype(DType::float32), 1).toFloats();
    const Array states =
        hiddenStates.dtype() == DType::float32 ? hiddenStates.contiguous() : hiddenStates.astype(DType::float32);
    Array result = Array::empty({batch, width});
    float* out = result.mutableData<float>();
    const float* in = states.data<float>();
    for (std::int64_t b = 0; b < batch; ++b) {
        // A mask whose values exceed 1 could point past the row; stay on its last token then.
        const auto count = std::int64_t(std::trunc(counts[std::size_t(b)]));
        const std::int64_t index = std::clamp<std::int64_t>(count - 1, 0, std::max<std::int64_t>(length - 1, 0));
        if (length > 0)
            std::memcpy(out + b * width, in + (b * length + index) * width, std::size_t(width) * sizeof(float));
        else
            std::fill(out + b * width, out + (b + 1) * width, 0.0f);
    }
    return result;
}

Array l2Normalize(const Array& x)
{
    return x / maximum(norm(x, true), Array::scalar(1e-9f));
}

} // namespace vx::embeddings
