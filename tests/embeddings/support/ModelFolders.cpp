#include "ModelFolders.h"

#include "embeddings/array/Quantization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vx::embeddings::test {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void writeJsonFile(const QString& path, const Json& json)
{
    writeFile(path, QByteArray::fromStdString(json.dump(1)));
}

ArrayMap quantizeLayers(const ArrayMap& weights, const std::set<std::string>& layers, int groupSize, int bits)
{
    ArrayMap result = weights;
    for (const std::string& layer : layers) {
        const std::string name = layer + ".weight";
        const QuantizedMatrix packed = quantize(weights.at(name), groupSize, bits);
        result[name] = packed.weight;
        result[layer + ".scales"] = packed.scales;
        result[layer + ".biases"] = packed.biases;
    }
    return result;
}

ArrayMap dequantizeLayers(const ArrayMap& weights, int groupSize, int bits)
{
    ArrayMap result;
    for (const auto& [name, array] : weights) {
        const auto suffix = [&](const std::string& end) {
            return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        if (suffix(".scales") || suffix(".biases"))
            continue;
        const std::string layer = name.substr(0, name.rfind('.'));
        if (suffix(".weight") && weights.count(layer + ".scales"))
            result[name] = dequantize(array, weights.at(layer + ".scales"), weights.at(layer + ".biases"), groupSize, bits);
        else
            result[name] = array;
    }
    return result;
}

namespace {

// GPT-2's printable stand-ins for bytes: printable Latin-1 stays, the rest moves past 255.
std::string byteToken(int byte)
{
    const bool printable = (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || (byte >= 174 && byte <= 255);
    int codePoint = byte;
    if (!printable) {
        int shifted = 0;
        for (int b = 0; b < byte; ++b) {
            const bool p = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
            if (!p)
                ++shifted;
        }
        codePoint = 256 + shifted;
    }
    return QString(QChar(char16_t(codePoint))).toStdString();
}

Json specialToken(int id, const char* content)
{
    return {{"id", id},        {"content", content},  {"single_word", false}, {"lstrip", false},
            {"rstrip", false}, {"normalized", false}, {"special", true}};
}

} // namespace

Json byteLevelTokenizerData()
{
    Json vocabulary = Json::object();
    for (int byte = 0; byte < 256; ++byte)
        vocabulary[byteToken(byte)] = byte;
    Json data;
    data["version"] = "1.0";
    data["truncation"] = nullptr;
    data["padding"] = nullptr;
    data["added_tokens"] = Json::array({specialToken(256, "<|endoftext|>"), specialToken(257, "<|im_end|>")});
    data["normalizer"] = {{"type", "NFC"}};
    data["pre_tokenizer"] = {
        {"type", "ByteLevel"}, {"add_prefix_space", false}, {"trim_offsets", false}, {"use_regex", true}};
    data["post_processor"] = Json::parse(R"({
        "type": "TemplateProcessing",
        "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "<|endoftext|>", "type_id": 0}}],
        "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 1}},
                 {"SpecialToken": {"id": "<|endoftext|>", "type_id": 1}}],
        "special_tokens": {"<|endoftext|>": {"id": "<|endoftext|>", "ids": [256], "tokens": ["<|endoftext|>"]}}
    })");
    data["decoder"] = {{"type", "ByteLevel"}};
    data["model"] = {{"type", "BPE"},
                     {"dropout", nullptr},
                     {"unk_token", nullptr},
                     {"continuing_subword_prefix", ""},
                     {"end_of_word_suffix", ""},
                     {"fuse_unk", false},
                     {"byte_fallback", false},
                     {"vocab", vocabulary},
                     {"merges", Json::array()}};
    return data;
}

Json byteLevelTokenizerConfiguration(const char* eosToken)
{
    return {{"add_prefix_space", false},
            {"eos_token", eosToken},
            {"pad_token", "<|endoftext|>"},
            {"tokenizer_class", "Qwen2Tokenizer"}};
}

Json wordPieceTokenizerData(const std::vector<std::string>& words)
{
    Json vocabulary = Json::object();
    const char* specials[] = {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"};
    Json added = Json::array();
    for (int i = 0; i < 5; ++i) {
        vocabulary[specials[i]] = i;
        added.push_back(specialToken(i, specials[i]));
    }
    int next = 5;
    for (const std::string& word : words)
        vocabulary[word] = next++;
    Json data;
    data["version"] = "1.0";
    data["truncation"] = nullptr;
    data["padding"] = nullptr;
    data["added_tokens"] = added;
    data["normalizer"] = {{"type", "BertNormalizer"},
                          {"clean_text", true},
                          {"handle_chinese_chars", true},
                          {"strip_accents", nullptr},
                          {"lowercase", true}};
    data["pre_tokenizer"] = {{"type", "BertPreTokenizer"}};
    data["post_processor"] = Json::parse(R"({
        "type": "TemplateProcessing",
        "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                   {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
        "pair": [],
        "special_tokens": {"[CLS]": {"id": "[CLS]", "ids": [2], "tokens": ["[CLS]"]},
                           "[SEP]": {"id": "[SEP]", "ids": [3], "tokens": ["[SEP]"]}}
    })");
    data["decoder"] = {{"type", "WordPiece"}, {"prefix", "##"}, {"cleanup", true}};
    data["model"] = {{"type", "WordPiece"},
                     {"unk_token", "[UNK]"},
                     {"continuing_subword_prefix", "##"},
                     {"max_input_chars_per_word", 100},
                     {"vocab", vocabulary}};
    return data;
}

Json wordPieceTokenizerConfiguration()
{
    return Json::parse(R"({"do_lower_case": true, "unk_token": "[UNK]", "sep_token": "[SEP]", "pad_token": "[PAD]",
                           "cls_token": "[CLS]", "mask_token": "[MASK]", "tokenizer_class": "BertTokenizer"})");
}

void writeModelFolder(const QString& folder, const Json& configuration, const ArrayMap& weights,
                      const Json& tokenizerConfiguration, const Json& tokenizerData)
{
    QDir().mkpath(folder);
    writeJsonFile(folder + QStringLiteral("/config.json"), configuration);
    saveSafetensors(folder + QStringLiteral("/model.safetensors"), weights);
    writeJsonFile(folder + QStringLiteral("/tokenizer_config.json"), tokenizerConfiguration);
    writeJsonFile(folder + QStringLiteral("/tokenizer.json"), tokenizerData);
}

} // namespace vx::embeddings::test
