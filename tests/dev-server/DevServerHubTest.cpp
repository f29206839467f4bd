// The development server as the model hub: the document model as the application downloads
// and loads it (with the real repository's layout), and the server's document search finding
// a phrase in what the application embedded with that model.
#include "tests/dev-server/DevServerClient.h"

#include "core/json/JsonCoding.h"
#include "dev-server/hub/ModelHub.h"
#include "embeddings/array/Safetensors.h"
#include "embeddings/hub/ModelHubClient.h"
#include "embeddings/loading/ModelContainer.h"
#include "embeddings/runner/EmbeddingRunner.h"
#include "embeddings/tokenizer/Tokenizer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vx {
namespace {

using devserver::DevServer;
using devserver::DevServerOptions;
using devserver::GeneratedModel;
using devserver::ModelHub;
using embeddings::DownloadProgress;
using embeddings::ModelHubClient;
using test::resultOf;

const QString repository = QString::fromLatin1(GeneratedModel::repository);

DevServerOptions unpaced()
{
    DevServerOptions options;
    options.paceMs = 1;
    options.hubKibPerSecond = 0;
    return options;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DevServerHub, HandsOutTheDocumentModelLaidOutAsTheRealRepository)
{
    DevServer server(unpaced());
    QTemporaryDir base;
    ModelHubClient hub({base.path(), server.apiOrigin(), nullptr});

    // What the application's loader asks for first: the weights and the configuration.
    std::vector<DownloadProgress> reports;
    const QString folder = resultOf(hub.snapshot(repository, QStringLiteral("main"),
                                                 {QStringLiteral("*.safetensors"), QStringLiteral("config.json")},
                                                 [&](const DownloadProgress& progress) { reports.push_back(progress); }));
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("config.json"), QStringLiteral("model.safetensors")}));
    ASSERT_GT(reports.size(), 2u) << "progress while the weights come";
    EXPECT_EQ(reports.back().completedBytes, reports.back().totalBytes);
    EXPECT_EQ(reports.back().totalBytes, QFileInfo(folder + QStringLiteral("/model.safetensors")).size()
                                             + QFileInfo(folder + QStringLiteral("/config.json")).size());

    const Json configuration = json::parse(readFile(folder + QStringLiteral("/config.json")));
    EXPECT_EQ(configuration.at("model_type"), "qwen3");
    EXPECT_EQ(configuration.at("quantization"), Json({{"group_size", 64}, {"bits", 4}}));
    EXPECT_EQ(configuration.at("vocab_size"), 151669);
    const embeddings::ArrayMap weights = embeddings::loadSafetensors(folder + QStringLiteral("/model.safetensors"));
    for (const char* layer : {"model.embed_tokens", "model.layers.0.self_attn.q_proj", "model.layers.1.mlp.down_proj"}) {
        SCOPED_TRACE(layer);
        const std::string name(layer);
        ASSERT_TRUE(weights.count(name + ".weight") && weights.count(name + ".scales") && weights.count(name + ".biases"));
        const auto& packed = weights.at(name + ".weight");
        const auto& scales = weights.at(name + ".scales");
        EXPECT_EQ(packed.dtype(), embeddings::DType::uint32);
        // Eight 4-bit codes a word, one scale per 64 values.
        EXPECT_EQ(packed.dim(1) * 8, scales.dim(1) * 64);
    }
    EXPECT_TRUE(weights.count("model.norm.weight"));
    EXPECT_EQ(weights.at("model.embed_tokens.weight").dim(0), 151669);

    // Then the whole model through the application's own loader, with the real tokenizer.
    const auto container = resultOf(embeddings::EmbeddingRunner::loadModelContainer(repository, hub));
    auto encode = [](const embeddings::EmbeddingModel&, const Tokenizer& tokenizer) {
        return tokenizer.encode(QStringLiteral("Hello world"), true);
    };
    EXPECT_EQ(resultOf(container->withModelAndTokenizer(std::move(encode))),
              (std::vector<Tokenizer::TokenId>{9707, 1879, 151643}));
}

TEST(DevServerHub, AnswersAsTheHubDoes)
{
    const ModelHub hub;
    const GeneratedModel& model = GeneratedModel::shared();
    const QByteArray listing = "/api/models/mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ/revision/";
    EXPECT_EQ(hub.answer({"GET", listing + "main", {}}).status, 200);
    EXPECT_EQ(hub.answer({"GET", listing + model.commit().toLatin1(), {}}).status, 200);
    EXPECT_EQ(hub.answer({"GET", listing + "v9", {}}).status, 404);
    EXPECT_EQ(hub.answer({"GET", "/api/models/acme/private/revision/main", {}}).status, 404);
    EXPECT_EQ(hub.answer({"POST", listing + "main", {}}).status, 405);

    const Json siblings = json::parse(hub.answer({"GET", listing + "main", {}}).body).at("siblings");
    QStringList names;
    for (const Json& sibling : siblings)
        names.append(QString::fromStdString(sibling.at("rfilename").get<std::string>()));
    EXPECT_EQ(names, (QStringList{".gitattributes", "README.md", "added_tokens.json", "config.json", "merges.txt",
                                  "model.safetensors", "model.safetensors.index.json", "special_tokens_map.json",
                                  "tokenizer.json", "tokenizer_config.json", "vocab.json"}));

    // A large file is sent from storage, and a cut download resumes where it stopped.
    const QByteArray resolve = "/mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ/resolve/main/";
    const ModelHub::Reply redirect = hub.answer({"GET", resolve + "model.safetensors", {}});
    ASSERT_EQ(redirect.status, 302);
    QByteArray location;
    for (const auto& [name, value] : redirect.headers)
        if (name == "Location")
            location = value.left(value.indexOf('?'));
    const QByteArray& weights = model.file(QStringLiteral("model.safetensors"))->bytes;
    EXPECT_EQ(location, "/lfs-objects/" + QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex());
    const ModelHub::Reply rest = hub.answer({"GET", location, "bytes=1000-"});
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(rest.body, weights.mid(1000));
    EXPECT_EQ(hub.answer({"GET", location, "bytes=" + QByteArray::number(weights.size()) + "-"}).status, 416);
    const ModelHub::Reply small = hub.answer({"GET", resolve + "config.json", {}});
    EXPECT_EQ(small.status, 200);
    EXPECT_EQ(small.body, model.file(QStringLiteral("config.json"))->bytes);
    EXPECT_EQ(hub.answer({"GET", resolve + "missing.json", {}}).status, 404);
    EXPECT_EQ(hub.answer({"GET", resolve + "../config.json", {}}).status, 404);
}

Components::Schemas::Document documentOf(const QString& path, const std::vector<std::vector<float>>& vectors)
{
    Json chunks = Json::array();
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        Json embedding = Json::array();
        for (float value : vectors[i])
            embedding.push_back(value);
        chunks.push_back({{"index", "chunk_" + std::to_string(i)}, {"embedding", embedding}});
    }
    const Json document{
        {"fileHash", QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString()},
        {"filePath", path.toStdString()},
        {"fileSize", 100},
        {"createdAt", "2025-01-31T09:30:00.250Z"},
        {"modifiedAt", "2025-02-01T10:00:00.000Z"},
        {"chunks", chunks}};
    return Components::Schemas::Document::decode(json::Decoder(document));
}

TEST(DevServerHub, ItsDocumentSearchFindsAPhraseInWhatTheApplicationEmbedded)
{
    DevServer server(unpaced());
    test::DevServerClient api(server);
    QTemporaryDir base;
    ModelHubClient hub({base.path(), server.apiOrigin(), nullptr});
    embeddings::EmbeddingRunner runner(resultOf(embeddings::EmbeddingRunner::loadModelContainer(repository, hub)));

    const std::vector<std::pair<QString, QString>> documents = {
        {QStringLiteral("/home/ada/notes/garden.md"),
         QStringLiteral("# Garden\nThe tomatoes need water every evening in July, and the roses want pruning in March.")},
        {QStringLiteral("/home/ada/notes/meeting.txt"),
         QStringLiteral("Minutes: the committee approved the budget for the new library building on Tuesday.")},
        {QStringLiteral("/home/ada/notes/travel.txt"),
         QStringLiteral("Our train to Lisbon leaves at seven; the hotel near the river keeps our luggage.")},
        {QStringLiteral("/home/ada/notes/recipe.txt"),
         QStringLiteral("Knead the dough for ten minutes, then let the bread rise beside the warm oven.")},
    };
    std::vector<Components::Schemas::Document> uploads;
    for (const auto& [path, text] : documents)
        uploads.push_back(documentOf(path, resultOf(runner.embed({text})).vectors));
    auto uploaded = resultOf(api.client.v1_documentsUploadEmbeddings({.headers = {}, .body = {{uploads}}}));
    ASSERT_TRUE(uploaded.created());

    const std::pair<const char*, QString> searches[] = {
        {"Search my documents for \"approved the budget for the new library\"",
         QStringLiteral("/home/ada/notes/meeting.txt")},
        {"Search documents for \"train to Lisbon\" please", QStringLiteral("/home/ada/notes/travel.txt")},
        {"search my documents for \"let the bread rise\"", QStringLiteral("/home/ada/notes/recipe.txt")},
    };
    for (const auto& [question, expected] : searches) {
        SCOPED_TRACE(question);
        const QString conversation = resultOf(api.client.v1_createConversation({})).created()->body.json.id;
        Operations::V1_sendConversationMessage::Input input{
            .path = {conversation},
            .headers = {},
            .body = {{test::userMessage(QStringLiteral("msg_user"), QString::fromUtf8(question))}}};
        auto sent = resultOf(api.client.v1_sendConversationMessage(input));
        ASSERT_TRUE(sent.created());
        test::AnswerReader reader(sent.created()->body.textEventStream);
        const QString text = reader.read().text();
        EXPECT_TRUE(text.contains(QStringLiteral("The closest passages are in ") + expected)) << text.toStdString();
    }
}

} // namespace
} // namespace vx
