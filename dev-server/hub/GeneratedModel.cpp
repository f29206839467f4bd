#include "dev-server/hub/GeneratedModel.h"

#include "core/json/JsonCoding.h"
#include "embeddings/array/Quantization.h"
#include "embeddings/array/Safetensors.h"
#include "embeddings/loading/ModelLoading.h"
#include "embeddings/models/EmbeddingModel.h"
#include "embeddings/tokenizer/Tokenizer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <random>

namespace vx::devserver {

namespace {

using embeddings::Array;
using embeddings::ArrayMap;
using embeddings::DType;

// Narrow and shallow, in the real model's shape otherwise.
constexpr std::int64_t hidden = 256;
constexpr std::int64_t layers = 2;
constexpr std::int64_t heads = 8;
constexpr std::int64_t keyValueHeads = 4;
constexpr std::int64_t headSize = 64;
constexpr std::int64_t intermediate = 512;
constexpr std::int64_t vocabulary = 151669;
constexpr int groupSize = 64;
constexpr int bits = 4;
// How far the mean of the text's tokens stands above the last token's own embedding.
constexpr float meanGain = 8.0f;

QByteArray resource(const QString& name)
{
    QFile file(QStringLiteral(":/dev-server/hub/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the development server was built without its model hub's files");
    return file.readAll();
}

QByteArray gunzipped(const QByteArray& packed)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        qFatal("zlib");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray out;
    char buffer[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        qFatal("the model hub's tokenizer file is damaged");
    return out;
}

class Weights {
public:
    explicit Weights(std::uint32_t seed) : random_(seed) {}

    Array gaussian(std::int64_t rows, std::int64_t columns, float deviation)
    {
        std::normal_distribution<float> normal(0.0f, deviation);
        std::vector<float> values(std::size_t(rows * columns));
        for (float& value : values)
            value = normal(random_);
        return Array::from(values, {rows, columns});
    }

    // One nonzero per row: row r takes `gain` at column `column(r)`.
    static Array selection(std::int64_t rows, std::int64_t columns, float gain,
                           const std::function<std::int64_t(std::int64_t)>& column)
    {
        std::vector<float> values(std::size_t(rows * columns), 0.0f);
        for (std::int64_t row = 0; row < rows; ++row)
            values[std::size_t(row * columns + column(row))] = gain;
        return Array::from(values, {rows, columns});
    }

    void quantized(const std::string& layer, const Array& matrix)
    {
        const embeddings::QuantizedMatrix packed = embeddings::quantize(matrix, groupSize, bits);
        map[layer + ".weight"] = packed.weight;
        map[layer + ".scales"] = packed.scales.astype(DType::bfloat16);
        map[layer + ".biases"] = packed.biases.astype(DType::bfloat16);
    }

    void norm(const std::string& name, std::int64_t size) { map[name] = Array::full({size}, 1.0f).astype(DType::bfloat16); }

    ArrayMap map;

private:
    std::mt19937 random_;
};

// The token table straight in its packed form (random codes, one scale and bias for all):
// quantising 39 million floats would cost the server seconds at every start.
void packedTable(ArrayMap& map, const std::string& layer, std::int64_t rows, std::int64_t columns, float deviation)
{
    std::mt19937_64 random(7);
    const std::int64_t words = columns * bits / 32;
    std::vector<std::uint32_t> codes(std::size_t(rows * words));
    for (std::size_t i = 0; i < codes.size(); i += 2) {
        const std::uint64_t value = random();
        codes[i] = std::uint32_t(value);
        if (i + 1 < codes.size())
            codes[i + 1] = std::uint32_t(value >> 32);
    }
    // Codes 0..15 spread evenly over [-2 deviation, 2 deviation].
    const float scale = 4.0f * deviation / 15.0f;
    const std::int64_t groups = columns / groupSize;
    map[layer + ".weight"] = Array::from(codes, {rows, words});
    map[layer + ".scales"] = Array::full({rows, groups}, scale).astype(DType::bfloat16);
    map[layer + ".biases"] = Array::full({rows, groups}, -2.0f * deviation).astype(DType::bfloat16);
}

ArrayMap modelWeights()
{
    Weights w(20250601);
    packedTable(w.map, "model.embed_tokens", vocabulary, hidden, 0.02f);
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        const std::string p = "model.layers." + std::to_string(layer) + ".";
        const bool mixes = layer == 0;
        w.norm(p + "input_layernorm.weight", hidden);
        w.norm(p + "post_attention_layernorm.weight", hidden);
        w.norm(p + "self_attn.q_norm.weight", headSize);
        w.norm(p + "self_attn.k_norm.weight", headSize);
        // Zero queries: every position attends evenly to all before it.
        w.quantized(p + "self_attn.q_proj", Array::zeros({heads * headSize, hidden}));
        w.quantized(p + "self_attn.k_proj", w.gaussian(keyValueHeads * headSize, hidden, 0.02f));
        // Values: the normalised hidden state as it is; the output takes each key/value head once
        // (query heads 2k and 2k + 1 share head k) and scales the mean up.
        w.quantized(p + "self_attn.v_proj", Weights::selection(keyValueHeads * headSize, hidden, mixes ? 1.0f : 0.0f,
                                                               [](std::int64_t row) { return row; }));
        w.quantized(p + "self_attn.o_proj",
                    Weights::selection(hidden, heads * headSize, mixes ? meanGain : 0.0f, [](std::int64_t row) {
                        const std::int64_t head = row / headSize * (heads / keyValueHeads);
                        return head * headSize + row % headSize;
                    }));
        w.quantized(p + "mlp.gate_proj", w.gaussian(intermediate, hidden, 0.02f));
        w.quantized(p + "mlp.up_proj", w.gaussian(intermediate, hidden, 0.02f));
        w.quantized(p + "mlp.down_proj", Array::zeros({hidden, intermediate}));
    }
    w.norm("model.norm.weight", hidden);
    return std::move(w.map);
}

Json configuration()
{
    Json c = Json::object();
    c["architectures"] = Json::array({"Qwen3ForCausalLM"});
    c["attention_bias"] = false;
    c["attention_dropout"] = 0.0;
    c["bos_token_id"] = 151643;
    c["eos_token_id"] = 151643;
    c["head_dim"] = headSize;
    c["hidden_act"] = "silu";
    c["hidden_size"] = hidden;
    c["initializer_range"] = 0.02;
    c["intermediate_size"] = intermediate;
    c["max_position_embeddings"] = 32768;
    c["max_window_layers"] = layers;
    c["model_type"] = "qwen3";
    c["num_attention_heads"] = heads;
    c["num_hidden_layers"] = layers;
    c["num_key_value_heads"] = keyValueHeads;
    c["quantization"] = {{"group_size", groupSize}, {"bits", bits}};
    c["quantization_config"] = {{"group_size", groupSize}, {"bits", bits}};
    c["rms_norm_eps"] = 1e-06;
    c["rope_scaling"] = nullptr;
    c["rope_theta"] = 1000000;
    c["sliding_window"] = nullptr;
    c["tie_word_embeddings"] = true;
    c["torch_dtype"] = "bfloat16";
    c["transformers_version"] = "4.51.3";
    c["use_cache"] = true;
    c["use_sliding_window"] = false;
    c["vocab_size"] = vocabulary;
    return c;
}

// The Qwen3 tokenizer with the embedding model's post-processor, which ends every text with
// the end-of-text token.
Json tokenizerData()
{
    Json data = json::parse(gunzipped(resource(QStringLiteral("tokenizer.json.gz"))));
    data["post_processor"] = json::parse(QByteArrayLiteral(R"({
        "type": "TemplateProcessing",
        "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "<|endoftext|>", "type_id": 0}}],
        "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 1}},
                 {"SpecialToken": {"id": "<|endoftext|>", "type_id": 1}}],
        "special_tokens": {"<|endoftext|>": {"id": "<|endoftext|>", "ids": [151643], "tokens": ["<|endoftext|>"]}}
    })"));
    return data;
}

QByteArray dumped(const Json& value)
{
    return QByteArray::fromStdString(value.dump(2)) + '\n';
}

} // namespace

const GeneratedModel& GeneratedModel::shared()
{
    static const GeneratedModel* model = new GeneratedModel();
    return *model;
}

const GeneratedModel::File* GeneratedModel::file(const QString& name) const
{
    for (const File& file : files_)
        if (file.name == name)
            return &file;
    return nullptr;
}

GeneratedModel::GeneratedModel()
{
    const Json tokenizer = tokenizerData();
    const QByteArray tokenizerConfiguration = resource(QStringLiteral("tokenizer_config.json"));
    const Json tokenizerSettings = json::parse(tokenizerConfiguration);
    const ArrayMap weights = modelWeights();

    QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("the development server cannot write its model");
    const QString weightsPath = folder.filePath(QStringLiteral("model.safetensors"));
    embeddings::saveSafetensors(weightsPath, weights, {{"format", "mlx"}});
    QFile weightsFile(weightsPath);
    if (!weightsFile.open(QIODevice::ReadOnly))
        qFatal("the development server cannot read its model");
    const QByteArray weightBytes = weightsFile.readAll();

    Json index = Json::object();
    index["metadata"] = {{"total_size", qint64(weightBytes.size())}};
    Json map = Json::object();
    for (const auto& [name, array] : weights)
        map[name] = "model.safetensors";
    index["weight_map"] = map;

    const Json& vocabularyFile = tokenizer["model"]["vocab"];
    QByteArray merges = "#version: 0.2\n";
    for (const Json& merge : tokenizer["model"]["merges"]) {
        merges += merge.is_array()
                      ? QByteArray::fromStdString(merge[0].get<std::string>() + " " + merge[1].get<std::string>())
                      : QByteArray::fromStdString(merge.get<std::string>());
        merges += '\n';
    }
    Json addedTokens = Json::object();
    for (const Json& token : tokenizer["added_tokens"])
        addedTokens[token["content"].get<std::string>()] = token["id"];
    Json specialTokens = Json::object();
    specialTokens["additional_special_tokens"] = tokenizerSettings.value("additional_special_tokens", Json::array());
    specialTokens["eos_token"] = {
        {"content", "<|im_end|>"}, {"lstrip", false}, {"normalized", false}, {"rstrip", false}, {"single_word", false}};
    specialTokens["pad_token"] = {
        {"content", "<|endoftext|>"}, {"lstrip", false}, {"normalized", false}, {"rstrip", false}, {"single_word", false}};

    files_ = {
        {QStringLiteral(".gitattributes"),
         "*.safetensors filter=lfs diff=lfs merge=lfs -text\ntokenizer.json filter=lfs diff=lfs merge=lfs -text\n", false},
        {QStringLiteral("README.md"),
         "---\nlibrary_name: mlx\nbase_model: Qwen/Qwen3-Embedding-0.6B\ntags:\n- mlx\npipeline_tag: "
         "feature-extraction\n---\n\n"
         "A stand-in generated by the Vextaro development server: the layout of the real repository, narrow random "
         "weights.\n",
         false},
        {QStringLiteral("added_tokens.json"), dumped(addedTokens), false},
        {QStringLiteral("config.json"), dumped(configuration()), false},
        {QStringLiteral("merges.txt"), merges, false},
        {QStringLiteral("model.safetensors"), weightBytes, true},
        {QStringLiteral("model.safetensors.index.json"), dumped(index), false},
        {QStringLiteral("special_tokens_map.json"), dumped(specialTokens), false},
        {QStringLiteral("tokenizer.json"), QByteArray::fromStdString(tokenizer.dump()), true},
        {QStringLiteral("tokenizer_config.json"), tokenizerConfiguration, false},
        {QStringLiteral("vocab.json"), QByteArray::fromStdString(vocabularyFile.dump()), false},
    };
    QCryptographicHash commit(QCryptographicHash::Sha1);
    for (const File& file : files_) {
        commit.addData(file.name.toUtf8());
        commit.addData(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha1));
    }
    commit_ = QString::fromLatin1(commit.result().toHex());

    // The server's own copy of the model, loaded the way the application loads it.
    try {
        QFile configurationFile(folder.filePath(QStringLiteral("config.json")));
        if (configurationFile.open(QIODevice::WriteOnly))
            configurationFile.write(file(QStringLiteral("config.json"))->bytes);
        configurationFile.close();
        model_ = embeddings::loadEmbeddingModel(folder.path());
        tokenizer_ = std::make_shared<Tokenizer>(tokenizerSettings, tokenizer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vextaro-dev-server: the model for document searches cannot be loaded: %s\n", error.what());
        model_.reset();
        tokenizer_.reset();
    }
}

} // namespace vx::devserver
