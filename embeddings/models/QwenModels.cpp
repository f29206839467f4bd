#include "embeddings/models/QwenModels.h"

#include "embeddings/array/Ops.h"
#include "embeddings/models/ModelSupport.h"
#include "embeddings/models/Pooling.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vx::embeddings {

float ropeScale(const std::optional<RopeScaling>& scaling)
{
    if (!scaling || scaling->empty())
        return 1.0f;
    // Newer configurations name the kind "rope_type", older ones "type"; the first wins.
    auto type = scaling->find(QStringLiteral("rope_type"));
    if (type == scaling->end())
        type = scaling->find(QStringLiteral("type"));
    if (type == scaling->end())
        return 1.0f;
    const bool isText = type->second.kind() == StringOrNumber::Case::string;
    const QString kind = isText ? std::get<QString>(type->second.value()) : QString();
    if (kind == QStringLiteral("default"))
        return 1.0f;
    if (kind != QStringLiteral("linear")) {
        // Any other kind changes the rotations in ways these models do not follow.
        const QString shown =
            isText ? QLatin1Char('"') + kind + QLatin1Char('"') : QString::fromStdString(type->second.toJson().dump());
        throw EmbedderError(QStringLiteral("Unsupported RoPE scaling type %1.").arg(shown));
    }
    const auto factor = scaling->find(QStringLiteral("factor"));
    if (factor == scaling->end())
        return 1.0f;
    const std::optional<float> value = factor->second.floatValue();
    if (!value)
        throw EmbedderError(QStringLiteral("ropeScaling.factor must be a float"));
    return 1.0f / *value;
}

Qwen2Configuration Qwen2Configuration::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Qwen2Configuration c;
    c.hiddenSize = object.required<qint64>("hidden_size");
    c.hiddenLayers = object.required<qint64>("num_hidden_layers");
    c.intermediateSize = object.required<qint64>("intermediate_size");
    c.attentionHeads = object.required<qint64>("num_attention_heads");
    c.rmsNormEps = object.required<float>("rms_norm_eps");
    c.vocabularySize = object.required<qint64>("vocab_size");
    c.kvHeads = object.required<qint64>("num_key_value_heads");
    c.ropeTheta = object.optional<float>("rope_theta").value_or(c.ropeTheta);
    c.ropeTraditional = object.optional<bool>("rope_traditional").value_or(c.ropeTraditional);
    c.ropeScaling = object.optional<RopeScaling>("rope_scaling");
    c.tieWordEmbeddings = object.optional<bool>("tie_word_embeddings").value_or(c.tieWordEmbeddings);
    return c;
}

Json Qwen2Configuration::toJson() const
{
    Json object = Json::object();
    json::encodeMember(object, "hidden_size", hiddenSize);
    json::encodeMember(object, "num_hidden_layers", hiddenLayers);
    json::encodeMember(object, "intermediate_size", intermediateSize);
    json::encodeMember(object, "num_attention_heads", attentionHeads);
    json::encodeMember(object, "rms_norm_eps", rmsNormEps);
    json::encodeMember(object, "vocab_size", vocabularySize);
    json::encodeMember(object, "num_key_value_heads", kvHeads);
    json::encodeMember(object, "rope_theta", ropeTheta);
    json::encodeMember(object, "rope_traditional", ropeTraditional);
    json::encodeMember(object, "rope_scaling", ropeScaling);
    json::encodeMember(object, "tie_word_embeddings", tieWordEmbeddings);
    return object;
}

Qwen3Configuration Qwen3Configuration::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Qwen3Configuration c;
    c.hiddenSize = object.required<qint64>("hidden_size");
    c.hiddenLayers = object.required<qint64>("num_hidden_layers");
    c.intermediateSize = object.required<qint64>("intermediate_size");
    c.attentionHeads = object.required<qint64>("num_attention_heads");
    c.rmsNormEps = object.required<float>("rms_norm_eps");
    c.vocabularySize = object.required<qint64>("vocab_size");
    c.kvHeads = object.required<qint64>("num_key_value_heads");
    c.ropeTheta = object.optional<float>("rope_theta").value_or(c.ropeTheta);
    c.headDim = object.required<qint64>("head_dim");
    c.ropeScaling = object.optional<RopeScaling>("rope_scaling");
    c.tieWordEmbeddings = object.optional<bool>("tie_word_embeddings").value_or(c.tieWordEmbeddings);
    c.maxPositionEmbeddings = object.optional<qint64>("max_position_embeddings").value_or(c.maxPositionEmbeddings);
    return c;
}

Json Qwen3Configuration::toJson() const
{
    Json object = Json::object();
    json::encodeMember(object, "hidden_size", hiddenSize);
    json::encodeMember(object, "num_hidden_layers", hiddenLayers);
    json::encodeMember(object, "intermediate_size", intermediateSize);
    json::encodeMember(object, "num_attention_heads", attentionHeads);
    json::encodeMember(object, "rms_norm_eps", rmsNormEps);
    json::encodeMember(object, "vocab_size", vocabularySize);
    json::encodeMember(object, "num_key_value_heads", kvHeads);
    json::encodeMember(object, "rope_theta", ropeTheta);
    json::encodeMember(object, "head_dim", headDim);
    json::encodeMember(object, "rope_scaling", ropeScaling);
    json::encodeMember(object, "tie_word_embeddings", tieWordEmbeddings);
    json::encodeMember(object, "max_position_embeddings", maxPositionEmbeddings);
    return object;
}

namespace qwen {

// What differs between the two families, in one description.
struct Architecture {
    std::int64_t hidden = 0;
    std::int64_t layers = 0;
    std::int64_t intermediate = 0;
    std::int64_t heads = 0;
    std::int64_t kvHeads = 0;
    std::int64_t headSize = 0;
    std::int64_t vocabulary = 0;
    float eps = 0;
    bool projectionBias = false; // Qwen2: q, k and v have biases
    bool headNorms = false;      // Qwen3: q and k are RMS-normalised per head
    nn::RoPE rotary;
};

struct Attention final : nn::Module {
    explicit Attention(const Architecture& a)
        : heads(a.heads)
        , kvHeads(a.kvHeads)
        , scale(std::pow(float(a.headSize), -0.5f))
        , rotary(a.rotary)
        , qProj(std::make_unique<nn::Linear>(a.hidden, detail::checkedProduct("query width", a.heads, a.headSize),
                                             a.projectionBias))
        , kProj(std::make_unique<nn::Linear>(a.hidden, detail::checkedProduct("key width", a.kvHeads, a.headSize),
                                             a.projectionBias))
        , vProj(std::make_unique<nn::Linear>(a.hidden, detail::checkedProduct("value width", a.kvHeads, a.headSize),
                                             a.projectionBias))
        , oProj(std::make_unique<nn::Linear>(a.heads * a.headSize, a.hidden, false))
    {
        registerModule("q_proj", qProj);
        registerModule("k_proj", kProj);
        registerModule("v_proj", vProj);
        registerModule("o_proj", oProj);
        if (a.headNorms) {
            qNorm = std::make_unique<nn::RMSNorm>(a.headSize, a.eps);
            kNorm = std::make_unique<nn::RMSNorm>(a.headSize, a.eps);
            registerModule("q_norm", qNorm);
            registerModule("k_norm", kNorm);
        }
    }

    // [B, L, count * D] viewed as [B, count, L, D].
    static Array heads4(const Array& projected, std::int64_t count)
    {
        return transpose(reshape(projected, {projected.dim(0), projected.dim(1), count, -1}), {0, 2, 1, 3});
    }

    Array rotated(const Array& projected, std::int64_t count, const std::unique_ptr<nn::RMSNorm>& norm) const
    {
        const Array split = heads4(projected, count);
        return norm ? rotary(split, *norm) : rotary(split);
    }

    Array operator()(const Array& x) const
    {
        // The projections of q and k are let go once rotated.
        std::vector<Array> projected = nn::applyLinears(x, {qProj.get(), kProj.get(), vProj.get()});
        const Array q = rotated(std::exchange(projected[0], Array()), heads, qNorm);
        const Array k = rotated(std::exchange(projected[1], Array()), kvHeads, kNorm);
        const Array v = heads4(projected[2], kvHeads);
        AttentionOptions options;
        options.scale = scale;
        options.causal = x.dim(1) >= 2;
        return (*oProj)(detail::mergeHeads(scaledDotProductAttention(q, k, v, options)));
    }

    std::int64_t heads;
    std::int64_t kvHeads;
    float scale;
    nn::RoPE rotary;
    std::unique_ptr<nn::Linear> qProj;
    std::unique_ptr<nn::Linear> kProj;
    std::unique_ptr<nn::Linear> vProj;
    std::unique_ptr<nn::Linear> oProj;
    std::unique_ptr<nn::RMSNorm> qNorm;
    std::unique_ptr<nn::RMSNorm> kNorm;
};

struct MLP final : nn::Module {
    explicit MLP(const Architecture& a)
        : gateProj(std::make_unique<nn::Linear>(a.hidden, a.intermediate, false))
        , downProj(std::make_unique<nn::Linear>(a.intermediate, a.hidden, false))
        , upProj(std::make_unique<nn::Linear>(a.hidden, a.intermediate, false))
    {
        registerModule("gate_proj", gateProj);
        registerModule("down_proj", downProj);
        registerModule("up_proj", upProj);
    }

    Array operator()(const Array& x) const { return (*downProj)(nn::gatedLinears(x, *gateProj, *upProj)); }

    std::unique_ptr<nn::Linear> gateProj;
    std::unique_ptr<nn::Linear> downProj;
    std::unique_ptr<nn::Linear> upProj;
};

struct TransformerBlock final : nn::Module {
    explicit TransformerBlock(const Architecture& a)
        : selfAttention(std::make_unique<Attention>(a))
        , mlp(std::make_unique<MLP>(a))
        , inputLayerNorm(std::make_unique<nn::RMSNorm>(a.hidden, a.eps))
        , postAttentionLayerNorm(std::make_unique<nn::RMSNorm>(a.hidden, a.eps))
    {
        registerModule("self_attn", selfAttention);
        registerModule("mlp", mlp);
        registerModule("input_layernorm", inputLayerNorm);
        registerModule("post_attention_layernorm", postAttentionLayerNorm);
    }

    Array operator()(const Array& x) const
    {
        const Array h = x + (*selfAttention)((*inputLayerNorm)(x));
        return h + (*mlp)((*postAttentionLayerNorm)(h));
    }

    std::unique_ptr<Attention> selfAttention;
    std::unique_ptr<MLP> mlp;
    std::unique_ptr<nn::RMSNorm> inputLayerNorm;
    std::unique_ptr<nn::RMSNorm> postAttentionLayerNorm;
};

struct Inner final : nn::Module {
    explicit Inner(const Architecture& a)
        : embedTokens(std::make_unique<nn::Embedding>(a.vocabulary, a.hidden))
        , norm(std::make_unique<nn::RMSNorm>(a.hidden, a.eps))
    {
        registerModule("embed_tokens", embedTokens);
        for (std::int64_t i = 0; i < a.layers; ++i)
            layers.push_back(std::make_unique<TransformerBlock>(a));
        registerModules("layers", layers);
        registerModule("norm", norm);
    }

    EmbeddingModelOutput forward(const Array& inputIds, const std::optional<Array>& attentionMask) const
    {
        const std::int64_t batch = inputIds.dim(0), length = inputIds.dim(1);
        const Array hidden = detail::forwardInRowGroups(batch, length, [&](std::int64_t first, std::int64_t count) {
            Array h = (*embedTokens)(detail::rows(inputIds, first, count));
            for (const auto& layer : layers)
                h = (*layer)(h);
            return (*norm)(h);
        });
        // Without a mask every token is real.
        const Array mask = attentionMask ? *attentionMask : Array::full({batch, length}, 1.0f);
        Array textEmbeds = l2Normalize(lastTokenPooling(hidden, mask));
        return {hidden, std::nullopt, std::move(textEmbeds)};
    }

    std::unique_ptr<nn::Embedding> embedTokens;
    std::vector<std::unique_ptr<TransformerBlock>> layers;
    std::unique_ptr<nn::RMSNorm> norm;
};

void checkArchitecture(const Architecture& a)
{
    constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
    detail::requireSize("vocab_size", a.vocabulary, 1, unbounded);
    detail::requireSize("num_hidden_layers", a.layers, 0, unbounded);
    detail::requireSize("num_attention_heads", a.heads, 1, unbounded);
    detail::requireSize("num_key_value_heads", a.kvHeads, 1, unbounded);
    detail::checkedProduct("query width", a.heads, a.headSize);
    detail::checkedProduct("key width", a.kvHeads, a.headSize);
}

bool dropsQwenWeight(const std::string& name)
{
    return name.find("self_attn.rotary_emb.inv_freq") != std::string::npos || name.find("lm_head") != std::string::npos;
}

} // namespace qwen

Qwen2Model::Qwen2Model(const Qwen2Configuration& c) : configuration_(c)
{
    if (c.attentionHeads <= 0)
        throw EmbedderError(QStringLiteral("The model configuration's \"num_attention_heads\" of %1 is outside 1 to %2.")
                                .arg(c.attentionHeads)
                                .arg(std::numeric_limits<qint64>::max()));
    qwen::Architecture a;
    a.hidden = c.hiddenSize;
    a.layers = c.hiddenLayers;
    a.intermediate = c.intermediateSize;
    a.heads = c.attentionHeads;
    a.kvHeads = c.kvHeads;
    a.headSize = c.hiddenSize / c.attentionHeads;
    a.vocabulary = c.vocabularySize;
    a.eps = c.rmsNormEps;
    a.projectionBias = true;
    a.headNorms = false;
    a.rotary = nn::RoPE{int(a.headSize), c.ropeTraditional, c.ropeTheta, ropeScale(c.ropeScaling)};
    qwen::checkArchitecture(a);
    kvHeads_.assign(std::size_t(std::max<qint64>(c.hiddenLayers, 0)), c.kvHeads);
    model_ = std::make_unique<qwen::Inner>(a);
    registerModule("model", model_);
}

Qwen2Model::~Qwen2Model() = default;

EmbeddingModelOutput Qwen2Model::forward(const Array& inputIds, const std::optional<Array>&, const std::optional<Array>&,
                                         const std::optional<Array>& attentionMask) const
{
    return model_->forward(inputIds, attentionMask);
}

ArrayMap Qwen2Model::sanitize(const ArrayMap& weights) const
{
    ArrayMap result;
    for (const auto& [name, array] : weights)
        if (!qwen::dropsQwenWeight(name))
            result.insert_or_assign(name, array);
    return result;
}

Qwen3Model::Qwen3Model(const Qwen3Configuration& c) : configuration_(c)
{
    qwen::Architecture a;
    a.hidden = c.hiddenSize;
    a.layers = c.hiddenLayers;
    a.intermediate = c.intermediateSize;
    a.heads = c.attentionHeads;
    a.kvHeads = c.kvHeads;
    a.headSize = c.headDim;
    a.vocabulary = c.vocabularySize;
    a.eps = c.rmsNormEps;
    a.projectionBias = false;
    a.headNorms = true;
    detail::requireSize("head_dim", c.headDim, 1, std::numeric_limits<int>::max());
    a.rotary = nn::RoPE{int(c.headDim), false, c.ropeTheta, ropeScale(c.ropeScaling)};
    qwen::checkArchitecture(a);
    model_ = std::make_unique<qwen::Inner>(a);
    registerModule("model", model_);
}

Qwen3Model::~Qwen3Model() = default;

EmbeddingModelOutput Qwen3Model::forward(const Array& inputIds, const std::optional<Array>&, const std::optional<Array>&,
                                         const std::optional<Array>& attentionMask) const
{
    return model_->forward(inputIds, attentionMask);
}

ArrayMap Qwen3Model::sanitize(const ArrayMap& weights) const
{
    ArrayMap result;
    for (const auto& [name, array] : weights) {
        if (qwen::dropsQwenWeight(name))
            continue;
        if (name.rfind("model.", 0) == 0)
            result.insert_or_assign(name, array);
        else
            result.emplace("model." + name, array); // a twin already named "model..." wins
    }
    return result;
}

} // namespace vx::embeddings
