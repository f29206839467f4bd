#pragma once

// The Qwen2 and Qwen3 decoder models as embedding models: token embedding, pre-norm blocks
// of causal grouped-query attention with rotary positions and a gated MLP, a final RMS norm;
// the text embedding is the hidden state of each row's last real token, L2-normalised.

#include "embeddings/models/Configuration.h"
#include "embeddings/models/EmbeddingModel.h"

#include <map>
#include <memory>
#include <vector>

namespace vx::embeddings {

using RopeScaling = std::map<QString, StringOrNumber>;

// 1 / "factor" for a "linear" rope scaling, 1 otherwise; a linear factor that is not one float
// fails with EmbedderError "ropeScaling.factor must be a float".
float ropeScale(const std::optional<RopeScaling>& scaling);

struct Qwen2Configuration {
    qint64 hiddenSize = 0;                  // "hidden_size"
    qint64 hiddenLayers = 0;                // "num_hidden_layers"
    qint64 intermediateSize = 0;            // "intermediate_size"
    qint64 attentionHeads = 0;              // "num_attention_heads"
    float rmsNormEps = 0;                   // "rms_norm_eps"
    qint64 vocabularySize = 0;              // "vocab_size"
    qint64 kvHeads = 0;                     // "num_key_value_heads"
    float ropeTheta = 1000000.0f;           // "rope_theta"
    bool ropeTraditional = false;           // "rope_traditional"
    std::optional<RopeScaling> ropeScaling; // "rope_scaling"
    bool tieWordEmbeddings = false;         // "tie_word_embeddings" (carried, unused)

    static constexpr std::string_view schemaName = "Qwen2Configuration";
    static Qwen2Configuration decode(const json::Decoder& decoder);
    Json toJson() const;
};

struct Qwen3Configuration {
    qint64 hiddenSize = 0;                  // "hidden_size"
    qint64 hiddenLayers = 0;                // "num_hidden_layers"
    qint64 intermediateSize = 0;            // "intermediate_size"
    qint64 attentionHeads = 0;              // "num_attention_heads"
    float rmsNormEps = 0;                   // "rms_norm_eps"
    qint64 vocabularySize = 0;              // "vocab_size"
    qint64 kvHeads = 0;                     // "num_key_value_heads"
    float ropeTheta = 1000000.0f;           // "rope_theta"
    qint64 headDim = 0;                     // "head_dim"
    std::optional<RopeScaling> ropeScaling; // "rope_scaling"
    bool tieWordEmbeddings = false;         // "tie_word_embeddings" (carried, unused)
    qint64 maxPositionEmbeddings = 32768;   // "max_position_embeddings" (carried, unused)

    static constexpr std::string_view schemaName = "Qwen3Configuration";
    static Qwen3Configuration decode(const json::Decoder& decoder);
    Json toJson() const;
};

namespace qwen {
struct Inner;
}

// Parameters (after sanitize): model.embed_tokens, model.layers.N.{input_layernorm,
// post_attention_layernorm}, model.layers.N.self_attn.{q_proj,k_proj,v_proj,o_proj} (q, k, v
// with bias), model.layers.N.mlp.{gate_proj,up_proj,down_proj}, model.norm.
class Qwen2Model final : public EmbeddingModel {
public:
    explicit Qwen2Model(const Qwen2Configuration& configuration);
    ~Qwen2Model() override;

    // Reads token ids and the mask [batch, tokens] (padding after the tokens; all tokens real
    // when absent). Attention is causal only; the mask chooses the pooled token.
    EmbeddingModelOutput forward(const Array& inputIds, const std::optional<Array>& positionIds,
                                 const std::optional<Array>& tokenTypeIds,
                                 const std::optional<Array>& attentionMask) const override;
    // Drops "self_attn.rotary_emb.inv_freq" and "lm_head" entries; other names stay as they are.
    ArrayMap sanitize(const ArrayMap& weights) const override;

    const Qwen2Configuration& configuration() const { return configuration_; }
    // Key/value heads of each layer.
    const std::vector<qint64>& kvHeads() const { return kvHeads_; }

private:
    Qwen2Configuration configuration_;
    std::vector<qint64> kvHeads_;
    std::unique_ptr<qwen::Inner> model_;
};

// Parameters (after sanitize): as Qwen2 without biases, plus model.layers.N.self_attn.{q_norm,
// k_norm}.
class Qwen3Model final : public EmbeddingModel {
public:
    explicit Qwen3Model(const Qwen3Configuration& configuration);
    ~Qwen3Model() override;

    EmbeddingModelOutput forward(const Array& inputIds, const std::optional<Array>& positionIds,
                                 const std::optional<Array>& tokenTypeIds,
                                 const std::optional<Array>& attentionMask) const override;
    // Drops "self_attn.rotary_emb.inv_freq" and "lm_head" entries and puts "model." in front of
    // names without it (of a name and its prefixed twin, the prefixed one stays).
    ArrayMap sanitize(const ArrayMap& weights) const override;

    const Qwen3Configuration& configuration() const { return configuration_; }

private:
    Qwen3Configuration configuration_;
    std::unique_ptr<qwen::Inner> model_;
};

} // namespace vx::embeddings
