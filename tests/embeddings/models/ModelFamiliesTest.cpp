// The four model families on tiny random checkpoints, plain and quantised, against references
// of the same architectures written here in numpy from the published model definitions (not
// from this library's code); configuration decoding, weight-name cleanup and refusals.
#include "core/json/CodingErrors.h"
#include "embeddings/models/BertModels.h"
#include "embeddings/models/QwenModels.h"

#include "ArrayTestSupport.h"
#include "ModelFolders.h"
#include "embeddings/array/Ops.h"
#include "embeddings/loading/ModelLoading.h"
#include "embeddings/models/ModelTypeRegistry.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <set>

namespace vx::embeddings {
namespace {

// Shared numpy helpers of the reference scripts.
const char* numpyPrelude = R"PY(
import math
import numpy as np
W = {k: v.astype(np.float64) for k, v in inputs.items() if k not in ("input_ids", "attention_mask")}
ids = inputs["input_ids"].astype(np.int64)
mask = inputs["attention_mask"].astype(np.float64)
B, L = ids.shape
def layer_norm(x, w, b, eps):
    m = x.mean(-1, keepdims=True)
    v = ((x - m) ** 2).mean(-1, keepdims=True)
    return (x - m) / np.sqrt(v + eps) * w + b
def rms_norm(x, w, eps):
    return x / np.sqrt((x * x).mean(-1, keepdims=True) + eps) * w
def softmax(s):
    s = s - s.max(-1, keepdims=True)
    e = np.exp(s)
    return e / e.sum(-1, keepdims=True)
_erf = np.vectorize(math.erf)
def gelu(x):
    return 0.5 * x * (1.0 + _erf(x / math.sqrt(2.0)))
def silu(x):
    return x / (1.0 + np.exp(-x))
def dense(x, name, bias=True):
    y = x @ W[name + ".weight"].T
    return y + W[name + ".bias"] if bias else y
def normalise(v):
    return v / np.maximum(np.linalg.norm(v, axis=-1, keepdims=True), 1e-9)
)PY";

// The BERT encoder (post-norm), mean pooling over the mask.
// Without token-type ids every token is of type 0, whose row is added; RoBERTa-style models
// number positions from their padding index + 1.
const char* bertReference = R"PY(
H = int(config["heads"]); eps = float(config["eps"]); p = config["prefix"]; offset = int(config.get("position_offset", "0"))
x = W[p + "embeddings.word_embeddings.weight"][ids] + W[p + "embeddings.position_embeddings.weight"][np.arange(L) + offset][None]
if p + "embeddings.token_type_embeddings.weight" in W:
    x = x + W[p + "embeddings.token_type_embeddings.weight"][0][None, None]
x = layer_norm(x, W[p + "embeddings.LayerNorm.weight"], W[p + "embeddings.LayerNorm.bias"], eps)
additive = (1.0 - mask)[:, None, None, :] * -10000.0
for i in range(int(config["layers"])):
    q_ = p + "encoder.layer.%d." % i
    def heads(t):
        return t.reshape(B, L, H, -1).transpose(0, 2, 1, 3)
    q = heads(dense(x, q_ + "attention.self.query")); k = heads(dense(x, q_ + "attention.self.key"))
    v = heads(dense(x, q_ + "attention.self.value"))
    a = softmax(q @ k.transpose(0, 1, 3, 2) / math.sqrt(q.shape[-1]) + additive)
    c = (a @ v).transpose(0, 2, 1, 3).reshape(B, L, -1)
    h1 = layer_norm(dense(c, q_ + "attention.output.dense") + x, W[q_ + "attention.output.LayerNorm.weight"],
                    W[q_ + "attention.output.LayerNorm.bias"], eps)
    inner = gelu(dense(h1, q_ + "intermediate.dense"))
    x = layer_norm(dense(inner, q_ + "output.dense") + h1, W[q_ + "output.LayerNorm.weight"],
                   W[q_ + "output.LayerNorm.bias"], eps)
pooled = (x * mask[..., None]).sum(1) / np.maximum(mask.sum(1)[:, None], 1e-9)
outputs["embeds"] = normalise(pooled)
outputs["pooler"] = np.tanh(dense(x[:, 0], p + "pooler.dense"))
)PY";

const char* distilBertReference = R"PY(
H = int(config["heads"]); eps = float(config["eps"]); p = "distilbert."
x = W[p + "embeddings.word_embeddings.weight"][ids] + W[p + "embeddings.position_embeddings.weight"][np.arange(L)][None]
x = layer_norm(x, W[p + "embeddings.LayerNorm.weight"], W[p + "embeddings.LayerNorm.bias"], eps)
additive = (1.0 - mask)[:, None, None, :] * -10000.0
for i in range(int(config["layers"])):
    q_ = p + "transformer.layer.%d." % i
    def heads(t):
        return t.reshape(B, L, H, -1).transpose(0, 2, 1, 3)
    q = heads(dense(x, q_ + "attention.q_lin")); k = heads(dense(x, q_ + "attention.k_lin"))
    v = heads(dense(x, q_ + "attention.v_lin"))
    a = softmax(q @ k.transpose(0, 1, 3, 2) / math.sqrt(q.shape[-1]) + additive)
    c = dense((a @ v).transpose(0, 2, 1, 3).reshape(B, L, -1), q_ + "attention.out_lin")
    h = layer_norm(x + c, W[q_ + "sa_layer_norm.weight"], W[q_ + "sa_layer_norm.bias"], eps)
    f = dense(gelu(dense(h, q_ + "ffn.lin1")), q_ + "ffn.lin2")
    x = layer_norm(h + f, W[q_ + "output_layer_norm.weight"], W[q_ + "output_layer_norm.bias"], eps)
pooled = (x * mask[..., None]).sum(1) / np.maximum(mask.sum(1)[:, None], 1e-9)
outputs["embeds"] = normalise(pooled)
)PY";

// Qwen2 / Qwen3 decoders: pre-norm, grouped-query causal attention with rotary positions,
// SwiGLU; the hidden state of the last real token. Qwen3 normalises q and k per head; Qwen2
// has q/k/v biases and may pair rotary dimensions traditionally.
const char* qwenReference = R"PY(
H = int(config["heads"]); KV = int(config["kv_heads"]); D = int(config["head_dim"]); eps = float(config["eps"])
qwen3 = config["family"] == "qwen3"; traditional = config["traditional"] == "true"
base = float(config["theta"]); scale = float(config["rope_scale"])
def rope(t):
    inv = base ** (-np.arange(0, D // 2) * 2.0 / D)
    angle = (np.arange(L) * scale)[:, None] * inv[None, :]
    c, s = np.cos(angle), np.sin(angle)
    if traditional:
        a, b = t[..., 0::2], t[..., 1::2]
        out = np.empty_like(t)
        out[..., 0::2] = a * c - b * s
        out[..., 1::2] = a * s + b * c
        return out
    a, b = t[..., :D // 2], t[..., D // 2:]
    return np.concatenate([a * c - b * s, a * s + b * c], -1)
x = W["model.embed_tokens.weight"][ids]
causal = np.tril(np.ones((L, L), dtype=bool))
for i in range(int(config["layers"])):
    p = "model.layers.%d." % i
    h = rms_norm(x, W[p + "input_layernorm.weight"], eps)
    q = dense(h, p + "self_attn.q_proj", not qwen3).reshape(B, L, H, D)
    k = dense(h, p + "self_attn.k_proj", not qwen3).reshape(B, L, KV, D)
    v = dense(h, p + "self_attn.v_proj", not qwen3).reshape(B, L, KV, D)
    if qwen3:
        q = rms_norm(q, W[p + "self_attn.q_norm.weight"], eps)
        k = rms_norm(k, W[p + "self_attn.k_norm.weight"], eps)
    q = rope(q.transpose(0, 2, 1, 3)); k = rope(k.transpose(0, 2, 1, 3)); v = v.transpose(0, 2, 1, 3)
    k = np.repeat(k, H // KV, axis=1); v = np.repeat(v, H // KV, axis=1)
    s = q @ k.transpose(0, 1, 3, 2) * D ** -0.5
    s = np.where(causal, s, -np.inf)
    o = (softmax(s) @ v).transpose(0, 2, 1, 3).reshape(B, L, H * D)
    x = x + dense(o, p + "self_attn.o_proj", False)
    h = rms_norm(x, W[p + "post_attention_layernorm.weight"], eps)
    x = x + dense(silu(dense(h, p + "mlp.gate_proj", False)) * dense(h, p + "mlp.up_proj", False), p + "mlp.down_proj", False)
x = rms_norm(x, W["model.norm.weight"], eps)
last = np.maximum(mask.sum(1).astype(np.int64) - 1, 0)
outputs["embeds"] = normalise(x[np.arange(B), last])
)PY";

std::string script(const char* reference, const std::map<std::string, std::string>& config)
{
    std::string text = numpyPrelude;
    text += "config = {";
    for (const auto& [key, value] : config)
        text += "\"" + key + "\": \"" + value + "\", ";
    text += "}\n";
    return text + reference;
}

bool isNormWeight(const std::string& name)
{
    for (const char* part : {"LayerNorm.weight", "layer_norm.weight", "layernorm.weight", "norm.weight"})
        if (name.size() >= std::strlen(part) && name.compare(name.size() - std::strlen(part), std::strlen(part), part) == 0)
            return true;
    return false;
}

// Random weights for every parameter of the model, under the checkpoint's names.
ArrayMap randomCheckpoint(EmbeddingModel& model, const std::function<std::string(const std::string&)>& checkpointName,
                          std::uint32_t seed)
{
    ArrayMap weights;
    for (const auto& [name, parameter] : model.parameters()) {
        ++seed;
        const bool norm = isNormWeight(name);
        weights[checkpointName(name)] = norm ? test::randomArray(parameter->shape(), seed, 0.6f, 1.4f)
                                             : test::randomArray(parameter->shape(), seed, -0.3f, 0.3f);
    }
    return weights;
}

// Every two-dimensional weight (linear layers and embedding tables) quantised.
std::set<std::string> matrixLayers(const ArrayMap& weights)
{
    std::set<std::string> layers;
    for (const auto& [name, array] : weights)
        if (array.ndim() == 2 && name.size() > 7 && name.compare(name.size() - 7, 7, ".weight") == 0)
            layers.insert(name.substr(0, name.size() - 7));
    return layers;
}

double cosine(const std::vector<float>& a, const std::vector<float>& b)
{
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    return dot / std::sqrt(na * nb);
}

std::vector<float> row(const Array& x, std::int64_t index)
{
    const std::vector<float> all = x.toFloats();
    const std::int64_t width = x.dim(1);
    return {all.begin() + index * width, all.begin() + (index + 1) * width};
}

// Three rows of 7, 4 and 1 real tokens (padding with `pad` after them).
struct Batch {
    Array ids;
    Array mask;
    std::vector<std::int64_t> lengths;
};

Batch paddedBatch(std::int32_t vocabulary, std::int32_t pad)
{
    const std::vector<std::int64_t> lengths{7, 4, 1};
    const Array random = test::randomIntegers({3, 7}, 99, 0, vocabulary);
    std::vector<std::int32_t> ids = random.toVector<std::int32_t>();
    std::vector<bool> real;
    std::vector<std::uint8_t> mask(21, 0);
    for (std::size_t b = 0; b < 3; ++b)
        for (std::size_t t = 0; t < 7; ++t) {
            if (std::int64_t(t) < lengths[b])
                mask[b * 7 + t] = 1;
            else
                ids[b * 7 + t] = pad;
        }
    Array maskArray = Array::fromBytes(mask.data(), mask.size(), DType::boolean, {3, 7});
    return {Array::from(ids, {3, 7}), maskArray, lengths};
}

class ModelFamiliesTest : public ::testing::Test {
protected:
    QTemporaryDir root;

    // Writes the checkpoint (plain, and quantised in groups of 32 at 4 bits) and loads both
    // through the loader. Returns the plain and the quantised model and the weights the
    // quantised one stands for.
    struct Loaded {
        std::shared_ptr<EmbeddingModel> plain;
        std::shared_ptr<EmbeddingModel> quantised;
        ArrayMap dequantised;
    };
    Loaded load(const QString& name, Json configuration, const ArrayMap& checkpoint)
    {
        const QString plainFolder = root.filePath(name + QStringLiteral("-f32"));
        const QString quantisedFolder = root.filePath(name + QStringLiteral("-q4"));
        test::writeJsonFile(plainFolder + QStringLiteral("/config.json"), configuration);
        saveSafetensors(plainFolder + QStringLiteral("/model.safetensors"), checkpoint);
        const ArrayMap quantised = test::quantizeLayers(checkpoint, matrixLayers(checkpoint), 32, 4);
        configuration["quantization"] = {{"group_size", 32}, {"bits", 4}};
        test::writeJsonFile(quantisedFolder + QStringLiteral("/config.json"), configuration);
        saveSafetensors(quantisedFolder + QStringLiteral("/model.safetensors"), quantised);
        return {loadEmbeddingModel(plainFolder), loadEmbeddingModel(quantisedFolder),
                test::dequantizeLayers(quantised, 32, 4)};
    }

    // Our embeddings of the batch against numpy's, row by row; and each row alone against its
    // place in the padded batch.
    void compare(const EmbeddingModel& model, const ArrayMap& weights, const std::string& reference, const Batch& batch,
                 const char* label)
    {
        SCOPED_TRACE(label);
        const EmbeddingModelOutput output = model.forward(batch.ids, std::nullopt, std::nullopt, batch.mask);
        ArrayMap inputs = weights;
        inputs["input_ids"] = batch.ids;
        inputs["attention_mask"] = batch.mask.astype(DType::int32);
        const ArrayMap expected = test::runNumpy(reference, inputs);
        for (std::int64_t b = 0; b < batch.ids.dim(0); ++b) {
            EXPECT_GE(cosine(row(output.textEmbeds, b), row(expected.at("embeds"), b)), 0.9999) << "row " << b;
            const Array alone = slice(batch.ids, 0, b, b + 1);
            const Array aloneIds = slice(alone, 1, 0, batch.lengths[std::size_t(b)]).contiguous();
            const Array aloneMask = Array::full(aloneIds.shape(), 1.0f);
            const EmbeddingModelOutput single = model.forward(aloneIds, std::nullopt, std::nullopt, aloneMask);
            EXPECT_TRUE(test::allWithin(single.textEmbeds, slice(output.textEmbeds, 0, b, b + 1).contiguous(), 2e-5))
                << "row " << b << " alone";
        }
        if (expected.count("pooler")) {
            ASSERT_TRUE(output.poolerOutput);
            EXPECT_TRUE(test::allWithin(*output.poolerOutput, expected.at("pooler"), 1e-4));
        }
    }
};

TEST_F(ModelFamiliesTest, BertMatchesTheReferencePlainAndQuantised)
{
    const Json configuration = {{"model_type", "bert"},          {"hidden_size", 64},      {"num_attention_heads", 4},
                                {"intermediate_size", 128},      {"num_hidden_layers", 2}, {"vocab_size", 40},
                                {"max_position_embeddings", 32}, {"type_vocab_size", 2},   {"layer_norm_eps", 1e-12}};
    BertModel shape(json::decode<BertConfiguration>(configuration));
    ArrayMap checkpoint = randomCheckpoint(
        shape, [](const std::string& name) { return "bert." + name; }, 1);
    checkpoint["bert.embeddings.position_ids"] = Array::arange(32);
    const Loaded loaded = load(QStringLiteral("bert"), configuration, checkpoint);
    ArrayMap plainWeights = checkpoint;
    plainWeights.erase("bert.embeddings.position_ids");
    ArrayMap dequantised = loaded.dequantised;
    dequantised.erase("bert.embeddings.position_ids");
    const std::string reference =
        script(bertReference, {{"heads", "4"}, {"eps", "1e-12"}, {"layers", "2"}, {"prefix", "bert."}});
    const Batch batch = paddedBatch(40, 0);
    compare(*loaded.plain, plainWeights, reference, batch, "f32");
    compare(*loaded.quantised, dequantised, reference, batch, "4-bit");
}

TEST_F(ModelFamiliesTest, RobertaNumbersPositionsFromAfterItsPaddingIndex)
{
    for (const char* type : {"roberta", "xlm-roberta"}) {
        SCOPED_TRACE(type);
        // Positions 0 and 1 are never used for real tokens (padding index 1).
        const Json configuration = {{"model_type", type},           {"hidden_size", 32},      {"num_attention_heads", 2},
                                    {"intermediate_size", 64},      {"num_hidden_layers", 1}, {"vocab_size", 40},
                                    {"max_position_embeddings", 9}, {"type_vocab_size", 1},   {"pad_token_id", 1},
                                    {"layer_norm_eps", 1e-5}};
        BertModel shape(json::decode<BertConfiguration>(configuration));
        const ArrayMap checkpoint = randomCheckpoint(
            shape, [](const std::string& name) { return name; }, 21);
        const Loaded loaded = load(QString::fromLatin1(type), configuration, checkpoint);
        const std::string reference = script(
            bertReference, {{"heads", "2"}, {"eps", "1e-5"}, {"layers", "1"}, {"prefix", ""}, {"position_offset", "2"}});
        const Batch batch = paddedBatch(40, 1);
        compare(*loaded.plain, checkpoint, reference, batch, "f32");
    }
}

TEST_F(ModelFamiliesTest, DistilBertMatchesTheReferencePlainAndQuantised)
{
    const Json configuration = {
        {"model_type", "distilbert"},   {"dim", 64}, {"n_heads", 2}, {"hidden_dim", 96}, {"n_layers", 2}, {"vocab_size", 50},
        {"max_position_embeddings", 16}};
    DistilBertModel shape(json::decode<DistilBertConfiguration>(configuration));
    ArrayMap checkpoint = randomCheckpoint(
        shape, [](const std::string& name) { return "distilbert." + name; }, 2);
    const Loaded loaded = load(QStringLiteral("distilbert"), configuration, checkpoint);
    const std::string reference = script(distilBertReference, {{"heads", "2"}, {"eps", "1e-12"}, {"layers", "2"}});
    const Batch batch = paddedBatch(50, 0);
    compare(*loaded.plain, checkpoint, reference, batch, "f32");
    compare(*loaded.quantised, loaded.dequantised, reference, batch, "4-bit");
}

TEST_F(ModelFamiliesTest, Qwen3MatchesTheReferencePlainAndQuantised)
{
    const Json configuration = {{"model_type", "qwen3"},   {"hidden_size", 64},        {"num_hidden_layers", 2},
                                {"intermediate_size", 96}, {"num_attention_heads", 4}, {"num_key_value_heads", 2},
                                {"head_dim", 32},          {"rms_norm_eps", 1e-6},     {"vocab_size", 258},
                                {"rope_theta", 10000.0},   {"rope_scaling", nullptr},  {"tie_word_embeddings", true}};
    Qwen3Model shape(json::decode<Qwen3Configuration>(configuration));
    // Names as the checkpoint has them; the decoder's own rotary buffer and a head to drop.
    ArrayMap checkpoint = randomCheckpoint(
        shape, [](const std::string& name) { return name; }, 3);
    ArrayMap file = checkpoint;
    file["model.layers.0.self_attn.rotary_emb.inv_freq"] = test::randomArray({16}, 5);
    file["lm_head.weight"] = test::randomArray({258, 64}, 6);
    const Loaded loaded = load(QStringLiteral("qwen3"), configuration, file);
    ArrayMap dequantised = loaded.dequantised;
    dequantised.erase("model.layers.0.self_attn.rotary_emb.inv_freq");
    dequantised.erase("lm_head.weight");
    const std::string reference = script(qwenReference, {{"family", "qwen3"},
                                                         {"heads", "4"},
                                                         {"kv_heads", "2"},
                                                         {"head_dim", "32"},
                                                         {"eps", "1e-6"},
                                                         {"layers", "2"},
                                                         {"theta", "10000"},
                                                         {"rope_scale", "1"},
                                                         {"traditional", "false"}});
    const Batch batch = paddedBatch(258, 257);
    compare(*loaded.plain, checkpoint, reference, batch, "f32");
    compare(*loaded.quantised, dequantised, reference, batch, "4-bit");
}

TEST_F(ModelFamiliesTest, Qwen2MatchesTheReferenceWithTraditionalScaledRotations)
{
    const Json configuration = {{"model_type", "qwen2"},
                                {"hidden_size", 64},
                                {"num_hidden_layers", 2},
                                {"intermediate_size", 96},
                                {"num_attention_heads", 4},
                                {"num_key_value_heads", 1},
                                {"rms_norm_eps", 1e-6},
                                {"vocab_size", 258},
                                {"rope_theta", 10000.0},
                                {"rope_traditional", true},
                                {"rope_scaling", {{"type", "linear"}, {"factor", 2}}}};
    Qwen2Model shape(json::decode<Qwen2Configuration>(configuration));
    const ArrayMap checkpoint = randomCheckpoint(
        shape, [](const std::string& name) { return name; }, 4);
    const Loaded loaded = load(QStringLiteral("qwen2"), configuration, checkpoint);
    const std::string reference = script(qwenReference, {{"family", "qwen2"},
                                                         {"heads", "4"},
                                                         {"kv_heads", "1"},
                                                         {"head_dim", "16"},
                                                         {"eps", "1e-6"},
                                                         {"layers", "2"},
                                                         {"theta", "10000"},
                                                         {"rope_scale", "0.5"},
                                                         {"traditional", "true"}});
    const Batch batch = paddedBatch(258, 257);
    compare(*loaded.plain, checkpoint, reference, batch, "f32");
    compare(*loaded.quantised, loaded.dequantised, reference, batch, "4-bit");
}

// torch's own encoder layers (post-norm, exact GELU) standing in for BERT's blocks.
const char* bertInTorch = R"PY(
import torch
torch.set_num_threads(1)
H = int(config["heads"]); eps = float(config["eps"]); p = "bert."
t = {k: torch.from_numpy(v.astype(np.float32)) for k, v in W.items()}
hidden = t[p + "embeddings.word_embeddings.weight"].shape[1]
with torch.no_grad():
    x = torch.nn.functional.embedding(torch.from_numpy(ids), t[p + "embeddings.word_embeddings.weight"])
    x = x + t[p + "embeddings.position_embeddings.weight"][:L][None] + t[p + "embeddings.token_type_embeddings.weight"][0]
    x = torch.nn.functional.layer_norm(x, (hidden,), t[p + "embeddings.LayerNorm.weight"], t[p + "embeddings.LayerNorm.bias"], eps)
    for i in range(int(config["layers"])):
        q_ = p + "encoder.layer.%d." % i
        layer = torch.nn.TransformerEncoderLayer(hidden, H, dim_feedforward=t[q_ + "intermediate.dense.weight"].shape[0],
                                                 dropout=0.0, activation="gelu", layer_norm_eps=eps, batch_first=True)
        layer.eval()
        sa = layer.self_attn
        sa.in_proj_weight.copy_(torch.cat([t[q_ + "attention.self.%s.weight" % n] for n in ("query", "key", "value")]))
        sa.in_proj_bias.copy_(torch.cat([t[q_ + "attention.self.%s.bias" % n] for n in ("query", "key", "value")]))
        sa.out_proj.weight.copy_(t[q_ + "attention.output.dense.weight"]); sa.out_proj.bias.copy_(t[q_ + "attention.output.dense.bias"])
        layer.norm1.weight.copy_(t[q_ + "attention.output.LayerNorm.weight"]); layer.norm1.bias.copy_(t[q_ + "attention.output.LayerNorm.bias"])
        layer.linear1.weight.copy_(t[q_ + "intermediate.dense.weight"]); layer.linear1.bias.copy_(t[q_ + "intermediate.dense.bias"])
        layer.linear2.weight.copy_(t[q_ + "output.dense.weight"]); layer.linear2.bias.copy_(t[q_ + "output.dense.bias"])
        layer.norm2.weight.copy_(t[q_ + "output.LayerNorm.weight"]); layer.norm2.bias.copy_(t[q_ + "output.LayerNorm.bias"])
        x = layer(x, src_key_padding_mask=torch.from_numpy(mask == 0))
    m = torch.from_numpy(mask.astype(np.float32))[..., None]
    pooled = (x * m).sum(1) / m.sum(1).clamp(min=1e-9)
    outputs["embeds"] = torch.nn.functional.normalize(pooled, dim=-1).numpy()
)PY";

bool torchAvailable()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import torch")});
    return python.waitForFinished(120'000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

TEST_F(ModelFamiliesTest, BertAgreesWithTorchsOwnEncoderLayers)
{
    if (!torchAvailable())
        GTEST_SKIP() << "python3-torch is not installed";
    const Json configuration = {{"model_type", "bert"},          {"hidden_size", 64},      {"num_attention_heads", 4},
                                {"intermediate_size", 128},      {"num_hidden_layers", 2}, {"vocab_size", 40},
                                {"max_position_embeddings", 32}, {"type_vocab_size", 2},   {"layer_norm_eps", 1e-12}};
    BertModel shape(json::decode<BertConfiguration>(configuration));
    const ArrayMap checkpoint = randomCheckpoint(
        shape, [](const std::string& name) { return "bert." + name; }, 11);
    const Loaded loaded = load(QStringLiteral("bert-torch"), configuration, checkpoint);
    const Batch batch = paddedBatch(40, 0);
    const EmbeddingModelOutput output = loaded.plain->forward(batch.ids, std::nullopt, std::nullopt, batch.mask);
    ArrayMap inputs = checkpoint;
    inputs["input_ids"] = batch.ids;
    inputs["attention_mask"] = batch.mask.astype(DType::int32);
    const ArrayMap expected =
        test::runNumpy(script(bertInTorch, {{"heads", "4"}, {"eps", "1e-12"}, {"layers", "2"}}), inputs);
    for (std::int64_t b = 0; b < 3; ++b)
        EXPECT_GE(cosine(row(output.textEmbeds, b), row(expected.at("embeds"), b)), 0.9999) << "row " << b;
}

TEST(ModelFamilyTest, EncoderMasksOfAnotherRankAreRefusedWithTheirShape)
{
    BertModel bert(json::decode<BertConfiguration>(Json{{"model_type", "bert"},
                                                        {"hidden_size", 8},
                                                        {"num_attention_heads", 2},
                                                        {"intermediate_size", 8},
                                                        {"num_hidden_layers", 1},
                                                        {"vocab_size", 10},
                                                        {"max_position_embeddings", 8}}));
    DistilBertModel distil(json::decode<DistilBertConfiguration>(Json{{"model_type", "distilbert"},
                                                                      {"dim", 8},
                                                                      {"n_heads", 2},
                                                                      {"hidden_dim", 8},
                                                                      {"n_layers", 1},
                                                                      {"vocab_size", 10},
                                                                      {"max_position_embeddings", 8}}));
    nn::update(bert, randomCheckpoint(
                         bert, [](const std::string& n) { return n; }, 1));
    nn::update(distil, randomCheckpoint(
                           distil, [](const std::string& n) { return n; }, 2));
    const Array ids = Array::from<std::int32_t>({1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7}, {2, 7});
    struct Case {
        Shape mask;
        const char* message;
    };
    for (const Case& c : {Case{{2, 1, 1, 7}, "Wrong shape for attention_mask (shape [2, 1, 1, 7])"},
                          Case{{7}, "Wrong shape for attention_mask (shape [7])"}}) {
        for (const EmbeddingModel* model :
             {static_cast<const EmbeddingModel*>(&bert), static_cast<const EmbeddingModel*>(&distil)}) {
            try {
                model->forward(ids, std::nullopt, std::nullopt, Array::full(c.mask, 1.0f));
                ADD_FAILURE() << c.message;
            } catch (const EmbedderError& error) {
                EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.message));
            }
        }
    }
    // No mask counts every token; a rank-3 mask is accepted for attention.
    const auto unmasked = bert.forward(ids, std::nullopt, std::nullopt, std::nullopt).textEmbeds;
    const auto ones = bert.forward(ids, std::nullopt, std::nullopt, Array::full({2, 7}, 1.0f)).textEmbeds;
    EXPECT_TRUE(test::identical(unmasked, ones));
    EXPECT_TRUE(distil.forward(ids, std::nullopt, std::nullopt, std::nullopt).hiddenStates.has_value());
}

TEST(ModelFamilyTest, ConfigurationsDecodeWithTheirDefaults)
{
    const auto bert = json::decode<BertConfiguration>(Json{{"model_type", "bert"}});
    EXPECT_EQ(bert.hiddenSize, 768);
    EXPECT_EQ(bert.numAttentionHeads, 12);
    EXPECT_EQ(bert.numHiddenLayers, 12);
    EXPECT_EQ(bert.intermediateSize, 3072);
    EXPECT_EQ(bert.typeVocabSize, 2);
    EXPECT_EQ(bert.vocabSize, 30528);
    EXPECT_EQ(bert.maxPositionEmbeddings, 0);
    EXPECT_EQ(bert.maxTrainedPositions, 2048);
    EXPECT_FLOAT_EQ(bert.layerNormEps, 1e-12f);
    EXPECT_THROW(json::decode<BertConfiguration>(Json{{"hidden_size", 8}}), json::DecodingError);
    EXPECT_THROW(json::decode<BertConfiguration>(Json{{"model_type", "bert"}, {"hidden_size", "8"}}), json::DecodingError);
    EXPECT_THROW(json::decode<BertConfiguration>(Json{{"model_type", "bert"}, {"hidden_size", 8.5}}), json::DecodingError);

    // DistilBERT reads its own size keys only.
    const auto distil = json::decode<DistilBertConfiguration>(Json{{"model_type", "distilbert"}, {"hidden_size", 384}});
    EXPECT_EQ(distil.hiddenSize, 768);
    EXPECT_EQ(distil.numAttentionHeads, 12);
    EXPECT_EQ(distil.intermediateSize, 3072);
    EXPECT_EQ(distil.numHiddenLayers, 12);
    EXPECT_EQ(json::decode<DistilBertConfiguration>(Json{{"model_type", "distilbert"}, {"dim", 384}}).hiddenSize, 384);

    const Json qwen3 = {{"hidden_size", 64},        {"num_hidden_layers", 1}, {"intermediate_size", 64},
                        {"num_attention_heads", 2}, {"rms_norm_eps", 1e-6},   {"vocab_size", 10},
                        {"num_key_value_heads", 1}, {"head_dim", 32}};
    const auto q3 = json::decode<Qwen3Configuration>(qwen3);
    EXPECT_FLOAT_EQ(q3.ropeTheta, 1000000.0f);
    EXPECT_FALSE(q3.tieWordEmbeddings);
    EXPECT_EQ(q3.maxPositionEmbeddings, 32768);
    EXPECT_EQ(q3.toJson(), (Json{{"hidden_size", 64},
                                 {"num_hidden_layers", 1},
                                 {"intermediate_size", 64},
                                 {"num_attention_heads", 2},
                                 {"rms_norm_eps", 1e-6},
                                 {"vocab_size", 10},
                                 {"num_key_value_heads", 1},
                                 {"rope_theta", 1000000.0},
                                 {"head_dim", 32},
                                 {"tie_word_embeddings", false},
                                 {"max_position_embeddings", 32768}}));
    Json withoutHeadDim = qwen3;
    withoutHeadDim.erase("head_dim");
    EXPECT_THROW(json::decode<Qwen3Configuration>(withoutHeadDim), json::DecodingError);
    const auto q2 = json::decode<Qwen2Configuration>(withoutHeadDim);
    EXPECT_FALSE(q2.ropeTraditional);
    EXPECT_FLOAT_EQ(q2.ropeTheta, 1000000.0f);
}

TEST(ModelFamilyTest, RopeScalingFollowsALinearFactorAndRefusesOtherKinds)
{
    const auto scaling = [](const char* json) -> std::optional<RopeScaling> {
        const Json value = Json::parse(json);
        if (value.is_null())
            return std::nullopt;
        return json::decode<RopeScaling>(value);
    };
    // The type is read under "rope_type" (as newer configurations write it) or "type".
    const std::pair<const char*, float> scales[] = {
        {"null", 1.0f},
        {"{}", 1.0f},
        {R"({"type": "linear"})", 1.0f},
        {R"({"factor": 4})", 1.0f},
        {R"({"type": "default"})", 1.0f},
        {R"({"rope_type": "default", "factor": 4})", 1.0f},
        {R"({"type": "linear", "factor": 4})", 0.25f},
        {R"({"type": "linear", "factor": 4.0})", 0.25f},
        {R"({"type": "linear", "factor": [4]})", 0.25f},
        {R"({"rope_type": "linear", "factor": 2})", 0.5f},
        {R"({"rope_type": "linear", "type": "yarn", "factor": 2})", 0.5f},
    };
    for (const auto& [json, expected] : scales)
        EXPECT_FLOAT_EQ(ropeScale(scaling(json)), expected) << json;
    // Any other kind changes the rotations in ways the model does not follow: refused, never
    // run as if it were absent.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"type": "dynamic", "factor": 4})", "Unsupported RoPE scaling type \"dynamic\"."},
        {R"({"rope_type": "yarn", "factor": 4, "original_max_position_embeddings": 32768})",
         "Unsupported RoPE scaling type \"yarn\"."},
        {R"({"rope_type": "llama3", "factor": 8})", "Unsupported RoPE scaling type \"llama3\"."},
        {R"({"type": 3, "factor": 4})", "Unsupported RoPE scaling type 3."},
    };
    for (const auto& [json, message] : refused) {
        try {
            ropeScale(scaling(json));
            ADD_FAILURE() << json;
        } catch (const EmbedderError& error) {
            EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(message)) << json;
        }
    }
    for (const char* json : {R"({"type": "linear", "factor": "4"})", R"({"type": "linear", "factor": [2, 2]})"}) {
        try {
            ropeScale(scaling(json));
            ADD_FAILURE() << json;
        } catch (const EmbedderError& error) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("ropeScaling.factor must be a float"));
        }
    }
}

TEST(ModelFamilyTest, ShapesFollowTheConfiguration)
{
    const auto parameterShapes = [](EmbeddingModel& model) {
        std::map<std::string, Shape> shapes;
        for (const auto& [name, parameter] : model.parameters())
            shapes[name] = parameter->shape();
        return shapes;
    };
    Qwen2Model qwen2(json::decode<Qwen2Configuration>(Json{{"hidden_size", 100},
                                                           {"num_hidden_layers", 1},
                                                           {"intermediate_size", 8},
                                                           {"num_attention_heads", 3},
                                                           {"rms_norm_eps", 1e-6},
                                                           {"vocab_size", 10},
                                                           {"num_key_value_heads", 1}}));
    auto shapes = parameterShapes(qwen2);
    EXPECT_EQ(shapes.at("model.layers.0.self_attn.q_proj.weight"), (Shape{99, 100}));
    EXPECT_EQ(shapes.at("model.layers.0.self_attn.q_proj.bias"), (Shape{99}));
    EXPECT_EQ(shapes.at("model.layers.0.self_attn.k_proj.weight"), (Shape{33, 100}));
    EXPECT_EQ(shapes.at("model.layers.0.self_attn.o_proj.weight"), (Shape{100, 99}));
    EXPECT_FALSE(shapes.count("model.layers.0.self_attn.o_proj.bias"));
    EXPECT_FALSE(shapes.count("model.layers.0.self_attn.q_norm.weight"));
    EXPECT_EQ(qwen2.kvHeads(), (std::vector<qint64>{1}));

    Qwen3Model qwen3(json::decode<Qwen3Configuration>(Json{{"hidden_size", 64},
                                                           {"num_hidden_layers", 1},
                                                           {"intermediate_size", 8},
                                                           {"num_attention_heads", 4},
                                                           {"rms_norm_eps", 1e-6},
                                                           {"vocab_size", 10},
                                                           {"num_key_value_heads", 2},
                                                           {"head_dim", 32}}));
    shapes = parameterShapes(qwen3);
    EXPECT_EQ(shapes.at("model.layers.0.self_attn.q_proj.weight"), (Shape{128, 64}));
    EXPECT_EQ(shapes.at("model.layers.0.self_attn.k_proj.weight"), (Shape{64, 64}));
    EXPECT_EQ(shapes.at("model.layers.0.self_attn.q_norm.weight"), (Shape{32}));
    EXPECT_FALSE(shapes.count("model.layers.0.self_attn.q_proj.bias"));

    BertModel noTypes(json::decode<BertConfiguration>(Json{{"model_type", "bert"},
                                                           {"hidden_size", 8},
                                                           {"num_attention_heads", 2},
                                                           {"type_vocab_size", 0},
                                                           {"num_hidden_layers", 1},
                                                           {"vocab_size", 10}}));
    shapes = parameterShapes(noTypes);
    EXPECT_FALSE(shapes.count("embeddings.token_type_embeddings.weight"));
    EXPECT_EQ(shapes.at("embeddings.position_embeddings.weight"), (Shape{0, 8}));
    EXPECT_EQ(shapes.at("encoder.layer.0.intermediate.dense.weight"), (Shape{3072, 8}));

    // Sizes no model can have.
    EXPECT_THROW(BertModel(json::decode<BertConfiguration>(Json{{"model_type", "bert"}, {"num_attention_heads", 0}})),
                 EmbedderError);
    EXPECT_THROW(BertModel(json::decode<BertConfiguration>(Json{{"model_type", "bert"}, {"vocab_size", 0}})), EmbedderError);
    EXPECT_THROW(
        DistilBertModel(json::decode<DistilBertConfiguration>(Json{{"model_type", "distilbert"}, {"n_layers", -1}})),
        EmbedderError);
    Json qwen = {{"hidden_size", 64},    {"num_hidden_layers", 1}, {"intermediate_size", 8},   {"num_attention_heads", 4},
                 {"rms_norm_eps", 1e-6}, {"vocab_size", 0},        {"num_key_value_heads", 2}, {"head_dim", 32}};
    EXPECT_THROW(Qwen3Model(json::decode<Qwen3Configuration>(qwen)), EmbedderError);
    qwen["vocab_size"] = 10;
    qwen["num_attention_heads"] = 0;
    EXPECT_THROW(Qwen2Model(json::decode<Qwen2Configuration>(qwen)), EmbedderError);
    qwen["num_attention_heads"] = std::int64_t(1) << 40;
    qwen["head_dim"] = std::int64_t(1) << 40;
    EXPECT_THROW(Qwen3Model(json::decode<Qwen3Configuration>(qwen)), EmbedderError);
}

TEST(ModelFamilyTest, SanitizeMapsCheckpointNames)
{
    const Array a = Array::scalar(1.0f);
    const auto names = [](const ArrayMap& map) {
        std::set<std::string> result;
        for (const auto& [name, array] : map)
            result.insert(name);
        return result;
    };
    BertModel bert(json::decode<BertConfiguration>(
        Json{{"model_type", "bert"}, {"num_hidden_layers", 0}, {"hidden_size", 8}, {"num_attention_heads", 1}}));
    EXPECT_EQ(names(bert.sanitize({{"bert.embeddings.position_ids", a},
                                   {"embeddings.position_ids", a},
                                   {"bert.encoder.layer.0.output.dense.weight", a},
                                   {"robert.a", a},
                                   {"cls.predictions.bias", a}})),
              (std::set<std::string>{"encoder.layer.0.output.dense.weight", "roa", "cls.predictions.bias"}));
    DistilBertModel distil(json::decode<DistilBertConfiguration>(
        Json{{"model_type", "distilbert"}, {"n_layers", 0}, {"dim", 8}, {"n_heads", 1}}));
    EXPECT_EQ(names(distil.sanitize({{"distilbert.embeddings.word_embeddings.weight", a},
                                     {"distilbert.embeddings.position_ids", a},
                                     {"vocab_projector.weight", a},
                                     {"vocab_transform.bias", a},
                                     {"vocab_layer_norm.weight", a}})),
              (std::set<std::string>{"embeddings.word_embeddings.weight"}));
    const Json qwen = {{"hidden_size", 8},         {"num_hidden_layers", 0}, {"intermediate_size", 8},
                       {"num_attention_heads", 1}, {"rms_norm_eps", 1e-6},   {"vocab_size", 10},
                       {"num_key_value_heads", 1}, {"head_dim", 8}};
    Qwen2Model qwen2(json::decode<Qwen2Configuration>(qwen));
    EXPECT_EQ(names(qwen2.sanitize({{"lm_head.weight", a},
                                    {"model.layers.0.self_attn.rotary_emb.inv_freq", a},
                                    {"model.embed_tokens.weight", a},
                                    {"norm.weight", a}})),
              (std::set<std::string>{"model.embed_tokens.weight", "norm.weight"}));
    Qwen3Model qwen3(json::decode<Qwen3Configuration>(qwen));
    const ArrayMap twins{{"embed_tokens.weight", Array::scalar(1.0f)},
                         {"model.embed_tokens.weight", Array::scalar(2.0f)},
                         {"model.norm.weight", a},
                         {"lm_head.weight", a},
                         {"layers.0.self_attn.rotary_emb.inv_freq", a},
                         {"layers.0.mlp.up_proj.scales", a}};
    const ArrayMap cleaned = qwen3.sanitize(twins);
    EXPECT_EQ(names(cleaned), (std::set<std::string>{"model.embed_tokens.weight", "model.norm.weight",
                                                     "model.layers.0.mlp.up_proj.scales"}));
    EXPECT_EQ(cleaned.at("model.embed_tokens.weight").item(), 2.0f);
}

TEST(ModelFamilyTest, TheRegistryKnowsTheSixModelTypes)
{
    QTemporaryDir folder;
    const auto write = [&](const Json& json) {
        const QString path = folder.filePath(QStringLiteral("config.json"));
        test::writeJsonFile(path, json);
        return path;
    };
    const Json bertLike = {{"hidden_size", 8}, {"num_attention_heads", 2}, {"num_hidden_layers", 1}, {"vocab_size", 10}};
    for (const char* type : {"bert", "roberta", "xlm-roberta"}) {
        Json json = bertLike;
        json["model_type"] = type;
        EXPECT_TRUE(
            dynamic_cast<BertModel*>(ModelTypeRegistry::shared().makeModel(write(json), QString::fromUtf8(type)).get()))
            << type;
    }
    EXPECT_TRUE(dynamic_cast<DistilBertModel*>(
        ModelTypeRegistry::shared()
            .makeModel(write(Json{{"model_type", "distilbert"}, {"dim", 8}, {"n_heads", 2}, {"n_layers", 1}}),
                       QStringLiteral("distilbert"))
            .get()));
    const Json qwen = {{"hidden_size", 8},         {"num_hidden_layers", 1}, {"intermediate_size", 8},
                       {"num_attention_heads", 1}, {"rms_norm_eps", 1e-6},   {"vocab_size", 10},
                       {"num_key_value_heads", 1}, {"head_dim", 8}};
    EXPECT_TRUE(
        dynamic_cast<Qwen2Model*>(ModelTypeRegistry::shared().makeModel(write(qwen), QStringLiteral("qwen2")).get()));
    EXPECT_TRUE(
        dynamic_cast<Qwen3Model*>(ModelTypeRegistry::shared().makeModel(write(qwen), QStringLiteral("qwen3")).get()));
    EXPECT_THROW(ModelTypeRegistry::shared().makeModel(write(qwen), QStringLiteral("Qwen3")), EmbedderError);
}

} // namespace
} // namespace vx::embeddings
