#pragma once

#include "embeddings/EmbedderError.h"

// The contract every local embedding model fulfils, what its forward pass returns, and the
// error the model library raises itself.

#include "embeddings/array/Layers.h"
#include "embeddings/array/Safetensors.h"

#include <QString>

#include <optional>

namespace vx::embeddings {

struct EmbeddingModelOutput {
    // The last hidden states, [batch, tokens, hidden].
    std::optional<Array> hiddenStates;
    // The pooled first-token output, [batch, hidden]; only BERT gives one.
    std::optional<Array> poolerOutput;
    // One L2-normalised embedding per input sequence, [batch, hidden].
    Array textEmbeds;
};

// A model is a tree of layers (so that a loader can quantise its layers and install weights by
// name) with a forward pass and a weight-name cleanup.
class EmbeddingModel : public nn::Module {
public:
    // Token ids [batch, tokens] (integers); position ids; token-type ids [batch, tokens]; the
    // attention mask [batch, tokens], true or 1 for real tokens and false or 0 for padding after
    // them. A model reads only the arguments it needs.
    virtual EmbeddingModelOutput forward(const Array& inputIds, const std::optional<Array>& positionIds,
                                         const std::optional<Array>& tokenTypeIds,
                                         const std::optional<Array>& attentionMask) const = 0;

    // Maps a checkpoint's weight names onto this model's parameter names (dropping what it has
    // no parameter for); returns a new map.
    virtual ArrayMap sanitize(const ArrayMap& weights) const = 0;

    // The most tokens one text may have (special tokens included), or nothing when the model
    // has no such limit. Encoders with learned positions have as many as their table holds.
    virtual std::optional<std::int64_t> maxSequenceLength() const { return std::nullopt; }
};


} // namespace vx::embeddings
