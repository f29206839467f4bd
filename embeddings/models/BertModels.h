#pragma once

// The BERT-family encoders: BERT (also RoBERTa and XLM-RoBERTa checkpoints) and DistilBERT.
// Post-norm transformer blocks with learned positions and bidirectional attention; text
// embeddings are the masked mean of the last hidden states, L2-normalised.

#include "embeddings/models/EmbeddingModel.h"
#include "core/json/JsonCoding.h"

#include <QString>

#include <memory>

namespace vx::embeddings {

// "config.json" of a BERT checkpoint; every key but "model_type" is optional.
struct BertConfiguration {
    float layerNormEps = 1e-12f;       // "layer_norm_eps"
    qint64 maxTrainedPositions = 2048; // "max_trained_positions" (carried, unused)
    qint64 hiddenSize = 768;           // "hidden_size"
    qint64 numAttentionHeads = 12;     // "num_attention_heads"
    qint64 intermediateSize = 3072;    // "intermediate_size"
    qint64 numHiddenLayers = 12;       // "num_hidden_layers"
    qint64 typeVocabSize = 2;          // "type_vocab_size"
    qint64 vocabSize = 30528;          // "vocab_size"
    qint64 maxPositionEmbeddings = 0;  // "max_position_embeddings"
    QString modelType;                 // "model_type", required
    qint64 padTokenId = 0;             // "pad_token_id" (1 for RoBERTa and XLM-RoBERTa)
    // Where positions start: RoBERTa and XLM-RoBERTa number them from the padding index + 1.
    qint64 positionOffset = 0;

    // The most tokens a text may have: the positions the table holds from the offset on.
    std::optional<std::int64_t> maxSequenceLength() const;

    static constexpr std::string_view schemaName = "BertConfiguration";
    static BertConfiguration decode(const json::Decoder& decoder);
};

// "config.json" of a DistilBERT checkpoint: the sizes come from DistilBERT's own keys.
struct DistilBertConfiguration {
    float layerNormEps = 1e-12f;       // "layer_norm_eps"
    qint64 maxTrainedPositions = 2048; // "max_trained_positions" (carried, unused)
    qint64 hiddenSize = 768;           // "dim"
    qint64 numAttentionHeads = 12;     // "n_heads"
    qint64 intermediateSize = 3072;    // "hidden_dim"
    qint64 numHiddenLayers = 12;       // "n_layers"
    qint64 vocabSize = 30528;          // "vocab_size"
    qint64 maxPositionEmbeddings = 0;  // "max_position_embeddings"
    QString modelType;                 // "model_type", required

    static constexpr std::string_view schemaName = "DistilBertConfiguration";
    static DistilBertConfiguration decode(const json::Decoder& decoder);
};

namespace bert {
struct Embeddings;
struct Encoder;
struct Pooler;
} // namespace bert

namespace distilbert {
struct Embeddings;
struct Encoder;
} // namespace distilbert

// Parameters: embeddings.{word,position,token_type}_embeddings, embeddings.LayerNorm,
// encoder.layer.N.attention.self.{query,key,value}, encoder.layer.N.attention.output.{dense,
// LayerNorm}, encoder.layer.N.intermediate.dense, encoder.layer.N.output.{dense,LayerNorm},
// pooler.dense. Refuses zero heads, a negative layer count or an empty vocabulary.
class BertModel final : public EmbeddingModel {
public:
    explicit BertModel(const BertConfiguration& configuration);
    ~BertModel() override;

    // Reads token ids, token-type ids and the mask ([batch, tokens], or [batch, tokens, tokens]
    // for attention). A mask of another rank fails with EmbedderError "Wrong shape for
    // attention_mask (shape [...])". Gives hidden states, the pooled first token and the
    // normalised mean.
    EmbeddingModelOutput forward(const Array& inputIds, const std::optional<Array>& positionIds,
                                 const std::optional<Array>& tokenTypeIds,
                                 const std::optional<Array>& attentionMask) const override;
    // Drops "position_ids" buffers and removes every "bert." from the names.
    ArrayMap sanitize(const ArrayMap& weights) const override;
    std::optional<std::int64_t> maxSequenceLength() const override { return configuration_.maxSequenceLength(); }

    const BertConfiguration& configuration() const { return configuration_; }

private:
    BertConfiguration configuration_;
    std::unique_ptr<bert::Embeddings> embeddings_;
    std::unique_ptr<bert::Encoder> encoder_;
    std::unique_ptr<bert::Pooler> pooler_;
};

// Parameters: embeddings.{word_embeddings,position_embeddings,LayerNorm},
// transformer.layer.N.attention.{q_lin,k_lin,v_lin,out_lin}, transformer.layer.N.sa_layer_norm,
// transformer.layer.N.ffn.{lin1,lin2}, transformer.layer.N.output_layer_norm.
class DistilBertModel final : public EmbeddingModel {
public:
    explicit DistilBertModel(const DistilBertConfiguration& configuration);
    ~DistilBertModel() override;

    // Reads token ids and the mask, as BertModel; no pooled output.
    EmbeddingModelOutput forward(const Array& inputIds, const std::optional<Array>& positionIds,
                                 const std::optional<Array>& tokenTypeIds,
                                 const std::optional<Array>& attentionMask) const override;
    // Drops "position_ids" and the masked-language head ("vocab_transform", "vocab_layer_norm",
    // "vocab_projector"); removes every "distilbert." from the names.
    ArrayMap sanitize(const ArrayMap& weights) const override;
    std::optional<std::int64_t> maxSequenceLength() const override
    {
        return configuration_.maxPositionEmbeddings > 0 ? std::optional<std::int64_t>(configuration_.maxPositionEmbeddings)
                                                        : std::nullopt;
    }

    const DistilBertConfiguration& configuration() const { return configuration_; }

private:
    DistilBertConfiguration configuration_;
    std::unique_ptr<distilbert::Embeddings> embeddings_;
    std::unique_ptr<distilbert::Encoder> transformer_;
};

} // namespace vx::embeddings
