#pragma once

#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vx::test {

// The fixture folder of the tokenizer tests.
QString tokenizerFixturePath(const QString& name);

// The bytes of a file, decompressed when its name ends in ".gz".
QByteArray readFixtureFile(const QString& path);

// The real Qwen3 tokenizer documents (tokenizer.json is kept gzip-compressed).
const Json& qwen3TokenizerData();
const Json& qwen3TokenizerConfiguration();
// One tokenizer built from them for the whole test binary.
const Tokenizer& qwen3Tokenizer();

} // namespace vx::test
