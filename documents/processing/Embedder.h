#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <vector>

namespace vx {

// The model-hub identifier of the one model that embeds documents.
inline constexpr char documentEmbeddingModel[] = "mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ";

// What the document pipeline needs of the local embedding models. The application installs
// one that runs `documentEmbeddingModel` through the model pool; tests use FakeEmbedder.
class Embedder {
public:
    virtual ~Embedder() = default;

    // One vector per text, in the texts' order, computed as one batch. Fails with an error
    // whose description says why (the file processor shows it after "Embedding failed: ").
    // Called from the GUI thread or an actor; resumes the caller there.
    virtual QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts) = 0;

    // Lets go of loaded models and their memory (indexing was paused).
    virtual QCoro::Task<void> clearCache() = 0;

    // Forwards each call to the installed embedder; until one is installed, every embedding
    // fails ("No embedding model is available").
    static Embedder& shared();
    // The application's start-up installs the embedder of the local models.
    static void installShared(std::shared_ptr<Embedder> embedder);
};

} // namespace vx
