#include "documents/records/DocumentRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace vx;

TEST(ChunkEmbedding, DataIsReadFourBytesAtATimeIgnoringARemainder)
{
    struct Case {
        qsizetype bytes;
        size_t floats;
    };
    for (const Case& c : {Case{4096, 1024}, Case{10, 2}, Case{3, 0}, Case{0, 0}, Case{4, 1}}) {
        const auto embedding = ChunkEmbedding::fromData(QByteArray(c.bytes, '\x01'));
        EXPECT_EQ(embedding.floats().size(), c.floats) << c.bytes << " bytes";
        EXPECT_EQ(embedding.bytes().size(), c.bytes) << "the data form keeps its bytes as they are";
    }
}

TEST(ChunkEmbedding, BytesAreTheLittleEndianImage)
{
    const auto embedding = ChunkEmbedding::fromFloats({1.0f, -2.0f});
    EXPECT_EQ(embedding.bytes(), QByteArray::fromHex("0000803f000000c0"));
    EXPECT_EQ(ChunkEmbedding::fromData(QByteArray::fromHex("0000803f000000c0")).floats(), (std::vector<float>{1.0f, -2.0f}));
}

TEST(ChunkEmbedding, FloatsSurviveTheByteFormBitForBit)
{
    const std::vector<float> vector{
        0.0f,
        -0.0f,
        std::numeric_limits<float>::quiet_NaN(),
        std::bit_cast<float>(std::uint32_t(0xFFC00001)), // a NaN with a payload and the sign set
        std::bit_cast<float>(std::uint32_t(0x7F800001)), // a signalling NaN
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(),
        0.1f,
    };
    const auto stored = ChunkEmbedding::fromData(ChunkEmbedding::fromFloats(vector).bytes());
    ASSERT_TRUE(stored.isData());
    const auto read = stored.floats();
    ASSERT_EQ(read.size(), vector.size());
    for (size_t i = 0; i < vector.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read[i]), std::bit_cast<std::uint32_t>(vector[i])) << "element " << i;
}

TEST(ChunkIndex, StringFormsAndRawValues)
{
    EXPECT_EQ((ChunkIndex{ChunkIndexType::page, 1}).toString(), u"page_1");
    EXPECT_EQ((ChunkIndex{ChunkIndexType::chunk, 0}).toString(), u"chunk_0");
    EXPECT_EQ((ChunkIndex{ChunkIndexType::chunk, 9'000'000'000}).toString(), u"chunk_9000000000");
    EXPECT_EQ(rawValue(ChunkIndexType::chunk), u"chunk");
    EXPECT_EQ(rawValue(ChunkIndexType::page), u"page");

    EXPECT_EQ(chunkIndexTypeFromRawValue(u"chunk"), ChunkIndexType::chunk);
    EXPECT_EQ(chunkIndexTypeFromRawValue(u"page"), ChunkIndexType::page);
    for (const char16_t* text : {u"Page", u"chunks", u"", u"page ", u"CHUNK"})
        EXPECT_FALSE(chunkIndexTypeFromRawValue(QStringView(text))) << QString::fromUtf16(text).toStdString();

    EXPECT_EQ(qHash(ChunkIndexType::page, 7), qHash(QStringLiteral("page"), 7));
    EXPECT_NE(qHash(ChunkIndexType::page, 7), qHash(ChunkIndexType::chunk, 7));
}
