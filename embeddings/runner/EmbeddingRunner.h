#pragma once

// One loaded embedding model turning texts into vectors: one L2-normalised float vector per
// text, as long as the model's hidden size. Every computation runs inside the model's
// container, so the uses of one model are serialised whoever starts them.

#include "core/runtime/Error.h"
#include "core/runtime/Executor.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vx {
class Scheduler;
class Tokenizer;
} // namespace vx

namespace vx::embeddings {

class EmbeddingModel;
class ModelContainer;
class ModelHubClient;
struct DownloadProgress;

struct EmbeddingUsage {
    // Tokens of all texts of the call, special tokens included, padding excluded.
    qint64 promptTokens = 0;
    qint64 totalTokens = 0;

    friend bool operator==(const EmbeddingUsage&, const EmbeddingUsage&) = default;
};

struct Embeddings {
    std::vector<std::vector<float>> vectors; // the i-th belongs to the i-th text
    EmbeddingUsage usage;
};

struct Embedding {
    std::vector<float> vector;
    EmbeddingUsage usage;
};

class EmbeddingError : public Error {
public:
    enum class Case { modelLoadFailed, tokenizationFailed, noEmbeddingGenerated, invalidInput, modelNotSupported };

    // "Failed to load embedding model '<name>': <the underlying error's description>".
    static EmbeddingError modelLoadFailed(const QString& name, const std::exception_ptr& underlying);
    // "Failed to tokenize text: '<text>'".
    static EmbeddingError tokenizationFailed(const QString& text);
    // "No embedding was generated".
    static EmbeddingError noEmbeddingGenerated();
    // "Invalid input provided".
    static EmbeddingError invalidInput();
    // "Model is not supported for embeddings".
    static EmbeddingError modelNotSupported();

    Case errorCase() const noexcept { return case_; }

private:
    EmbeddingError(Case errorCase, QString description) : Error(std::move(description)), case_(errorCase) {}
    Case case_;
};

class EmbeddingRunner {
public:
    struct Options {
        // Where the runner's own state lives; a process-wide actor of the runners when null.
        Executor* executor = nullptr;
        // Time of the waits between single-text runs; the system's when null.
        Scheduler* scheduler = nullptr;
    };

    explicit EmbeddingRunner(std::shared_ptr<ModelContainer> container);
    EmbeddingRunner(std::shared_ptr<ModelContainer> container, Options options);
    ~EmbeddingRunner();
    EmbeddingRunner(const EmbeddingRunner&) = delete;
    EmbeddingRunner& operator=(const EmbeddingRunner&) = delete;

    // Loads the model of a hub id ("owner/name"), downloading its snapshot into the
    // application data folder on first use (the copy there is used when the machine is offline).
    // On failure writes two lines to standard error ("EmbeddingRunner: Error loading
    // embedding model container for '<id>'" and the error's code and domain; the description,
    // which may name files, and its underlying error go to the "vextaro.embeddings"
    // diagnostics) and rethrows the error unchanged. Heavy: call it from an actor, never from
    // the GUI thread.
    // The model hub is "HF_ENDPOINT" when it is set; `progress` hears of the download.
    static QCoro::Task<std::shared_ptr<ModelContainer>>
    loadModelContainer(QString modelId, std::function<void(const DownloadProgress&)> progress = {});
    // The same with a given hub client.
    static QCoro::Task<std::shared_ptr<ModelContainer>>
    loadModelContainer(QString modelId, ModelHubClient& hub, std::function<void(const DownloadProgress&)> progress = {});

    // One vector per text, in a single padded batch. An empty list gives no vectors and zero
    // usage. Fails with the tokenizer's or the model's error, or noEmbeddingGenerated when the
    // texts have no tokens at all.
    QCoro::Task<Embeddings> embed(QStringList texts);
    // One text; runs one at a time per runner (a second call waits in 10 ms steps). Fails with
    // noEmbeddingGenerated when the model yields no vector.
    QCoro::Task<Embedding> embedOne(QString text);

    // Tokenises (with the model's special tokens, nothing truncated), pads every text at its end
    // with the end-of-sequence id (0 without one) to the longest, masks every position holding
    // that id, runs the model once and reads the rows out. A trailing end-of-sequence token of
    // a text is masked like padding, so last-token pooling takes the token before it.
    static Embeddings computeEmbeddings(const QStringList& texts, const EmbeddingModel& model, const Tokenizer& tokenizer);

    const std::shared_ptr<ModelContainer>& container() const { return container_; }

private:
    std::shared_ptr<ModelContainer> container_;
    Executor* executor_;
    Scheduler* scheduler_;
    bool isRunning_ = false; // touched only on executor_
};

} // namespace vx::embeddings
