#pragma once

#include "documents/processing/Embedder.h"
#include "embeddings/runner/ModelPool.h"

namespace vx {

// The document pipeline's embedder: the document model run through the model pool, which
// downloads it on first use into the application's data folder. A model that cannot be
// loaded fails each file with the pool's message; the pipeline records it and goes on.
class LocalModelEmbedder final : public Embedder {
public:
    explicit LocalModelEmbedder(embeddings::ModelPool& pool = embeddings::ModelPool::shared(),
                                QString model = QString::fromLatin1(documentEmbeddingModel))
        : pool_(pool), model_(std::move(model))
    {
    }

    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts) override
    {
        auto work = [texts](std::shared_ptr<embeddings::EmbeddingRunner> runner) { return runner->embed(texts); };
        auto result = co_await pool_.withModel(model_, std::move(work));
        co_return std::move(result.vectors);
    }

    QCoro::Task<void> clearCache() override { co_await pool_.clearCache(); }

private:
    embeddings::ModelPool& pool_;
    QString model_;
};

} // namespace vx
