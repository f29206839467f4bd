#pragma once

#include "documents/processing/Embedder.h"
#include "embeddings/runner/ModelPool.h"

#include <atomic>

namespace vx {

// The document pipeline's embedder: the document model run through the model pool, which
// downloads it on first use into the application's data folder. A model that cannot be had
// (not downloaded and the hub out of reach, refused, damaged) fails each file with
// EmbeddingModelUnavailable, so that the file waits for it; its status tells of the download
// and of the last failure.
class LocalModelEmbedder final : public Embedder {
public:
    explicit LocalModelEmbedder(embeddings::ModelPool& pool = embeddings::ModelPool::shared(),
                                QString model = QString::fromLatin1(documentEmbeddingModel))
        : pool_(pool)
        , model_(std::move(model))
    {
    }

    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts) override
    {
        // The work starts only once the pool holds the model: a failure before it is the load's.
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto work = [texts, started](std::shared_ptr<embeddings::EmbeddingRunner> runner) {
            started->store(true);
            return runner->embed(texts);
        };
        std::optional<embeddings::Embeddings> result;
        std::exception_ptr failure;
        try {
            result = co_await pool_.withModel(model_, std::move(work));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !started->load())
            throw EmbeddingModelUnavailable(describe(failure));
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(result->vectors);
    }

    QCoro::Task<void> clearCache() override { co_await pool_.clearCache(); }

    EmbeddingModelStatus modelStatus() const override
    {
        const embeddings::ModelLoadStatus load = pool_.loadStatus(model_);
        EmbeddingModelStatus status;
        if (load.loading) {
            const auto& download = load.download;
            const bool downloading = download.totalBytes > 0 && download.completedBytes < download.totalBytes;
            status.state = downloading ? EmbeddingModelStatus::State::downloading : EmbeddingModelStatus::State::loading;
            status.completedBytes = download.completedBytes;
            status.totalBytes = download.totalBytes;
        } else if (load.failure) {
            status.state = EmbeddingModelStatus::State::unavailable;
            status.problem = *load.failure;
        }
        return status;
    }

private:
    embeddings::ModelPool& pool_;
    QString model_;
};

} // namespace vx
