#pragma once

#include "core/runtime/Error.h"
#include "core/runtime/ScopedInstall.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vx {

// The model-hub identifier of the one model that embeds documents.
inline constexpr char documentEmbeddingModel[] = "mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ";

// Where the document model stands, as the Documents tab tells the user.
struct EmbeddingModelStatus {
    enum class State {
        idle,        // nothing under way: loaded, or not needed yet
        downloading, // its files are coming from the model hub
        loading,     // read into memory
        unavailable, // the last attempt failed: not downloaded and no way to, or damaged
    };
    State state = State::idle;
    qint64 completedBytes = 0; // downloading: of totalBytes
    qint64 totalBytes = 0;
    QString problem; // unavailable: the reason the last attempt gave
};

// The model cannot be had now (not downloaded and the hub out of reach, refused, or damaged):
// a file waits for it rather than failing.
class EmbeddingModelUnavailable : public Error {
public:
    using Error::Error;
};

// What the document pipeline needs of the local embedding models. The application installs
// one that runs `documentEmbeddingModel` through the model pool; tests use FakeEmbedder.
class Embedder {
public:
    virtual ~Embedder() = default;

    // One vector per text, in the texts' order, computed as one batch. Fails with
    // EmbeddingModelUnavailable when the model cannot be had, otherwise with an error whose
    // description says why (the file processor shows it after "Embedding failed: "). Called
    // from the GUI thread or an actor; resumes the caller there.
    virtual QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts) = 0;

    // Lets go of loaded models and their memory (indexing was paused).
    virtual QCoro::Task<void> clearCache() = 0;

    // Where the model stands now; from any thread.
    virtual EmbeddingModelStatus modelStatus() const { return {}; }

    // Forwards each call to the installed embedder; while none is installed, the model is
    // unavailable ("No embedding model is available") and files wait for it.
    static Embedder& shared();
    // The application installs the embedder of the local models until the guard goes; calls
    // already under way keep the embedder they began with.
    static ScopedInstall installShared(std::shared_ptr<Embedder> embedder);
};

} // namespace vx
