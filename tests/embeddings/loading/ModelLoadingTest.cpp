// Loading a model folder into a container: the configuration, every safetensors file, the
// model's own name cleanup, quantised layers where the checkpoint has scales, the verified
// update, and the tokenizer. The model family here is a small one registered by the test.
#include "embeddings/loading/ModelLoading.h"

#include "ModelFolders.h"
#include "ArrayTestSupport.h"
#include "embeddings/array/Ops.h"
#include "embeddings/models/Configuration.h"
#include "embeddings/models/EmbeddingModel.h"
#include "embeddings/models/ModelTypeRegistry.h"
#include "embeddings/models/Pooling.h"
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/JsonCoding.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

namespace vx::embeddings {
namespace {

using vx::test::errorAs;
using vx::test::failureOf;
using vx::test::resultOf;

// Embedding, linear layer with bias, layer norm; mean-pooled. Checkpoints name its weights
// with a "tiny." prefix and carry a "position_ids" buffer it drops.
class TinyModel final : public EmbeddingModel {
public:
    TinyModel(std::int64_t vocabulary, std::int64_t hidden)
        : embed(std::make_unique<nn::Embedding>(vocabulary, hidden))
        , proj(std::make_unique<nn::Linear>(hidden, hidden))
        , norm(std::make_unique<nn::LayerNorm>(hidden, 1e-5f))
    {
        registerModule("embed", embed);
        registerModule("proj", proj);
        registerModule("norm", norm);
    }

    EmbeddingModelOutput forward(const Array& ids, const std::optional<Array>&, const std::optional<Array>&,
                                 const std::optional<Array>& mask) const override
    {
        const Array hidden = (*norm)((*proj)((*embed)(ids)));
        const Array m = mask ? *mask : Array::full(ids.shape(), 1.0f);
        return {hidden, std::nullopt, l2Normalize(meanPooling(hidden, m))};
    }

    ArrayMap sanitize(const ArrayMap& weights) const override
    {
        ArrayMap result;
        for (const auto& [name, array] : weights)
            if (name.find("position_ids") == std::string::npos)
                result[name.rfind("tiny.", 0) == 0 ? name.substr(5) : name] = array;
        return result;
    }

    std::unique_ptr<nn::Embedding> embed;
    std::unique_ptr<nn::Linear> proj;
    std::unique_ptr<nn::LayerNorm> norm;
};

struct TinyRegistration {
    TinyRegistration()
    {
        ModelTypeRegistry::shared().registerCreator(QStringLiteral("tiny-test"), [](const QString& path) {
            const Json json = readConfigurationFile(path);
            const json::ObjectDecoder object = json::Decoder(json).object();
            return std::make_shared<TinyModel>(object.required<qint64>("vocab_size"),
                                               object.required<qint64>("hidden_size"));
        });
    }
};

constexpr std::int64_t vocabulary = 258;
constexpr std::int64_t hidden = 64;

// The checkpoint's weights under the model's own names.
ArrayMap tinyWeights(std::uint32_t seed = 7)
{
    return {{"embed.weight", test::randomArray({vocabulary, hidden}, seed)},
            {"proj.weight", test::randomArray({hidden, hidden}, seed + 1, -0.2f, 0.2f)},
            {"proj.bias", test::randomArray({hidden}, seed + 2)},
            {"norm.weight", test::randomArray({hidden}, seed + 3, 0.5f, 1.5f)},
            {"norm.bias", test::randomArray({hidden}, seed + 4)}};
}

ArrayMap prefixed(const ArrayMap& weights)
{
    ArrayMap result;
    for (const auto& [name, array] : weights)
        result["tiny." + name] = array;
    result["tiny.embed.position_ids"] = Array::arange(8);
    return result;
}

Json tinyConfiguration(bool quantised)
{
    Json configuration = {{"model_type", "tiny-test"}, {"vocab_size", vocabulary}, {"hidden_size", hidden}};
    if (quantised)
        configuration["quantization"] = {{"group_size", 32}, {"bits", 4}};
    return configuration;
}

void writeTinyFolder(const QString& folder, const ArrayMap& weights, bool quantised)
{
    test::writeModelFolder(folder, tinyConfiguration(quantised), prefixed(weights), test::byteLevelTokenizerConfiguration(),
                           test::byteLevelTokenizerData());
}

float cosine(const std::vector<float>& a, const std::vector<float>& b)
{
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    return float(dot / std::sqrt(na * nb));
}

// Plays the hub for the files of one folder, as repository "acme/tiny".
void serveFolder(vx::test::ScriptedHttpServer& server, const QString& folder, int listingStatus = 200)
{
    server.setHandler([folder, listingStatus](const vx::test::RecordedRequest& request) {
        if (request.path() == "/api/models/acme/tiny/revision/main") {
            if (listingStatus != 200)
                return vx::test::ScriptedResponse::json(listingStatus, "{}");
            Json siblings = Json::array();
            QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                siblings.push_back(
                    {{"rfilename", QDir(folder).relativeFilePath(path).toStdString()}, {"size", QFileInfo(path).size()}});
            }
            return vx::test::ScriptedResponse::json(200, QByteArray::fromStdString(Json{{"siblings", siblings}}.dump()));
        }
        const QByteArray prefix = "/acme/tiny/resolve/main/";
        QFile file(folder + QLatin1Char('/')
                   + QString::fromUtf8(QByteArray::fromPercentEncoding(request.path().mid(prefix.size()))));
        if (!request.path().startsWith(prefix) || !file.open(QIODevice::ReadOnly))
            return vx::test::ScriptedResponse::json(404, "{}");
        return vx::test::ScriptedResponse::text(200, file.readAll(), "application/octet-stream");
    });
}

class ModelLoadingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { static TinyRegistration registration; }

    QTemporaryDir root;
    ModelHubClient hub{{root.filePath(QStringLiteral("data")), ModelHubClient::defaultEndpoint(), nullptr}};

    QString folder(const QString& name) const { return root.filePath(name); }

    std::vector<float> embed(const std::shared_ptr<ModelContainer>& container, const QString& text)
    {
        auto work = [text](const EmbeddingModel& model, const Tokenizer& tokenizer) {
            const std::vector<Tokenizer::TokenId> ids = tokenizer.encode(text);
            const Array input = Array::from(ids, {1, std::int64_t(ids.size())});
            return model.forward(input, std::nullopt, std::nullopt, std::nullopt).textEmbeds.toFloats();
        };
        return resultOf(container->withModelAndTokenizer(std::move(work)));
    }
};

TEST_F(ModelLoadingTest, AGeneratedFolderLoadsPlainAndQuantised)
{
    const ArrayMap weights = tinyWeights();
    writeTinyFolder(folder(QStringLiteral("plain")), weights, false);
    const ArrayMap quantised = test::quantizeLayers(weights, {"embed", "proj"}, 32, 4);
    writeTinyFolder(folder(QStringLiteral("quantised")), quantised, true);
    // The plain model with the weights the quantised one stands for.
    writeTinyFolder(folder(QStringLiteral("dequantised")), test::dequantizeLayers(quantised, 32, 4), false);
    // Only the linear layer stored quantised.
    writeTinyFolder(folder(QStringLiteral("mixed")), test::quantizeLayers(weights, {"proj"}, 32, 4), true);

    const auto load = [&](const QString& name) {
        return resultOf(loadEmbeddingContainer(hub, ModelConfiguration::fromDirectory(folder(name))));
    };
    const auto plain = load(QStringLiteral("plain"));
    const auto quantisedModel = load(QStringLiteral("quantised"));
    const auto dequantised = load(QStringLiteral("dequantised"));
    const auto mixed = load(QStringLiteral("mixed"));

    const auto layerKinds = [](const ModelContainer& container) {
        std::map<std::string, std::string> kinds;
        auto& model = const_cast<EmbeddingModel&>(container.model());
        for (const auto& [path, layer] : model.leafModules())
            kinds[path] = dynamic_cast<nn::QuantizedLinear*>(layer)      ? "quantised linear"
                          : dynamic_cast<nn::QuantizedEmbedding*>(layer) ? "quantised embedding"
                                                                         : "full precision";
        return kinds;
    };
    using Kinds = std::map<std::string, std::string>;
    EXPECT_EQ(layerKinds(*plain),
              (Kinds{{"embed", "full precision"}, {"proj", "full precision"}, {"norm", "full precision"}}));
    EXPECT_EQ(layerKinds(*quantisedModel),
              (Kinds{{"embed", "quantised embedding"}, {"proj", "quantised linear"}, {"norm", "full precision"}}));
    EXPECT_EQ(layerKinds(*mixed),
              (Kinds{{"embed", "full precision"}, {"proj", "quantised linear"}, {"norm", "full precision"}}));

    auto& quantisedTree = const_cast<EmbeddingModel&>(quantisedModel->model());
    auto& plainTree = const_cast<EmbeddingModel&>(plain->model());
    EXPECT_EQ(parameterCount(plainTree), vocabulary * hidden + hidden * hidden + hidden + 2 * hidden);
    EXPECT_EQ(parameterCount(quantisedTree), vocabulary * hidden + hidden * hidden + 2 * hidden);

    const QString text = QStringLiteral("Grüße, 世界!");
    const std::vector<float> a = embed(quantisedModel, text);
    const std::vector<float> b = embed(dequantised, text);
    ASSERT_EQ(a.size(), std::size_t(hidden));
    EXPECT_GT(cosine(a, b), 0.99999f);
    // Quantisation changes the vector a little, not entirely.
    const float plainToQuantised = cosine(embed(plain, text), a);
    EXPECT_GT(plainToQuantised, 0.9f);
    EXPECT_LT(plainToQuantised, 0.99999f);
}

TEST_F(ModelLoadingTest, AHubIdLoadsThroughTheHubAndFallsBackWhenRefusedOrOffline)
{
    const QString source = folder(QStringLiteral("published"));
    writeTinyFolder(source, test::quantizeLayers(tinyWeights(), {"proj"}, 32, 4), true);
    test::writeFile(source + QStringLiteral("/README.md"), "not needed");

    vx::test::ScriptedHttpServer server;
    serveFolder(server, source);
    ModelHubClient online({root.filePath(QStringLiteral("data")), server.url(), nullptr});
    std::int64_t lastReport = 0;
    const auto container =
        resultOf(loadEmbeddingContainer(online, ModelConfiguration::fromHubId(QStringLiteral("acme/tiny")),
                                        [&](const DownloadProgress& progress) { lastReport = progress.completedBytes; }));
    EXPECT_EQ(embed(container, QStringLiteral("hello")).size(), std::size_t(hidden));
    const QString snapshot = root.filePath(QStringLiteral("data/models/acme/tiny"));
    EXPECT_EQ(lastReport, QFileInfo(snapshot + QStringLiteral("/model.safetensors")).size()
                              + QFileInfo(snapshot + QStringLiteral("/config.json")).size());
    EXPECT_FALSE(QFileInfo::exists(snapshot + QStringLiteral("/README.md")));

    // Refused by the hub: the model's folder is the copy already downloaded (the tokenizer,
    // asked for separately, is refused too).
    vx::test::ScriptedHttpServer refusing;
    serveFolder(refusing, source, 401);
    ModelHubClient refused({root.filePath(QStringLiteral("data")), refusing.url(), nullptr});
    EXPECT_EQ(resultOf(resolveModelDirectory(refused, ModelConfiguration::fromHubId(QStringLiteral("acme/tiny")))),
              snapshot);
    EXPECT_TRUE(ModelHubClient::isAccessRefused(
        failureOf(loadEmbeddingContainer(refused, ModelConfiguration::fromHubId(QStringLiteral("acme/tiny"))))));

    // Offline: model and tokenizer both come from the copy.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();
    ModelHubClient offline({root.filePath(QStringLiteral("data")), closed, nullptr});
    const auto fromCopy =
        resultOf(loadEmbeddingContainer(offline, ModelConfiguration::fromHubId(QStringLiteral("acme/tiny"))));
    EXPECT_EQ(embed(fromCopy, QStringLiteral("hello")), embed(container, QStringLiteral("hello")));
    // Offline without a copy: reading its configuration fails.
    EXPECT_THROW(resultOf(loadEmbeddingContainer(offline, ModelConfiguration::fromHubId(QStringLiteral("acme/other")))),
                 ConfigurationFileError);

    // Any other failure of the hub is the load's failure.
    vx::test::ScriptedHttpServer broken;
    serveFolder(broken, source, 500);
    ModelHubClient failing({root.filePath(QStringLiteral("data")), broken.url(), nullptr});
    const auto error = errorAs<ModelHubError>(
        failureOf(resolveModelDirectory(failing, ModelConfiguration::fromHubId(QStringLiteral("acme/tiny")))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelHubError::Kind::badResponse);
}

TEST_F(ModelLoadingTest, HostileFoldersAreRefusedWithClearErrors)
{
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> spoil;
        const char* expected; // part of the error's text
    };
    const ArrayMap weights = tinyWeights();
    const auto rewrite = [&](ArrayMap changed, bool quantised = false) {
        return [changed, quantised](const QString& folder) { writeTinyFolder(folder, changed, quantised); };
    };
    ArrayMap missing = weights;
    missing.erase("norm.bias");
    ArrayMap extra = weights;
    extra["head.weight"] = test::randomArray({4, hidden}, 1);
    ArrayMap misshapen = weights;
    misshapen["proj.weight"] = test::randomArray({hidden, 32}, 1);
    const Case cases[] = {
        {"missing weight", rewrite(missing), "Parameters of the model without a weight: norm.bias"},
        {"extra weight", rewrite(extra), "Weights that name no parameter of the model: head.weight"},
        {"wrong shape", rewrite(misshapen), "The weight proj.weight has shape [64, 32], but the model expects [64, 64]"},
        {"scales without quantisation", rewrite(test::quantizeLayers(weights, {"proj"}, 32, 4), false),
         "proj.biases, proj.scales"},
        {"quantisation the model cannot take",
         [&](const QString& folder) {
             writeTinyFolder(folder, test::quantizeLayers(weights, {"proj"}, 32, 4), false);
             test::writeJsonFile(folder + QStringLiteral("/config.json"),
                                 Json{{"model_type", "tiny-test"},
                                      {"vocab_size", vocabulary},
                                      {"hidden_size", hidden},
                                      {"quantization", {{"group_size", 48}, {"bits", 4}}}});
         },
         "group"},
        {"unsupported model type",
         [&](const QString& folder) {
             writeTinyFolder(folder, weights, false);
             test::writeJsonFile(folder + QStringLiteral("/config.json"), Json{{"model_type", "llama"}});
         },
         "Unsupported model type."},
        {"absurd sizes",
         [&](const QString& folder) {
             writeTinyFolder(folder, weights, false);
             test::writeJsonFile(
                 folder + QStringLiteral("/config.json"),
                 Json{{"model_type", "tiny-test"}, {"vocab_size", 1'000'000'000'000ll}, {"hidden_size", hidden}});
         },
         "The model configuration's \"vocab_size\" (1000000000000) is larger than 4000000."},
        {"heads that cannot share key/value heads",
         [&](const QString& folder) {
             writeTinyFolder(folder, weights, false);
             test::writeJsonFile(folder + QStringLiteral("/config.json"), Json{{"model_type", "tiny-test"},
                                                                               {"vocab_size", vocabulary},
                                                                               {"hidden_size", hidden},
                                                                               {"num_attention_heads", 14},
                                                                               {"num_key_value_heads", 4}});
         },
         "14 attention heads cannot share 4 key/value heads"},
        {"no configuration",
         [&](const QString& folder) {
             writeTinyFolder(folder, weights, false);
             QFile::remove(folder + QStringLiteral("/config.json"));
         },
         "Couldn't read the model configuration"},
        {"configuration that is not JSON",
         [&](const QString& folder) {
             writeTinyFolder(folder, weights, false);
             test::writeFile(folder + QStringLiteral("/config.json"), "{\"model_type\": ");
         },
         "not valid JSON"},
        {"truncated weights",
         [&](const QString& folder) {
             writeTinyFolder(folder, weights, false);
             QFile file(folder + QStringLiteral("/model.safetensors"));
             file.open(QIODevice::ReadWrite);
             file.resize(file.size() / 2);
         },
         "model.safetensors"},
        {"no tokenizer configuration",
         [&](const QString& folder) {
             writeTinyFolder(folder, weights, false);
             QFile::remove(folder + QStringLiteral("/tokenizer_config.json"));
         },
         "missing config"},
        {"folder that does not exist", [](const QString&) {}, "Couldn't read the model configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder(QString::fromUtf8(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        c.spoil(path);
        const std::exception_ptr failure = failureOf(loadEmbeddingContainer(hub, ModelConfiguration::fromDirectory(path)));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(describe(failure).contains(QString::fromUtf8(c.expected))) << describe(failure).toStdString();
    }
}

TEST_F(ModelLoadingTest, WeightFilesAreReadFromAnywhereInTheFolderAndTheLaterPathWins)
{
    const QString path = folder(QStringLiteral("split"));
    ArrayMap weights = prefixed(tinyWeights());
    test::writeModelFolder(path, tinyConfiguration(false), {}, test::byteLevelTokenizerConfiguration(),
                           test::byteLevelTokenizerData());
    QFile::remove(path + QStringLiteral("/model.safetensors"));
    QDir().mkpath(path + QStringLiteral("/.hidden"));
    QDir().mkpath(path + QStringLiteral("/sub"));
    const Array first = test::randomArray({hidden}, 100);
    const Array second = test::randomArray({hidden}, 200);
    saveSafetensors(path + QStringLiteral("/.hidden/embed.safetensors"),
                    {{"tiny.embed.weight", weights.at("tiny.embed.weight")}, {"tiny.norm.weight", first}});
    saveSafetensors(path + QStringLiteral("/a.safetensors"), {{"tiny.proj.weight", weights.at("tiny.proj.weight")},
                                                              {"tiny.proj.bias", weights.at("tiny.proj.bias")}});
    saveSafetensors(path + QStringLiteral("/sub/b.safetensors"),
                    {{"tiny.norm.weight", second}, {"tiny.norm.bias", weights.at("tiny.norm.bias")}});
    // Not a weight file by its name: an extra weight in it would fail the load.
    saveSafetensors(path + QStringLiteral("/model.SAFETENSORS"), {{"tiny.extra.weight", first}});

    const auto model = loadEmbeddingModel(path);
    const auto* tiny = dynamic_cast<const TinyModel*>(model.get());
    ASSERT_TRUE(tiny);
    EXPECT_TRUE(test::identical(*tiny->norm->weight, second));
}

TEST_F(ModelLoadingTest, TheContainerRunsEveryUseOnItsOwnActorAndPassesErrorsOn)
{
    writeTinyFolder(folder(QStringLiteral("tiny")), tinyWeights(), false);
    const auto container =
        resultOf(loadEmbeddingContainer(hub, ModelConfiguration::fromDirectory(folder(QStringLiteral("tiny")))));
    auto where = [](const EmbeddingModel&, const Tokenizer&) { return QThread::currentThread(); };
    QThread* first = resultOf(container->withModelAndTokenizer(where));
    QThread* second = resultOf(container->withModelAndTokenizer(where));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, QThread::currentThread());
    auto failing = [](const EmbeddingModel&, const Tokenizer&) -> int { throw EmbedderError(QStringLiteral("boom")); };
    EXPECT_EQ(describe(failureOf(container->withModelAndTokenizer(failing))), QStringLiteral("boom"));
    // The pair without a container.
    const auto [model, tokenizer] =
        resultOf(loadModelAndTokenizer(hub, ModelConfiguration::fromDirectory(folder(QStringLiteral("tiny")))));
    EXPECT_TRUE(model);
    EXPECT_EQ(tokenizer->eosTokenId(), 257);
}

TEST(ModelConfigurationTest, NamesAndTheKnownConfigurations)
{
    ModelHubClient hub({QStringLiteral("/data"), ModelHubClient::defaultEndpoint(), nullptr});
    const auto folder = ModelConfiguration::fromDirectory(QStringLiteral("/data/models/acme/tiny/"));
    EXPECT_EQ(folder.displayName(), QStringLiteral("acme/tiny"));
    EXPECT_EQ(ModelConfiguration::fromDirectory(QStringLiteral("/a/b/c")).displayName(), QStringLiteral("b/c"));
    EXPECT_EQ(folder.localDirectory(hub), QStringLiteral("/data/models/acme/tiny/"));
    const auto id = ModelConfiguration::fromHubId(QStringLiteral("BAAI/bge-m3"));
    EXPECT_EQ(id.displayName(), QStringLiteral("BAAI/bge-m3"));
    EXPECT_EQ(id.localDirectory(hub), QStringLiteral("/data/models/BAAI/bge-m3"));

    const std::vector<ModelConfiguration> known = allKnownConfigurations();
    ASSERT_GE(known.size(), 12u);
    QStringList names;
    for (std::size_t i = 0; i < 12; ++i)
        names << known[i].displayName();
    EXPECT_EQ(names, (QStringList{"TaylorAI/bge-micro-v2", "TaylorAI/gte-tiny", "sentence-transformers/all-MiniLM-L6-v2",
                                  "Snowflake/snowflake-arctic-embed-xs", "sentence-transformers/all-MiniLM-L12-v2",
                                  "BAAI/bge-small-en-v1.5", "intfloat/multilingual-e5-small", "BAAI/bge-base-en-v1.5",
                                  "BAAI/bge-large-en-v1.5", "Snowflake/snowflake-arctic-embed-l", "BAAI/bge-m3",
                                  "mixedbread-ai/mxbai-embed-large-v1"}));
    EXPECT_EQ(configurationForId(QStringLiteral("BAAI/bge-m3")), id);
    EXPECT_EQ(configurationForId(QStringLiteral("x/y")), ModelConfiguration::fromHubId(QStringLiteral("x/y")));
    EXPECT_EQ(allKnownConfigurations().size(), known.size());

    // The later of two configurations of one name stays.
    addConfigurations({ModelConfiguration::fromHubId(QStringLiteral("acme/tiny")),
                       ModelConfiguration::fromHubId(QStringLiteral("acme/tiny"), QStringLiteral("acme/tokenizer"))});
    EXPECT_EQ(configurationForId(QStringLiteral("acme/tiny")).tokenizerId, QStringLiteral("acme/tokenizer"));
    EXPECT_EQ(allKnownConfigurations().size(), known.size() + 1);
}

} // namespace
} // namespace vx::embeddings
