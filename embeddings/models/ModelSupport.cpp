#include "embeddings/models/ModelSupport.h"

#include "embeddings/array/Ops.h"

#include <algorithm>
#include <cstring>

namespace vx::embeddings::detail {

void requireSize(std::string_view key, qint64 value, qint64 minimum, qint64 maximum)
{
    if (value < minimum || value > maximum)
        throw EmbedderError(QStringLiteral("The model configuration's \"%1\" of %2 is outside %3 to %4.")
                                .arg(QString::fromUtf8(key.data(), qsizetype(key.size())))
                                .arg(value)
                                .arg(minimum)
                                .arg(maximum));
}

qint64 checkedProduct(std::string_view what, qint64 a, qint64 b)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        throw EmbedderError(QStringLiteral("The model configuration's %1 is too large.")
                                .arg(QString::fromUtf8(what.data(), qsizetype(what.size()))));
    return product;
}

EncoderMasks encoderMasks(const std::optional<Array>& attentionMask, std::int64_t batch, std::int64_t length)
{
    const Array mask = attentionMask ? *attentionMask : Array::full({batch, length}, 1.0f);
    Array widened;
    if (mask.ndim() == 3)
        widened = expandDims(mask, 1);
    else if (mask.ndim() == 2)
        widened = expandDims(expandDims(mask, 1), 1);
    else
        throw EmbedderError(QStringLiteral("Wrong shape for attention_mask (shape %1)")
                                .arg(QString::fromStdString(describeShape(mask.shape()))));
    return {mask, (1.0f - widened.astype(DType::float32)) * -10000.0f};
}

Array splitHeads(const Array& x, std::int64_t heads)
{
    return transpose(reshape(x, {x.dim(0), x.dim(1), heads, -1}), {0, 2, 1, 3});
}

Array mergeHeads(const Array& x)
{
    const Array tokensFirst = transpose(x, {0, 2, 1, 3});
    return reshape(tokensFirst, {tokensFirst.dim(0), tokensFirst.dim(1), -1});
}

Array rows(const Array& x, std::int64_t first, std::int64_t count)
{
    return first == 0 && count == x.dim(0) ? x : slice(x, 0, first, first + count);
}

Array forwardInRowGroups(std::int64_t batch, std::int64_t length,
                         const std::function<Array(std::int64_t first, std::int64_t count)>& run)
{
    // About this many tokens per pass: large enough for efficient matrix products, small
    // enough that a batch of long texts does not hold gigabytes of activations at once.
    constexpr std::int64_t tokensPerGroup = 2048;
    const std::int64_t groupRows = std::max<std::int64_t>(1, tokensPerGroup / std::max<std::int64_t>(length, 1));
    if (groupRows >= batch)
        return run(0, batch);
    std::optional<Array> result;
    for (std::int64_t first = 0; first < batch; first += groupRows) {
        const std::int64_t count = std::min(groupRows, batch - first);
        const Array computed = run(first, count);
        const Array part = computed.dtype() == DType::float32 ? computed.contiguous() : computed.astype(DType::float32);
        if (!result)
            result = Array::empty({batch, length, part.dim(2)});
        const std::size_t rowBytes = std::size_t(length * part.dim(2)) * sizeof(float);
        std::memcpy(result->mutableData<float>() + first * length * part.dim(2), part.data<float>(),
                    rowBytes * std::size_t(count));
    }
    return *result;
}

std::string withoutAll(std::string name, std::string_view part)
{
    for (std::size_t at = name.find(part); at != std::string::npos; at = name.find(part, at))
        name.erase(at, part.size());
    return name;
}

} // namespace vx::embeddings::detail
