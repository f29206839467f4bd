#pragma once

// Model folders as the model hub lays them out, written by the tests: "config.json", weights in
// safetensors files (quantised per layer on request, as the hub's quantised checkpoints store
// them: packed "weight", "scales", "biases"), and the two tokenizer files.

#include "embeddings/array/Array.h"
#include "embeddings/array/Safetensors.h"
#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

#include <set>
#include <string>
#include <vector>

namespace vx::embeddings::test {

void writeFile(const QString& path, const QByteArray& bytes);
void writeJsonFile(const QString& path, const Json& json);

// Replaces "<layer>.weight" of each named layer by its affine-quantised form.
ArrayMap quantizeLayers(const ArrayMap& weights, const std::set<std::string>& layers, int groupSize, int bits);

// The float32 weights a quantised checkpoint stands for ("<layer>.weight" dequantised; scales
// and biases removed): what an independent reference computes with.
ArrayMap dequantizeLayers(const ArrayMap& weights, int groupSize, int bits);

// Byte-level BPE over the 256 byte tokens (ids 0..255, by byte value) without merges, with
// "<|endoftext|>" (256) and "<|im_end|>" (257) as special tokens; the post-processor appends
// "<|endoftext|>", as the Qwen3 embedding models' tokenizer does.
Json byteLevelTokenizerData();
// Names "<|im_end|>" as the end-of-sequence token, as Qwen3's configuration does.
Json byteLevelTokenizerConfiguration(const char* eosToken = "<|im_end|>");

// WordPiece over the given words (ids 5...; 0 [PAD], 1 [UNK], 2 [CLS], 3 [SEP], 4 [MASK]),
// BERT's normalizer and pre-tokenizer, [CLS] ... [SEP] around every text.
Json wordPieceTokenizerData(const std::vector<std::string>& words);
Json wordPieceTokenizerConfiguration();

// Writes config.json, the weights as "model.safetensors" and the tokenizer files.
void writeModelFolder(const QString& folder, const Json& configuration, const ArrayMap& weights,
                      const Json& tokenizerConfiguration, const Json& tokenizerData);

} // namespace vx::embeddings::test
