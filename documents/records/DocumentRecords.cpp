#include "documents/records/DocumentRecords.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vx {

namespace {
const QString chunkText = QStringLiteral("chunk");
const QString pageText = QStringLiteral("page");

std::uint32_t toLittleEndian(std::uint32_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return word;
    else
        return ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word >> 8) & 0xFF00u) | (word >> 24);
}
} // namespace

QString rawValue(ChunkIndexType type)
{
    return type == ChunkIndexType::page ? pageText : chunkText;
}

std::optional<ChunkIndexType> chunkIndexTypeFromRawValue(QStringView text)
{
    if (text == chunkText)
        return ChunkIndexType::chunk;
    if (text == pageText)
        return ChunkIndexType::page;
    return std::nullopt;
}

size_t qHash(ChunkIndexType type, size_t seed) noexcept
{
    return ::qHash(rawValue(type), seed);
}

QString ChunkIndex::toString() const
{
    return rawValue(type) + u'_' + QString::number(value);
}

ChunkEmbedding ChunkEmbedding::fromFloats(std::vector<float> vector)
{
    return ChunkEmbedding(std::move(vector));
}

ChunkEmbedding ChunkEmbedding::fromData(QByteArray bytes)
{
    return ChunkEmbedding(std::move(bytes));
}

std::vector<float> ChunkEmbedding::floats() const
{
    if (const auto* vector = std::get_if<std::vector<float>>(&value_))
        return *vector;
    const QByteArray& data = std::get<QByteArray>(value_);
    std::vector<float> vector(size_t(data.size()) / 4);
    if constexpr (std::endian::native == std::endian::little) {
        if (!vector.empty())
            std::memcpy(vector.data(), data.constData(), vector.size() * 4);
        return vector;
    }
    for (size_t i = 0; i < vector.size(); ++i) {
        std::uint32_t word;
        std::memcpy(&word, data.constData() + i * 4, 4);
        vector[i] = std::bit_cast<float>(toLittleEndian(word));
    }
    return vector;
}

QByteArray ChunkEmbedding::bytes() const
{
    if (const auto* data = std::get_if<QByteArray>(&value_))
        return *data;
    const auto& vector = std::get<std::vector<float>>(value_);
    QByteArray data(qsizetype(vector.size() * 4), Qt::Uninitialized);
    if constexpr (std::endian::native == std::endian::little) {
        if (!vector.empty())
            std::memcpy(data.data(), vector.data(), vector.size() * 4);
        return data;
    }
    for (size_t i = 0; i < vector.size(); ++i) {
        const std::uint32_t word = toLittleEndian(std::bit_cast<std::uint32_t>(vector[i]));
        std::memcpy(data.data() + i * 4, &word, 4);
    }
    return data;
}

} // namespace vx
