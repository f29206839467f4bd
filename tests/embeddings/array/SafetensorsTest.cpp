// Weight files: what we write reads back, and files that lie about their contents are refused
// with an error that names the tensor.

#include "ArrayTestSupport.h"

#include "embeddings/array/Ops.h"
#include "embeddings/array/Safetensors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace vx::embeddings {
namespace {

class SafetensorsTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

    // A file of the given header text and data bytes; the length prefix is the header's unless
    // one is given.
    QString writeRaw(const std::string& header, const std::string& data, std::optional<std::uint64_t> prefix = {})
    {
        const QString file = path("raw.safetensors");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        std::uint64_t length = prefix.value_or(header.size());
        char bytes[8];
        for (char& byte : bytes) {
            byte = char(length & 0xff);
            length >>= 8;
        }
        out.write(bytes, 8);
        out.write(header.data(), qint64(header.size()));
        out.write(data.data(), qint64(data.size()));
        return file;
    }

    QTemporaryDir folder_;
};

TEST_F(SafetensorsTest, WrittenArraysAndMetadataReadBackUnchanged)
{
    const Array floats = test::randomArray({3, 5}, 1);
    const ArrayMap arrays{
        {"f32", floats},
        {"f16", floats.astype(DType::float16)},
        {"bf16", floats.astype(DType::bfloat16)},
        {"i32", Array::from<std::int32_t>({-7, 0, 2147483647}, {3})},
        {"u32", Array::from<std::uint32_t>({0xdeadbeefu, 1u}, {2, 1})},
        {"bool", Array::from<bool>({true, false, true}, {3})},
        {"scalar", Array::scalar(2.5f)},
        {"empty", Array::zeros({0, 4})},
        {"view", transpose(floats, {1, 0})},
    };
    const std::map<std::string, std::string> metadata{{"format", "pt"}, {"note", "x"}};
    saveSafetensors(path("round.safetensors"), arrays, metadata);

    std::map<std::string, std::string> readMetadata;
    const ArrayMap read = loadSafetensors(path("round.safetensors"), &readMetadata);
    EXPECT_EQ(readMetadata, metadata);
    ASSERT_EQ(read.size(), arrays.size());
    for (const auto& [name, array] : arrays) {
        const Array& back = read.at(name);
        EXPECT_EQ(back.dtype(), array.dtype()) << name;
        EXPECT_EQ(back.shape(), array.shape()) << name;
        EXPECT_EQ(back.toFloats(), array.toFloats()) << name;
    }
    EXPECT_EQ(read.at("u32").toVector<std::uint32_t>(), (std::vector<std::uint32_t>{0xdeadbeefu, 1u}));
    // Aligned tensors are views of the mapped file, not copies.
    EXPECT_FALSE(read.at("f32").ownsStorage());
}

TEST_F(SafetensorsTest, UnalignedDataAndWideIntegersAreCopied)
{
    // A 3-byte header leaves the float data off its 4-byte alignment in the mapping.
    const float values[] = {1.5f, -2.0f};
    std::string data(reinterpret_cast<const char*>(values), sizeof values);
    const std::int64_t ids[] = {0, 1, 511};
    data.append(reinterpret_cast<const char*>(ids), sizeof ids);
    const std::string header = R"({"w":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                               R"("position_ids":{"dtype":"I64","shape":[1,3],"data_offsets":[8,32]}})";
    const std::string padded = header + std::string((4 - (8 + header.size()) % 4) % 4 + 1, ' ');
    const ArrayMap read = loadSafetensors(writeRaw(padded, data));
    EXPECT_EQ(read.at("w").toFloats(), (std::vector<float>{1.5f, -2.0f}));
    EXPECT_TRUE(read.at("w").ownsStorage());
    EXPECT_EQ(read.at("position_ids").dtype(), DType::int32);
    EXPECT_EQ(read.at("position_ids").toVector<std::int32_t>(), (std::vector<std::int32_t>{0, 1, 511}));
}

TEST_F(SafetensorsTest, FilesThatLieAreRefusedNamingTheProblem)
{
    struct Case {
        const char* name;
        std::string header;
        std::string data;
        std::optional<std::uint64_t> prefix;
        const char* message;
    };
    const std::string eight(8, '\0');
    const std::string sixteen(16, '\0');
    const Case cases[] = {
        {"absurd header length", "{}", "", std::uint64_t(1) << 40, "above the limit of 100000000 bytes"},
        {"header past the end", "{}", "", 1000, "runs past the end of the 10-byte file"},
        {"not JSON", "{nope", "", {}, "not valid JSON"},
        {"deep nesting", std::string(100, '[') + std::string(100, ']'), "", {}, "not valid JSON"},
        {"not an object", "[1,2]", "", {}, "not a JSON object"},
        {"entry not an object", R"({"a":5})", "", {}, "tensor \u201ca\u201d is not described by an object"},
        {"no type", R"({"a":{"shape":[1],"data_offsets":[0,4]}})", eight, {}, "tensor \u201ca\u201d has no type"},
        {"unsupported type",
         R"({"a":{"dtype":"F64","shape":[1],"data_offsets":[0,8]}})",
         eight,
         {},
         "tensor \u201ca\u201d has the unsupported type \"F64\""},
        {"negative dimension",
         R"({"a":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})",
         eight,
         {},
         "tensor \u201ca\u201d has an invalid shape [-1]"},
        {"fractional dimension",
         R"({"a":{"dtype":"F32","shape":[2.5],"data_offsets":[0,4]}})",
         eight,
         {},
         "has an invalid shape"},
        {"element count overflow",
         R"({"a":{"dtype":"F32","shape":[4294967296,4294967296,16],"data_offsets":[0,4]}})",
         eight,
         {},
         "tensor \u201ca\u201d has a shape too large to address"},
        {"byte count overflow",
         R"({"a":{"dtype":"F32","shape":[4611686018427387904,2],"data_offsets":[0,4]}})",
         eight,
         {},
         "has a shape too large to address"},
        {"no offsets", R"({"a":{"dtype":"F32","shape":[1]}})", eight, {}, "tensor \u201ca\u201d has no data offsets"},
        {"reversed offsets",
         R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[8,4]}})",
         sixteen,
         {},
         "has invalid data offsets [8,4]"},
        {"offsets past the data",
         R"({"a":{"dtype":"F32","shape":[100],"data_offsets":[0,400]}})",
         sixteen,
         {},
         "tensor \u201ca\u201d has data offsets [0,400] past the end of the 16 bytes of data"},
        {"size differs from the shape",
         R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,12]}})",
         sixteen,
         {},
         "tensor \u201ca\u201d holds 12 bytes, but \"F32\" values of shape [2] take 8"},
        {"overlapping tensors",
         R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})",
         sixteen,
         {},
         "tensor \u201cb\u201d overlaps the data of tensor \u201ca\u201d"},
        {"boolean byte",
         R"({"flags":{"dtype":"BOOL","shape":[2],"data_offsets":[0,2]}})",
         std::string("\x01\x02", 2),
         {},
         "tensor \u201cflags\u201d holds a boolean byte that is neither 0 nor 1"},
        {"wide integer",
         R"({"ids":{"dtype":"I64","shape":[1],"data_offsets":[0,8]}})",
         std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8),
         {},
         "tensor \u201cids\u201d holds the value 4294967296"},
        {"metadata of numbers", R"({"__metadata__":{"n":1}})", "", {}, "metadata entry \u201cn\u201d is not a string"},
    };
    for (const Case& c : cases) {
        const QString file = writeRaw(c.header, c.data, c.prefix);
        try {
            loadSafetensors(file);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SafetensorsError& error) {
            const QString text = error.localizedDescription();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << c.name << ": " << text.toStdString();
            EXPECT_TRUE(text.contains(file)) << c.name << ": " << text.toStdString();
        }
    }
}

TEST_F(SafetensorsTest, ShortMissingAndSpecialFilesAreRefused)
{
    QFile shortFile(path("short.safetensors"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("abcde");
    shortFile.close();
    EXPECT_THROW(loadSafetensors(path("short.safetensors")), SafetensorsError);
    EXPECT_THROW(loadSafetensors(path("missing.safetensors")), SafetensorsError);
    EXPECT_THROW(loadSafetensors(folder_.path()), SafetensorsError);
    try {
        loadSafetensors(path("short.safetensors"));
    } catch (const SafetensorsError& error) {
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("5 bytes long, too short for a header")));
    }
}

} // namespace
} // namespace vx::embeddings
