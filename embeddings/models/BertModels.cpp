#include "embeddings/models/BertModels.h"

#include "embeddings/array/Ops.h"
#include "embeddings/models/ModelSupport.h"
#include "embeddings/models/Pooling.h"

#include <cmath>

namespace vx::embeddings {

using detail::encoderMasks;
using detail::mergeHeads;
using detail::requireSize;
using detail::rows;
using detail::splitHeads;

namespace {

// Zero heads, a negative layer count or an empty vocabulary cannot make a model.
void checkEncoderSizes(qint64 heads, qint64 layers, qint64 vocabulary)
{
    requireSize("attention heads", heads, 1, std::numeric_limits<qint64>::max());
    requireSize("layer count", layers, 0, std::numeric_limits<qint64>::max());
    requireSize("vocabulary size", vocabulary, 1, std::numeric_limits<qint64>::max());
}

// softmax(q kᵀ / sqrt(head size) + additive mask) v over all heads at once.
Array encoderAttention(const nn::Linear& query, const nn::Linear& key, const nn::Linear& value, const Array& x,
                       const Array& additiveMask, std::int64_t heads, std::int64_t headSize)
{
    AttentionOptions options;
    options.scale = 1.0f / std::sqrt(float(headSize));
    options.mask = additiveMask;
    const Array context = scaledDotProductAttention(splitHeads(query(x), heads), splitHeads(key(x), heads),
                                                    splitHeads(value(x), heads), options);
    return mergeHeads(context);
}

} // namespace

BertConfiguration BertConfiguration::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    BertConfiguration c;
    c.layerNormEps = object.optional<float>("layer_norm_eps").value_or(c.layerNormEps);
    c.maxTrainedPositions = object.optional<qint64>("max_trained_positions").value_or(c.maxTrainedPositions);
    c.vocabSize = object.optional<qint64>("vocab_size").value_or(c.vocabSize);
    c.maxPositionEmbeddings = object.optional<qint64>("max_position_embeddings").value_or(c.maxPositionEmbeddings);
    c.modelType = object.required<QString>("model_type");
    c.hiddenSize = object.optional<qint64>("hidden_size").value_or(c.hiddenSize);
    c.numAttentionHeads = object.optional<qint64>("num_attention_heads").value_or(c.numAttentionHeads);
    c.intermediateSize = object.optional<qint64>("intermediate_size").value_or(c.intermediateSize);
    c.numHiddenLayers = object.optional<qint64>("num_hidden_layers").value_or(c.numHiddenLayers);
    c.typeVocabSize = object.optional<qint64>("type_vocab_size").value_or(c.typeVocabSize);
    // RoBERTa's padding index is 1; the others count positions from 0 and ignore it.
    const bool roberta = c.modelType == u"roberta" || c.modelType == u"xlm-roberta";
    c.padTokenId = object.optional<qint64>("pad_token_id").value_or(roberta ? 1 : 0);
    c.positionOffset = roberta ? c.padTokenId + 1 : 0;
    return c;
}

std::optional<std::int64_t> BertConfiguration::maxSequenceLength() const
{
    const std::int64_t usable = maxPositionEmbeddings - positionOffset;
    return usable > 0 ? std::optional<std::int64_t>(usable) : std::nullopt;
}

DistilBertConfiguration DistilBertConfiguration::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    DistilBertConfiguration c;
    c.layerNormEps = object.optional<float>("layer_norm_eps").value_or(c.layerNormEps);
    c.maxTrainedPositions = object.optional<qint64>("max_trained_positions").value_or(c.maxTrainedPositions);
    c.vocabSize = object.optional<qint64>("vocab_size").value_or(c.vocabSize);
    c.maxPositionEmbeddings = object.optional<qint64>("max_position_embeddings").value_or(c.maxPositionEmbeddings);
    c.modelType = object.required<QString>("model_type");
    c.hiddenSize = object.optional<qint64>("dim").value_or(c.hiddenSize);
    c.numAttentionHeads = object.optional<qint64>("n_heads").value_or(c.numAttentionHeads);
    c.intermediateSize = object.optional<qint64>("hidden_dim").value_or(c.intermediateSize);
    c.numHiddenLayers = object.optional<qint64>("n_layers").value_or(c.numHiddenLayers);
    return c;
}

// BERT ---------------------------------------------------------------------------------------

namespace bert {

struct Embeddings final : nn::Module {
    explicit Embeddings(const BertConfiguration& c)
        : typeVocabularySize(c.typeVocabSize)
        , positionOffset(c.positionOffset)
        , wordEmbeddings(std::make_unique<nn::Embedding>(c.vocabSize, c.hiddenSize))
        , positionEmbeddings(std::make_unique<nn::Embedding>(c.maxPositionEmbeddings, c.hiddenSize))
        , layerNorm(std::make_unique<nn::LayerNorm>(c.hiddenSize, c.layerNormEps))
    {
        if (c.typeVocabSize > 0)
            tokenTypeEmbeddings = std::make_unique<nn::Embedding>(c.typeVocabSize, c.hiddenSize);
        registerModule("word_embeddings", wordEmbeddings);
        registerModule("position_embeddings", positionEmbeddings);
        registerModule("token_type_embeddings", tokenTypeEmbeddings);
        registerModule("LayerNorm", layerNorm);
    }

    Array operator()(const Array& ids, const std::optional<Array>& tokenTypeIds) const
    {
        std::vector<std::int32_t> numbers(std::size_t(ids.dim(1)));
        for (std::size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = std::int32_t(positionOffset + std::int64_t(i));
        const Array positions = broadcastTo(Array::from(numbers, {1, ids.dim(1)}), ids.shape());
        Array embedded = (*wordEmbeddings)(ids) + (*positionEmbeddings)(positions);
        // Without token-type ids every token is of type 0, as the checkpoints were trained.
        if (tokenTypeEmbeddings) {
            if (tokenTypeIds)
                embedded = embedded + (*tokenTypeEmbeddings)(*tokenTypeIds);
            else
                embedded = embedded + (*tokenTypeEmbeddings)(Array::zeros({1, 1}, DType::int32));
        }
        return (*layerNorm)(embedded);
    }

    std::int64_t typeVocabularySize;
    std::int64_t positionOffset;
    std::unique_ptr<nn::Embedding> wordEmbeddings;
    std::unique_ptr<nn::Embedding> positionEmbeddings;
    std::unique_ptr<nn::Embedding> tokenTypeEmbeddings;
    std::unique_ptr<nn::LayerNorm> layerNorm;
};

struct SelfAttention final : nn::Module {
    explicit SelfAttention(const BertConfiguration& c)
        : numAttentionHeads(c.numAttentionHeads)
        , attentionHeadSize(c.hiddenSize / c.numAttentionHeads)
        , allHeadSize(numAttentionHeads * attentionHeadSize)
        , query(std::make_unique<nn::Linear>(c.hiddenSize, allHeadSize))
        , key(std::make_unique<nn::Linear>(c.hiddenSize, allHeadSize))
        , value(std::make_unique<nn::Linear>(c.hiddenSize, allHeadSize))
    {
        registerModule("query", query);
        registerModule("key", key);
        registerModule("value", value);
    }

    std::int64_t numAttentionHeads;
    std::int64_t attentionHeadSize;
    std::int64_t allHeadSize;
    std::unique_ptr<nn::Linear> query;
    std::unique_ptr<nn::Linear> key;
    std::unique_ptr<nn::Linear> value;
};

// A dense layer, then layer norm of its output plus the residual.
struct DenseOutput final : nn::Module {
    DenseOutput(std::int64_t inputs, const BertConfiguration& c)
        : dense(std::make_unique<nn::Linear>(inputs, c.hiddenSize))
        , layerNorm(std::make_unique<nn::LayerNorm>(c.hiddenSize, c.layerNormEps))
    {
        registerModule("dense", dense);
        registerModule("LayerNorm", layerNorm);
    }

    Array operator()(const Array& x, const Array& residual) const { return (*layerNorm)((*dense)(x) + residual); }

    std::unique_ptr<nn::Linear> dense;
    std::unique_ptr<nn::LayerNorm> layerNorm;
};

struct Attention final : nn::Module {
    explicit Attention(const BertConfiguration& c)
        : self(std::make_unique<SelfAttention>(c))
        , output(std::make_unique<DenseOutput>(self->allHeadSize, c))
    {
        registerModule("self", self);
        registerModule("output", output);
    }

    std::unique_ptr<SelfAttention> self;
    std::unique_ptr<DenseOutput> output;
};

struct Intermediate final : nn::Module {
    explicit Intermediate(const BertConfiguration& c) : dense(std::make_unique<nn::Linear>(c.hiddenSize, c.intermediateSize))
    {
        registerModule("dense", dense);
    }

    std::unique_ptr<nn::Linear> dense;
};

struct TransformerBlock final : nn::Module {
    explicit TransformerBlock(const BertConfiguration& c)
        : attention(std::make_unique<Attention>(c))
        , intermediate(std::make_unique<Intermediate>(c))
        , output(std::make_unique<DenseOutput>(c.intermediateSize, c))
    {
        registerModule("attention", attention);
        registerModule("intermediate", intermediate);
        registerModule("output", output);
    }

    Array operator()(const Array& h, const Array& additiveMask) const
    {
        const SelfAttention& self = *attention->self;
        const Array context = encoderAttention(*self.query, *self.key, *self.value, h, additiveMask, self.numAttentionHeads,
                                               self.attentionHeadSize);
        const Array attended = (*attention->output)(context, h);
        return (*output)(gelu((*intermediate->dense)(attended)), attended);
    }

    std::unique_ptr<Attention> attention;
    std::unique_ptr<Intermediate> intermediate;
    std::unique_ptr<DenseOutput> output;
};

struct Encoder final : nn::Module {
    explicit Encoder(const BertConfiguration& c)
    {
        for (qint64 i = 0; i < c.numHiddenLayers; ++i)
            layer.push_back(std::make_unique<TransformerBlock>(c));
        registerModules("layer", layer);
    }

    std::vector<std::unique_ptr<TransformerBlock>> layer;
};

struct Pooler final : nn::Module {
    explicit Pooler(const BertConfiguration& c) : dense(std::make_unique<nn::Linear>(c.hiddenSize, c.hiddenSize))
    {
        registerModule("dense", dense);
    }

    std::unique_ptr<nn::Linear> dense;
};

} // namespace bert

BertModel::BertModel(const BertConfiguration& configuration) : configuration_(configuration)
{
    checkEncoderSizes(configuration.numAttentionHeads, configuration.numHiddenLayers, configuration.vocabSize);
    embeddings_ = std::make_unique<bert::Embeddings>(configuration);
    encoder_ = std::make_unique<bert::Encoder>(configuration);
    pooler_ = std::make_unique<bert::Pooler>(configuration);
    registerModule("embeddings", embeddings_);
    registerModule("encoder", encoder_);
    registerModule("pooler", pooler_);
}

BertModel::~BertModel() = default;

EmbeddingModelOutput BertModel::forward(const Array& inputIds, const std::optional<Array>&,
                                        const std::optional<Array>& tokenTypeIds,
                                        const std::optional<Array>& attentionMask) const
{
    const std::int64_t batch = inputIds.dim(0), length = inputIds.dim(1);
    const detail::EncoderMasks masks = encoderMasks(attentionMask, batch, length);
    const Array hidden = detail::forwardInRowGroups(batch, length, [&](std::int64_t first, std::int64_t count) {
        std::optional<Array> types;
        if (tokenTypeIds)
            types = rows(*tokenTypeIds, first, count);
        Array h = (*embeddings_)(rows(inputIds, first, count), types);
        const Array additive = rows(masks.additive, first, count);
        for (const auto& block : encoder_->layer)
            h = (*block)(h, additive);
        return h;
    });
    const Array firstTokens = squeeze(slice(hidden, 1, 0, 1), 1);
    Array pooled = tanh((*pooler_->dense)(firstTokens));
    Array textEmbeds = l2Normalize(meanPooling(hidden, masks.pooling));
    return {hidden, std::move(pooled), std::move(textEmbeds)};
}

ArrayMap BertModel::sanitize(const ArrayMap& weights) const
{
    ArrayMap result;
    for (const auto& [name, array] : weights) {
        if (name.find("position_ids") != std::string::npos)
            continue;
        result.insert_or_assign(detail::withoutAll(name, "bert."), array);
    }
    return result;
}

// DistilBERT ---------------------------------------------------------------------------------

namespace distilbert {

struct Embeddings final : nn::Module {
    explicit Embeddings(const DistilBertConfiguration& c)
        : wordEmbeddings(std::make_unique<nn::Embedding>(c.vocabSize, c.hiddenSize))
        , layerNorm(std::make_unique<nn::LayerNorm>(c.hiddenSize, c.layerNormEps))
        , positionEmbeddings(std::make_unique<nn::Embedding>(c.maxPositionEmbeddings, c.hiddenSize))
    {
        registerModule("word_embeddings", wordEmbeddings);
        registerModule("LayerNorm", layerNorm);
        registerModule("position_embeddings", positionEmbeddings);
    }

    Array operator()(const Array& ids) const
    {
        const Array positions = broadcastTo(expandDims(Array::arange(ids.dim(1)), 0), ids.shape());
        return (*layerNorm)((*wordEmbeddings)(ids) + (*positionEmbeddings)(positions));
    }

    std::unique_ptr<nn::Embedding> wordEmbeddings;
    std::unique_ptr<nn::LayerNorm> layerNorm;
    std::unique_ptr<nn::Embedding> positionEmbeddings;
};

struct Attention final : nn::Module {
    explicit Attention(const DistilBertConfiguration& c)
        : numAttentionHeads(c.numAttentionHeads)
        , attentionHeadSize(c.hiddenSize / c.numAttentionHeads)
        , allHeadSize(numAttentionHeads * attentionHeadSize)
        , query(std::make_unique<nn::Linear>(c.hiddenSize, allHeadSize))
        , key(std::make_unique<nn::Linear>(c.hiddenSize, allHeadSize))
        , value(std::make_unique<nn::Linear>(c.hiddenSize, allHeadSize))
        , outLin(std::make_unique<nn::Linear>(allHeadSize, c.hiddenSize))
    {
        registerModule("q_lin", query);
        registerModule("k_lin", key);
        registerModule("v_lin", value);
        registerModule("out_lin", outLin);
    }

    Array operator()(const Array& x, const Array& additiveMask) const
    {
        return (*outLin)(encoderAttention(*query, *key, *value, x, additiveMask, numAttentionHeads, attentionHeadSize));
    }

    std::int64_t numAttentionHeads;
    std::int64_t attentionHeadSize;
    std::int64_t allHeadSize;
    std::unique_ptr<nn::Linear> query;
    std::unique_ptr<nn::Linear> key;
    std::unique_ptr<nn::Linear> value;
    std::unique_ptr<nn::Linear> outLin;
};

struct FeedForward final : nn::Module {
    explicit FeedForward(const DistilBertConfiguration& c)
        : lin1(std::make_unique<nn::Linear>(c.hiddenSize, c.intermediateSize))
        , lin2(std::make_unique<nn::Linear>(c.intermediateSize, c.hiddenSize))
    {
        registerModule("lin1", lin1);
        registerModule("lin2", lin2);
    }

    Array operator()(const Array& x) const { return (*lin2)(gelu((*lin1)(x))); }

    std::unique_ptr<nn::Linear> lin1;
    std::unique_ptr<nn::Linear> lin2;
};

struct TransformerBlock final : nn::Module {
    explicit TransformerBlock(const DistilBertConfiguration& c)
        : attention(std::make_unique<Attention>(c))
        , saLayerNorm(std::make_unique<nn::LayerNorm>(c.hiddenSize, c.layerNormEps))
        , ffn(std::make_unique<FeedForward>(c))
        , outputLayerNorm(std::make_unique<nn::LayerNorm>(c.hiddenSize, c.layerNormEps))
    {
        registerModule("attention", attention);
        registerModule("sa_layer_norm", saLayerNorm);
        registerModule("ffn", ffn);
        registerModule("output_layer_norm", outputLayerNorm);
    }

    Array operator()(const Array& x, const Array& additiveMask) const
    {
        const Array h = (*saLayerNorm)(x + (*attention)(x, additiveMask));
        return (*outputLayerNorm)(h + (*ffn)(h));
    }

    std::unique_ptr<Attention> attention;
    std::unique_ptr<nn::LayerNorm> saLayerNorm;
    std::unique_ptr<FeedForward> ffn;
    std::unique_ptr<nn::LayerNorm> outputLayerNorm;
};

struct Encoder final : nn::Module {
    explicit Encoder(const DistilBertConfiguration& c)
    {
        for (qint64 i = 0; i < c.numHiddenLayers; ++i)
            layer.push_back(std::make_unique<TransformerBlock>(c));
        registerModules("layer", layer);
    }

    std::vector<std::unique_ptr<TransformerBlock>> layer;
};

} // namespace distilbert

DistilBertModel::DistilBertModel(const DistilBertConfiguration& configuration) : configuration_(configuration)
{
    checkEncoderSizes(configuration.numAttentionHeads, configuration.numHiddenLayers, configuration.vocabSize);
    embeddings_ = std::make_unique<distilbert::Embeddings>(configuration);
    transformer_ = std::make_unique<distilbert::Encoder>(configuration);
    registerModule("embeddings", embeddings_);
    registerModule("transformer", transformer_);
}

DistilBertModel::~DistilBertModel() = default;

EmbeddingModelOutput DistilBertModel::forward(const Array& inputIds, const std::optional<Array>&,
                                              const std::optional<Array>&, const std::optional<Array>& attentionMask) const
{
    const std::int64_t batch = inputIds.dim(0), length = inputIds.dim(1);
    const detail::EncoderMasks masks = encoderMasks(attentionMask, batch, length);
    const Array hidden = detail::forwardInRowGroups(batch, length, [&](std::int64_t first, std::int64_t count) {
        Array h = (*embeddings_)(rows(inputIds, first, count));
        const Array additive = rows(masks.additive, first, count);
        for (const auto& block : transformer_->layer)
            h = (*block)(h, additive);
        return h;
    });
    Array textEmbeds = l2Normalize(meanPooling(hidden, masks.pooling));
    return {hidden, std::nullopt, std::move(textEmbeds)};
}

ArrayMap DistilBertModel::sanitize(const ArrayMap& weights) const
{
    ArrayMap result;
    for (const auto& [name, array] : weights) {
        bool dropped = false;
        for (const char* part : {"position_ids", "vocab_transform", "vocab_layer_norm", "vocab_projector"})
            dropped = dropped || name.find(part) != std::string::npos;
        if (!dropped)
            result.insert_or_assign(detail::withoutAll(name, "distilbert."), array);
    }
    return result;
}

} // namespace vx::embeddings
