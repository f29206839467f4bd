// The embedding runner: padding with the end-of-sequence id, masks, usage, the order of
// vectors, one single-text run at a time, and load failures.
#include "core/json/CodingErrors.h"
#include "embeddings/runner/EmbeddingRunner.h"
#include "embeddings/runner/ModelPool.h"

#include "RunnerTestSupport.h"
#include "embeddings/hub/ModelHubClient.h"
#include "embeddings/loading/ModelLoading.h"
#include "embeddings/models/Configuration.h"
#include "embeddings/models/BertModels.h"
#include "embeddings/models/QwenModels.h"
#include "core/runtime/Log.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cmath>
#include <unistd.h>

namespace vx::embeddings {
namespace {

using vx::test::failureOf;
using vx::test::resultOf;

std::vector<std::int32_t> ids(const Array& x)
{
    return x.astype(DType::int32).toVector<std::int32_t>();
}
std::vector<std::int32_t> maskValues(const Array& x)
{
    return x.astype(DType::int32).toVector<std::int32_t>();
}

TEST(EmbeddingRunnerTest, PadsWithTheEndOfSequenceIdAndMasksThePaddedTailOnly)
{
    test::RecordingModel model;
    // "ab" is 97 98 and the appended <|endoftext|> (256); "abcd" five tokens. Pad: <|im_end|> (257).
    Embeddings result = EmbeddingRunner::computeEmbeddings({QStringLiteral("ab"), QStringLiteral("abcd")}, model,
                                                           *test::byteLevelTokenizer());
    EXPECT_EQ(ids(*model.lastIds), (std::vector<std::int32_t>{97, 98, 256, 257, 257, 97, 98, 99, 100, 256}));
    EXPECT_EQ(model.lastIds->shape(), (Shape{2, 5}));
    EXPECT_EQ(maskValues(*model.lastMask), (std::vector<std::int32_t>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(result.usage, (EmbeddingUsage{8, 8}));
    ASSERT_EQ(result.vectors.size(), 2u);
    EXPECT_EQ(result.vectors[0], (std::vector<float>{0, 0, 0, 1})); // 3 real tokens
    EXPECT_EQ(result.vectors[1], (std::vector<float>{0, 1, 0, 0})); // 5

    // A text's own end-of-sequence token is a real token, wherever it stands: only the padded
    // tail is masked, whatever id it holds.
    EmbeddingRunner::computeEmbeddings({QStringLiteral("ab"), QStringLiteral("a<|endoftext|>cd")}, model,
                                       *test::byteLevelTokenizer("<|endoftext|>"));
    EXPECT_EQ(ids(*model.lastIds), (std::vector<std::int32_t>{97, 98, 256, 256, 256, 97, 256, 99, 100, 256}));
    EXPECT_EQ(maskValues(*model.lastMask), (std::vector<std::int32_t>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));

    // A tokenizer without one pads with 0; a token 0 inside the text ([PAD] here) stays.
    const Tokenizer wordPiece(test::wordPieceTokenizerConfiguration(), test::wordPieceTokenizerData({"hello", "world"}));
    EmbeddingRunner::computeEmbeddings({QStringLiteral("hello"), QStringLiteral("hello world [PAD]")}, model, wordPiece);
    EXPECT_EQ(ids(*model.lastIds), (std::vector<std::int32_t>{2, 5, 3, 0, 0, 2, 5, 6, 0, 3}));
    EXPECT_EQ(maskValues(*model.lastMask), (std::vector<std::int32_t>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));

    // No texts: no vectors, no model run.
    const int calls = model.calls;
    const Embeddings none = EmbeddingRunner::computeEmbeddings({}, model, wordPiece);
    EXPECT_TRUE(none.vectors.empty());
    EXPECT_EQ(none.usage, (EmbeddingUsage{0, 0}));
    EXPECT_EQ(model.calls, calls);
}

TEST(EmbeddingRunnerTest, ARealModelGivesUnitVectorsThatDoNotDependOnTheBatch)
{
    QTemporaryDir root;
    const Json configuration = {{"model_type", "qwen3"},   {"hidden_size", 64},        {"num_hidden_layers", 2},
                                {"intermediate_size", 64}, {"num_attention_heads", 4}, {"num_key_value_heads", 2},
                                {"head_dim", 16},          {"rms_norm_eps", 1e-6},     {"vocab_size", 258}};
    Qwen3Model shape(json::decode<Qwen3Configuration>(configuration));
    ArrayMap weights;
    std::uint32_t seed = 10;
    for (const auto& [name, parameter] : shape.parameters())
        weights[name] = test::randomArray(parameter->shape(), ++seed, name.find("norm") != std::string::npos ? 0.8f : -0.3f,
                                          name.find("norm") != std::string::npos ? 1.2f : 0.3f);
    test::writeModelFolder(root.filePath(QStringLiteral("tiny")), configuration, weights,
                           test::byteLevelTokenizerConfiguration(), test::byteLevelTokenizerData());
    ModelHubClient hub({root.path(), ModelHubClient::defaultEndpoint(), nullptr});
    auto container =
        resultOf(loadEmbeddingContainer(hub, ModelConfiguration::fromDirectory(root.filePath(QStringLiteral("tiny")))));
    EmbeddingRunner runner(container);

    const QStringList texts{QStringLiteral("Grüße aus Köln"), QStringLiteral("hi"), QStringLiteral("漢字")};
    const Embeddings batch = resultOf(runner.embed(texts));
    ASSERT_EQ(batch.vectors.size(), 3u);
    qint64 tokens = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const Embedding alone = resultOf(runner.embedOne(texts[i]));
        tokens += alone.usage.promptTokens;
        ASSERT_EQ(alone.vector.size(), 64u);
        double norm = 0;
        for (std::size_t d = 0; d < 64; ++d) {
            norm += double(alone.vector[d]) * alone.vector[d];
            EXPECT_NEAR(alone.vector[d], batch.vectors[std::size_t(i)][d], 2e-5) << i;
        }
        EXPECT_NEAR(std::sqrt(norm), 1.0, 1e-5);
    }
    EXPECT_EQ(batch.usage.promptTokens, tokens);
    EXPECT_EQ(batch.usage.totalTokens, tokens);
}

// A chat log holds the end-of-sequence token ("<|im_end|>") as plain text: the runner must
// embed it as the model would embed the whole text, not with holes where that id stands.
TEST(EmbeddingRunnerTest, ATextHoldingTheEndOfSequenceTokenIsEmbeddedWhole)
{
    QTemporaryDir root;
    const Json configuration = {{"model_type", "qwen3"},   {"hidden_size", 64},        {"num_hidden_layers", 2},
                                {"intermediate_size", 64}, {"num_attention_heads", 4}, {"num_key_value_heads", 2},
                                {"head_dim", 16},          {"rms_norm_eps", 1e-6},     {"vocab_size", 258}};
    Qwen3Model shape(json::decode<Qwen3Configuration>(configuration));
    ArrayMap weights;
    std::uint32_t seed = 40;
    for (const auto& [name, parameter] : shape.parameters())
        weights[name] = test::randomArray(parameter->shape(), ++seed, name.find("norm") != std::string::npos ? 0.8f : -0.3f,
                                          name.find("norm") != std::string::npos ? 1.2f : 0.3f);
    test::writeModelFolder(root.filePath(QStringLiteral("tiny")), configuration, weights,
                           test::byteLevelTokenizerConfiguration(), test::byteLevelTokenizerData());
    ModelHubClient hub({root.path(), ModelHubClient::defaultEndpoint(), nullptr});
    auto container =
        resultOf(loadEmbeddingContainer(hub, ModelConfiguration::fromDirectory(root.filePath(QStringLiteral("tiny")))));
    EmbeddingRunner runner(container);

    const QStringList texts{QStringLiteral("<|im_start|>user\nhello<|im_end|>\n<|im_start|>assistant\nhi<|im_end|>"),
                            QStringLiteral("a longer neighbour in the same batch, so that the first row is padded")};
    const Embeddings batch = resultOf(runner.embed(texts));
    ASSERT_EQ(batch.vectors.size(), 2u);
    for (int i = 0; i < texts.size(); ++i) {
        // The reference: the model itself on the whole text, every token real.
        auto whole = [text = texts[i]](const EmbeddingModel& model, const Tokenizer& tokenizer) {
            const std::vector<Tokenizer::TokenId> encoded = tokenizer.encode(text, true);
            const Array tokens =
                Array::from(std::vector<std::int32_t>(encoded.begin(), encoded.end()), {1, std::int64_t(encoded.size())});
            return model.forward(tokens, std::nullopt, std::nullopt, Array::full(tokens.shape(), 1.0f))
                .textEmbeds.toFloats();
        };
        const std::vector<float> reference = resultOf(container->withModelAndTokenizer(std::move(whole)));
        double dot = 0;
        for (std::size_t d = 0; d < reference.size(); ++d)
            dot += double(reference[d]) * batch.vectors[std::size_t(i)][d];
        EXPECT_GT(dot, 0.9999) << "text " << i;
    }
}

// An encoder has as many positions as its table holds (RoBERTa's first two are not for
// tokens): a longer text is cut to fit, keeping its closing special token, as the models'
// reference usage does, rather than failing the whole file.
TEST(EmbeddingRunnerTest, TextsLongerThanAnEncoderTakesAreCutToFit)
{
    struct Case {
        const char* type;
        int positions;
        int usable;
    };
    for (const Case& c : {Case{"bert", 8, 8}, Case{"roberta", 10, 8}}) {
        SCOPED_TRACE(c.type);
        QTemporaryDir root;
        const Json configuration = {{"model_type", c.type},
                                    {"hidden_size", 32},
                                    {"num_attention_heads", 2},
                                    {"intermediate_size", 32},
                                    {"num_hidden_layers", 1},
                                    {"vocab_size", 10},
                                    {"max_position_embeddings", c.positions},
                                    {"pad_token_id", 1}};
        BertModel shape(json::decode<BertConfiguration>(configuration));
        ArrayMap weights;
        std::uint32_t seed = 70;
        for (const auto& [name, parameter] : shape.parameters())
            weights[name] = test::randomArray(parameter->shape(), ++seed, -0.3f, 0.3f);
        test::writeModelFolder(root.filePath(QStringLiteral("bert")), configuration, weights,
                               test::wordPieceTokenizerConfiguration(), test::wordPieceTokenizerData({"hello", "world"}));
        ModelHubClient hub({root.path(), ModelHubClient::defaultEndpoint(), nullptr});
        auto container =
            resultOf(loadEmbeddingContainer(hub, ModelConfiguration::fromDirectory(root.filePath(QStringLiteral("bert")))));
        EmbeddingRunner runner(container);

        // [CLS] + 12 words + [SEP]: cut to [CLS], the first words and [SEP].
        const QString text = QStringLiteral("hello world ").repeated(6).trimmed();
        const Embeddings embedded = resultOf(runner.embed({text, QStringLiteral("hello")}));
        ASSERT_EQ(embedded.vectors.size(), 2u);
        std::vector<std::int32_t> cut{2};
        for (int i = 0; i < c.usable - 2; ++i)
            cut.push_back(i % 2 == 0 ? 5 : 6);
        cut.push_back(3);
        EXPECT_EQ(embedded.usage.promptTokens, qint64(cut.size()) + 3);
        auto reference = [cut](const EmbeddingModel& model, const Tokenizer&) {
            const Array tokens = Array::from(cut, {1, std::int64_t(cut.size())});
            return model.forward(tokens, std::nullopt, std::nullopt, Array::full(tokens.shape(), 1.0f))
                .textEmbeds.toFloats();
        };
        const std::vector<float> expected = resultOf(container->withModelAndTokenizer(std::move(reference)));
        ASSERT_EQ(expected.size(), embedded.vectors[0].size());
        for (std::size_t d = 0; d < expected.size(); ++d)
            EXPECT_NEAR(embedded.vectors[0][d], expected[d], 1e-5) << d;
    }
}

TEST(EmbeddingRunnerTest, SingleTextsRunOneAtATime)
{
    auto model = std::make_shared<test::RecordingModel>();
    model->hold = true;
    auto container = std::make_shared<ModelContainer>(model, test::byteLevelTokenizer());
    vx::test::VirtualScheduler clock;
    EmbeddingRunner runner(container, {&Executor::main(), &clock});

    std::optional<Embedding> first, second;
    auto run = [&runner](QString text, std::optional<Embedding>& out) -> QCoro::Task<void> {
        out = co_await runner.embedOne(text);
    };
    auto firstTask = run(QStringLiteral("one"), first);
    ASSERT_TRUE(model->waitInside());
    auto secondTask = run(QStringLiteral("two"), second);
    // The second waits in 10 ms steps while the first computes.
    for (int step = 0; step < 20; ++step) {
        clock.advance(Milliseconds(10));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(model->calls, 1);
    model->release();
    ASSERT_TRUE(vx::test::waitUntil([&] {
        clock.advance(Milliseconds(10));
        return first && second;
    }));
    EXPECT_EQ(model->calls, 2);
    EXPECT_EQ(first->usage, (EmbeddingUsage{4, 4}));

    // A model that gives no row.
    model->rowsToGive = 0;
    const auto failure = failureOf(runner.embedOne(QStringLiteral("x")));
    EXPECT_EQ(describe(failure), QStringLiteral("No embedding was generated"));
}

TEST(EmbeddingRunnerTest, ErrorTexts)
{
    EXPECT_EQ(EmbeddingError::modelLoadFailed(QStringLiteral("x/y"),
                                              std::make_exception_ptr(EmbedderError(QStringLiteral("boom"))))
                  .localizedDescription(),
              QStringLiteral("Failed to load embedding model 'x/y': boom"));
    EXPECT_EQ(EmbeddingError::tokenizationFailed(QStringLiteral("abc")).localizedDescription(),
              QStringLiteral("Failed to tokenize text: 'abc'"));
    EXPECT_EQ(EmbeddingError::noEmbeddingGenerated().localizedDescription(), QStringLiteral("No embedding was generated"));
    EXPECT_EQ(EmbeddingError::invalidInput().localizedDescription(), QStringLiteral("Invalid input provided"));
    EXPECT_EQ(EmbeddingError::modelNotSupported().localizedDescription(),
              QStringLiteral("Model is not supported for embeddings"));
    EXPECT_EQ(ModelPoolError::modelNotFoundLocally(QStringLiteral("x/y")).localizedDescription(),
              QStringLiteral("Model 'x/y' not found locally. ModelPool only works with locally available models."));
    EXPECT_EQ(ModelPoolError::failedToLoadModel(QStringLiteral("x/y"),
                                                std::make_exception_ptr(EmbedderError(QStringLiteral("boom"))))
                  .localizedDescription(),
              QStringLiteral("Failed to load model 'x/y': boom"));
}

// Standard error of the process while `body` runs.
template <typename F>
QByteArray standardErrorOf(F body)
{
    QTemporaryFile capture;
    capture.open();
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(capture.handle(), 2);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    capture.seek(0);
    return capture.readAll();
}

TEST(EmbeddingRunnerTest, ALoadFailureIsWrittenToStandardErrorAndRethrownUnchanged)
{
    QTemporaryDir root;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();
    // Offline, without a local copy: reading its configuration fails.
    ModelHubClient hub({root.path(), closed, nullptr});
    std::exception_ptr failure;
    const QByteArray lines =
        standardErrorOf([&] { failure = failureOf(EmbeddingRunner::loadModelContainer(QStringLiteral("x/y"), hub)); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(vx::test::errorAs<ConfigurationFileError>(failure));
    const QList<QByteArray> written = lines.split('\n');
    ASSERT_GE(written.size(), 2);
    // The description names the configuration's path: it is a diagnostic, never on standard error.
    EXPECT_EQ(written[0], QByteArray("EmbeddingRunner: Error loading embedding model container for 'x/y'"));
    EXPECT_EQ(written[1], QByteArray("  Error Code: 1, Domain: ConfigurationFileError"));
    EXPECT_FALSE(lines.contains(QFile::encodeName(root.path()))) << lines.toStdString();

    // With the diagnostics on: the description, and an underlying error when there is one.
    QStringList traced;
    log::setSink([&](const QString& line) { traced << line; });
    QLoggingCategory::setFilterRules(QStringLiteral("vextaro.embeddings.debug=true"));
    test::writeFile(root.filePath(QStringLiteral("models/x/z/config.json")), "{");
    const QByteArray more =
        standardErrorOf([&] { failure = failureOf(EmbeddingRunner::loadModelContainer(QStringLiteral("x/z"), hub)); });
    QLoggingCategory::setFilterRules(QString());
    log::setSink({});
    EXPECT_TRUE(more.contains("  Error Code: 3, Domain: DecodingError\n")) << more.toStdString();
    ASSERT_EQ(traced.size(), 1);
    EXPECT_TRUE(traced[0].startsWith(QStringLiteral("EmbeddingRunner: 'x/z': ") + describe(failure)))
        << traced[0].toStdString();
    EXPECT_TRUE(traced[0].contains(QStringLiteral(" (underlying: "))) << traced[0].toStdString();
}

} // namespace
} // namespace vx::embeddings
