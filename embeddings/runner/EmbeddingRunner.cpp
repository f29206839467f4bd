#include "embeddings/runner/EmbeddingRunner.h"

#include "core/json/CodingErrors.h"
#include "embeddings/array/Ops.h"
#include "embeddings/hub/ModelHubClient.h"
#include "embeddings/loading/ModelLoading.h"
#include "embeddings/models/Configuration.h"
#include "embeddings/models/EmbeddingModel.h"
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/config/BundleIdentifier.h"
#include "core/config/Constants.h"
#include "core/json/JsonCoding.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "core/runtime/Log.h"
#include "platform/http/TransportError.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vx::embeddings {

EmbeddingError EmbeddingError::modelLoadFailed(const QString& name, const std::exception_ptr& underlying)
{
    return EmbeddingError(Case::modelLoadFailed,
                          QStringLiteral("Failed to load embedding model '%1': %2").arg(name, describe(underlying)));
}

EmbeddingError EmbeddingError::tokenizationFailed(const QString& text)
{
    return EmbeddingError(Case::tokenizationFailed, QStringLiteral("Failed to tokenize text: '%1'").arg(text));
}

EmbeddingError EmbeddingError::noEmbeddingGenerated()
{
    return EmbeddingError(Case::noEmbeddingGenerated, QStringLiteral("No embedding was generated"));
}

EmbeddingError EmbeddingError::invalidInput()
{
    return EmbeddingError(Case::invalidInput, QStringLiteral("Invalid input provided"));
}

EmbeddingError EmbeddingError::modelNotSupported()
{
    return EmbeddingError(Case::modelNotSupported, QStringLiteral("Model is not supported for embeddings"));
}

namespace {

Executor& runnersActor()
{
    // Kept to the end of the process: runners may live as long.
    static Actor* actor = new Actor(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".EmbeddingRunner"));
    return *actor;
}

// The code and domain an error is reported with: the error's kind and the case within it.
struct ErrorIdentity {
    qint64 code = 1;
    QString domain = QStringLiteral("Error");
    std::optional<QString> underlying;
};

ErrorIdentity identify(const std::exception_ptr& error)
{
    ErrorIdentity identity;
    try {
        std::rethrow_exception(error);
    } catch (const http::TransportError& failure) {
        identity = {qint64(failure.code()), QStringLiteral("TransportError"), std::nullopt};
    } catch (const ModelHubError& failure) {
        identity = {qint64(failure.kind()), QStringLiteral("ModelHubError"), std::nullopt};
    } catch (const json::DecodingError& failure) {
        identity = {qint64(failure.kind()), QStringLiteral("DecodingError"), std::nullopt};
        if (!failure.underlyingErrors().empty())
            identity.underlying = describe(failure.underlyingErrors().front());
    } catch (const PosixError& failure) {
        identity = {failure.code(), QStringLiteral("PosixError"), std::nullopt};
    } catch (const EmbedderError&) {
        identity.domain = QStringLiteral("EmbedderError");
    } catch (const TokenizerError&) {
        identity.domain = QStringLiteral("TokenizerError");
    } catch (const SafetensorsError&) {
        identity.domain = QStringLiteral("SafetensorsError");
    } catch (const nn::UpdateError&) {
        identity.domain = QStringLiteral("UpdateError");
    } catch (const ConfigurationFileError&) {
        identity.domain = QStringLiteral("ConfigurationFileError");
    } catch (const ArrayError&) {
        identity.domain = QStringLiteral("ArrayError");
    } catch (...) {
    }
    return identity;
}

// The description of a load failure names files below the user's data folder: it goes only to
// the diagnostics category; standard error gets the model, the code and the domain.
void reportLoadFailure(const QString& modelId, const std::exception_ptr& error)
{
    const ErrorIdentity identity = identify(error);
    QString text = QStringLiteral("EmbeddingRunner: Error loading embedding model container for '%1'\n").arg(modelId);
    text += QStringLiteral("  Error Code: %1, Domain: %2\n").arg(identity.code).arg(identity.domain);
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
    QString details = QStringLiteral("EmbeddingRunner: '%1': %2").arg(modelId, describe(error));
    if (identity.underlying)
        details += QStringLiteral(" (underlying: %1)").arg(*identity.underlying);
    log::trace(log::embeddingsDiagnostics, details);
}

} // namespace

EmbeddingRunner::EmbeddingRunner(std::shared_ptr<ModelContainer> container, Options options)
    : container_(std::move(container))
    , executor_(options.executor ? options.executor : &runnersActor())
    , scheduler_(options.scheduler ? options.scheduler : &Scheduler::system())
{
}

EmbeddingRunner::EmbeddingRunner(std::shared_ptr<ModelContainer> container)
    : EmbeddingRunner(std::move(container), Options{})
{
}

EmbeddingRunner::~EmbeddingRunner() = default;

QCoro::Task<std::shared_ptr<ModelContainer>>
EmbeddingRunner::loadModelContainer(QString modelId, std::function<void(const DownloadProgress&)> progress)
{
    ModelHubClient hub({appDataDirectory(), ModelHubClient::defaultEndpoint(), nullptr});
    std::shared_ptr<ModelContainer> container = co_await loadModelContainer(modelId, hub, std::move(progress));
    co_return container;
}

QCoro::Task<std::shared_ptr<ModelContainer>>
EmbeddingRunner::loadModelContainer(QString modelId, ModelHubClient& hub,
                                    std::function<void(const DownloadProgress&)> progress)
{
    std::exception_ptr failure;
    try {
        std::shared_ptr<ModelContainer> container =
            co_await loadEmbeddingContainer(hub, ModelConfiguration::fromHubId(modelId), std::move(progress));
        co_return container;
    } catch (...) {
        failure = std::current_exception();
    }
    reportLoadFailure(modelId, failure);
    std::rethrow_exception(failure);
}

Embeddings EmbeddingRunner::computeEmbeddings(const QStringList& texts, const EmbeddingModel& model,
                                              const Tokenizer& tokenizer)
{
    Embeddings result;
    if (texts.isEmpty())
        return result;
    std::vector<std::vector<Tokenizer::TokenId>> encoded;
    encoded.reserve(std::size_t(texts.size()));
    std::size_t length = 0;
    // Encoders with learned positions take only so many tokens: longer texts are cut to fit.
    std::optional<std::size_t> maxLength;
    if (const auto limit = model.maxSequenceLength())
        maxLength = std::size_t(*limit);
    for (const QString& text : texts) {
        encoded.push_back(tokenizer.encode(text, true, maxLength));
        length = std::max(length, encoded.back().size());
        result.usage.promptTokens += qint64(encoded.back().size());
    }
    result.usage.totalTokens = result.usage.promptTokens;
    if (length == 0)
        throw EmbeddingError::noEmbeddingGenerated();

    const Tokenizer::TokenId pad = tokenizer.eosTokenId().value_or(0);
    const auto batch = std::int64_t(encoded.size());
    Array ids = Array::empty({batch, std::int64_t(length)}, DType::int32);
    Array mask = Array::empty({batch, std::int64_t(length)}, DType::boolean);
    auto* out = ids.mutableData<std::int32_t>();
    auto* real = mask.mutableData<bool>();
    for (const auto& row : encoded) {
        out = std::copy(row.begin(), row.end(), out);
        out = std::fill_n(out, length - row.size(), pad);
        // The padded tail is masked by its place, never by its id: a text may hold the pad id
        // itself (every chat log holds "<|im_end|>").
        real = std::fill_n(real, row.size(), true);
        real = std::fill_n(real, length - row.size(), false);
    }
    const EmbeddingModelOutput output = model.forward(ids, std::nullopt, std::nullopt, mask);
    const std::vector<float> values = output.textEmbeds.toFloats();
    const std::int64_t width = output.textEmbeds.ndim() == 2 ? output.textEmbeds.dim(1) : 0;
    for (std::int64_t row = 0; row < std::min<std::int64_t>(batch, output.textEmbeds.dim(0)); ++row)
        result.vectors.emplace_back(values.begin() + row * width, values.begin() + (row + 1) * width);
    return result;
}

QCoro::Task<Embeddings> EmbeddingRunner::embed(QStringList texts)
{
    auto compute = [texts](const EmbeddingModel& model, const Tokenizer& tokenizer) {
        return computeEmbeddings(texts, model, tokenizer);
    };
    std::shared_ptr<ModelContainer> container = container_;
    Embeddings result = co_await container->withModelAndTokenizer(std::move(compute));
    co_return result;
}

QCoro::Task<Embedding> EmbeddingRunner::embedOne(QString text)
{
    auto work = [this, text]() -> QCoro::Task<Embedding> {
        while (isRunning_)
            co_await scheduler_->sleep(Milliseconds(10));
        isRunning_ = true;
        std::optional<Embeddings> computed;
        std::exception_ptr failure;
        try {
            auto compute = [text](const EmbeddingModel& model, const Tokenizer& tokenizer) {
                return computeEmbeddings(QStringList{text}, model, tokenizer);
            };
            computed = co_await container_->withModelAndTokenizer(std::move(compute));
        } catch (...) {
            failure = std::current_exception();
        }
        isRunning_ = false;
        if (failure)
            std::rethrow_exception(failure);
        if (computed->vectors.empty())
            throw EmbeddingError::noEmbeddingGenerated();
        co_return Embedding{std::move(computed->vectors.front()), computed->usage};
    };
    Embedding result = co_await runOn(*executor_, std::move(work));
    co_return result;
}

} // namespace vx::embeddings
