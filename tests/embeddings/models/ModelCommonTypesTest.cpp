// The vocabulary shared by the embedding models: configuration values as "config.json" holds
// them, the registry that turns a model type into a model, and the pooling of hidden states.

#include "core/json/CodingErrors.h"
#include "embeddings/array/Ops.h"
#include "embeddings/models/Configuration.h"
#include "embeddings/models/ModelTypeRegistry.h"
#include "embeddings/models/Pooling.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <limits>

namespace vx::embeddings {
namespace {

StringOrNumber decodeValue(const char* json)
{
    return json::decode<StringOrNumber>(json::parse(std::string_view(json)));
}

template <typename T>
T decodeText(const char* json)
{
    return json::decode<T>(json::parse(std::string_view(json)));
}

using Case = StringOrNumber::Case;

TEST(StringOrNumberTest, TriesIntegerFloatListsThenString)
{
    struct Row {
        const char* json;
        StringOrNumber expected;
    };
    const Row rows[] = {
        {"4", StringOrNumber(qint64(4))},
        {"0.25", StringOrNumber(0.25f)},
        {"[1, 2]", StringOrNumber(std::vector<qint64>{1, 2})},
        {"[1, 2.5]", StringOrNumber(std::vector<float>{1.0f, 2.5f})},
        {"[]", StringOrNumber(std::vector<qint64>{})},
        {"\"linear\"", StringOrNumber(QStringLiteral("linear"))},
        {"-3", StringOrNumber(qint64(-3))},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decodeValue(row.json), row.expected) << row.json;
    // The error is the string attempt's (1e40 fits neither an integer nor a float).
    for (const char* json : {"true", "null", "{}", "[\"a\", \"b\"]", "1e40"}) {
        try {
            decodeValue(json);
            ADD_FAILURE() << json << " decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Expected a string but found")))
                << json << ": " << error.localizedDescription().toStdString();
        }
    }
}

TEST(StringOrNumberTest, ReadersFollowTheTable)
{
    const StringOrNumber text(QStringLiteral("linear"));
    const StringOrNumber integer(qint64(7));
    const StringOrNumber real(2.0f);
    const StringOrNumber one(std::vector<qint64>{3});
    const StringOrNumber none(std::vector<qint64>{});
    const StringOrNumber pair(std::vector<float>{1.5f, 2.0f});
    const StringOrNumber single(std::vector<float>{0.5f});

    EXPECT_EQ(text.intArrayValue(), std::nullopt);
    EXPECT_EQ(integer.intArrayValue(), (std::vector<qint64>{7}));
    EXPECT_EQ(real.intArrayValue(), std::nullopt);
    EXPECT_EQ(one.intArrayValue(), (std::vector<qint64>{3}));
    EXPECT_EQ(pair.intArrayValue(), std::nullopt);

    EXPECT_EQ(integer.intValue(), 7);
    EXPECT_EQ(real.intValue(), std::nullopt);
    EXPECT_EQ(one.intValue(), 3);
    EXPECT_EQ(none.intValue(), std::nullopt);
    EXPECT_EQ(single.intValue(), std::nullopt);

    EXPECT_EQ(text.floatArrayValue(), std::nullopt);
    EXPECT_EQ(integer.floatArrayValue(), (std::vector<float>{7.0f}));
    EXPECT_EQ(real.floatArrayValue(), (std::vector<float>{2.0f}));
    EXPECT_EQ(one.floatArrayValue(), (std::vector<float>{3.0f}));
    EXPECT_EQ(pair.floatArrayValue(), (std::vector<float>{1.5f, 2.0f}));

    EXPECT_EQ(text.floatValue(), std::nullopt);
    EXPECT_EQ(integer.floatValue(), 7.0f);
    EXPECT_EQ(real.floatValue(), 2.0f);
    EXPECT_EQ(one.floatValue(), 3.0f);
    EXPECT_EQ(none.floatValue(), std::nullopt);
    EXPECT_EQ(pair.floatValue(), std::nullopt);
    EXPECT_EQ(single.floatValue(), 0.5f);
}

TEST(StringOrNumberTest, EqualityNeedsTheSameCaseAndEncodingKeepsIt)
{
    EXPECT_NE(StringOrNumber(qint64(2)), StringOrNumber(2.0f));
    EXPECT_NE(StringOrNumber(std::vector<qint64>{1}), StringOrNumber(std::vector<qint64>{1, 1}));
    EXPECT_EQ(StringOrNumber(std::vector<float>{0.5f}), StringOrNumber(std::vector<float>{0.5f}));
    for (const StringOrNumber& value :
         {StringOrNumber(qint64(4)), StringOrNumber(0.1f), StringOrNumber(std::vector<qint64>{1, 2}),
          StringOrNumber(std::vector<float>{1.5f, 0.1f}), StringOrNumber(QStringLiteral("dynamic"))}) {
        const Json json = value.toJson();
        EXPECT_EQ(json::decode<StringOrNumber>(json::parse(json.dump())), value) << json.dump();
    }
    EXPECT_EQ(StringOrNumber(0.1f).toJson().dump(), "0.1");
    EXPECT_EQ(StringOrNumber(QStringLiteral("linear")).toJson().dump(), "\"linear\"");
    // A map of them, as "rope_scaling" is read.
    const auto scaling = decodeText<std::map<QString, StringOrNumber>>(R"({"type": "linear", "factor": 4})");
    EXPECT_EQ(scaling.at(QStringLiteral("factor")).floatValue(), 4.0f);
}

TEST(BaseConfigurationTest, ReadsTheModelTypeAndOptionalQuantisation)
{
    const auto plain = decodeText<BaseConfiguration>(R"({"model_type": "bert", "hidden_size": 384})");
    EXPECT_EQ(plain.modelType.rawValue, QStringLiteral("bert"));
    EXPECT_EQ(plain.quantization, std::nullopt);
    EXPECT_EQ(decodeText<BaseConfiguration>(R"({"model_type": "qwen3", "quantization": null})").quantization, std::nullopt);
    const auto quantized =
        decodeText<BaseConfiguration>(R"({"model_type": "qwen3", "quantization": {"group_size": 64, "bits": 4}})");
    ASSERT_TRUE(quantized.quantization);
    EXPECT_EQ(quantized.quantization->groupSize, 64);
    EXPECT_EQ(quantized.quantization->bits, 4);
    EXPECT_EQ(quantized.toJson().dump(), R"({"model_type":"qwen3","quantization":{"group_size":64,"bits":4}})");
    EXPECT_EQ(plain.toJson().dump(), R"({"model_type":"bert"})");

    struct Failure {
        const char* json;
        json::DecodingError::Kind kind;
    };
    const Failure failures[] = {
        {R"({"quantization": {"group_size": 64, "bits": 4}})", json::DecodingError::Kind::keyNotFound},
        {R"({"model_type": "qwen3", "quantization": {"group_size": 64}})", json::DecodingError::Kind::keyNotFound},
        {R"({"model_type": 3})", json::DecodingError::Kind::typeMismatch},
        {R"({"model_type": "qwen3", "quantization": {"group_size": "64", "bits": 4}})",
         json::DecodingError::Kind::typeMismatch},
        {R"({"model_type": "qwen3", "quantization": {"group_size": 64.5, "bits": 4}})",
         json::DecodingError::Kind::dataCorrupted},
        {R"([])", json::DecodingError::Kind::typeMismatch},
    };
    for (const Failure& failure : failures) {
        try {
            decodeText<BaseConfiguration>(failure.json);
            ADD_FAILURE() << failure.json << " decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), failure.kind) << failure.json;
        }
    }
}

TEST(BaseConfigurationTest, ConfigurationFilesThatCannotBeReadOrParsedFail)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("config.json"));
    EXPECT_THROW(decodeConfigurationFile<BaseConfiguration>(path), ConfigurationFileError);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"model_type\": ");
    file.close();
    EXPECT_THROW(decodeConfigurationFile<BaseConfiguration>(path), json::DecodingError);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"model_type": "distilbert"})");
    file.close();
    EXPECT_EQ(decodeConfigurationFile<BaseConfiguration>(path).modelType.rawValue, QStringLiteral("distilbert"));
}

class FakeModel : public EmbeddingModel {
public:
    explicit FakeModel(QString origin) : origin(std::move(origin)) {}
    EmbeddingModelOutput forward(const Array& inputIds, const std::optional<Array>&, const std::optional<Array>&,
                                 const std::optional<Array>&) const override
    {
        return {std::nullopt, std::nullopt, Array::zeros({inputIds.dim(0), 4})};
    }
    ArrayMap sanitize(const ArrayMap& weights) const override { return weights; }

    QString origin;
};

TEST(ModelTypeRegistryTest, BuildsKnownTypesExactlyAndRefusesOthers)
{
    ModelTypeRegistry registry({{QStringLiteral("bert"), [](const QString& path) {
                                     return std::make_shared<FakeModel>(QStringLiteral("bert:") + path);
                                 }}});
    const auto model = registry.makeModel(QStringLiteral("/m/config.json"), QStringLiteral("bert"));
    EXPECT_EQ(std::dynamic_pointer_cast<FakeModel>(model)->origin, QStringLiteral("bert:/m/config.json"));

    for (const QString& type : {QStringLiteral("llama"), QStringLiteral("Bert"), QString()}) {
        try {
            registry.makeModel(QStringLiteral("/m/config.json"), type);
            ADD_FAILURE() << type.toStdString() << " made a model";
        } catch (const EmbedderError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Unsupported model type."));
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unsupported model type."));
        }
    }
    EXPECT_THROW(ModelTypeRegistry::shared().makeModel(QStringLiteral("/m/config.json"), QStringLiteral("llama")),
                 EmbedderError);
}

TEST(ModelTypeRegistryTest, CreatorsMayUseTheRegistryAndTheirErrorsPassThrough)
{
    ModelTypeRegistry registry({});
    registry.registerCreator(QStringLiteral("broken"), [](const QString&) -> std::shared_ptr<EmbeddingModel> {
        throw json::DecodingError(json::DecodingError::Kind::keyNotFound, {}, QStringLiteral("no hidden_size"));
    });
    try {
        registry.makeModel(QStringLiteral("config.json"), QStringLiteral("broken"));
        ADD_FAILURE() << "made a model";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("no hidden_size"));
    }

    // A creator that looks up and registers on the same registry does not deadlock.
    registry.registerCreator(QStringLiteral("alias"), [&registry](const QString& path) {
        registry.registerCreator(QStringLiteral("late"),
                                 [](const QString&) { return std::make_shared<FakeModel>(QStringLiteral("late")); });
        return registry.makeModel(path, QStringLiteral("late"));
    });
    EXPECT_EQ(std::dynamic_pointer_cast<FakeModel>(registry.makeModel({}, QStringLiteral("alias")))->origin,
              QStringLiteral("late"));
    // A later registration replaces an earlier one.
    registry.registerCreator(QStringLiteral("late"),
                             [](const QString&) { return std::make_shared<FakeModel>(QStringLiteral("again")); });
    EXPECT_EQ(std::dynamic_pointer_cast<FakeModel>(registry.makeModel({}, QStringLiteral("late")))->origin,
              QStringLiteral("again"));
}

TEST(PoolingTest, MeanPoolingAveragesRealTokensAndGivesZerosForEmptyRows)
{
    const Array hidden = Array::from<float>({1, 2, 3, 4, 5, 6, 100, 100, //
                                             -1, 1, -3, 3, 5, 5, 7, 7},
                                            {2, 4, 2});
    for (const Array& mask : {Array::from<std::int32_t>({1, 1, 1, 0, 0, 0, 0, 0}, {2, 4}),
                              Array::from<bool>({true, true, true, false, false, false, false, false}, {2, 4}),
                              Array::from<float>({1, 1, 1, 0, 0, 0, 0, 0}, {2, 4})}) {
        const Array pooled = meanPooling(hidden, mask);
        EXPECT_EQ(pooled.shape(), (Shape{2, 2}));
        EXPECT_EQ(pooled.toFloats(), (std::vector<float>{3, 4, 0, 0}));
    }
    EXPECT_THROW(meanPooling(hidden, Array::zeros({2, 4, 4})), ArrayError);
}

TEST(PoolingTest, LastTokenPoolingPicksTheLastRealTokenOrTheFirst)
{
    const Array hidden = Array::from<float>({0,  0,  1,  1,  2,  2,  3,  3,  //
                                             10, 10, 11, 11, 12, 12, 13, 13, //
                                             20, 20, 21, 21, 22, 22, 23, 23},
                                            {3, 4, 2});
    const Array mask = Array::from<std::int32_t>({1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0}, {3, 4});
    EXPECT_EQ(lastTokenPooling(hidden, mask).toFloats(), (std::vector<float>{2, 2, 13, 13, 20, 20}));
}

TEST(PoolingTest, L2NormalizeGivesUnitRowsAndLeavesZeroRowsZero)
{
    Array x = Array::zeros({3, 5});
    float* values = x.mutableData<float>();
    for (int j = 0; j < 5; ++j) {
        values[5 + j] = float(j) - 2.5f;
        values[10 + j] = 1e-20f * float(j + 1);
    }
    const Array y = l2Normalize(x);
    const std::vector<float> rows = norm(y).toFloats();
    EXPECT_EQ(rows[0], 0.0f);
    EXPECT_NEAR(rows[1], 1.0f, 4 * std::numeric_limits<float>::epsilon());
    // A tiny non-zero row is divided by 1e-9, not scaled up to length 1.
    EXPECT_NEAR(y.toFloats()[10], 1e-11f, 1e-16f);
    for (const float v : y.toFloats())
        EXPECT_FALSE(std::isnan(v));
}

} // namespace
} // namespace vx::embeddings
