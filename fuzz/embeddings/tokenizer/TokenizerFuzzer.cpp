// A tokenizer file and a text, both arbitrary: a file is either refused with a TokenizerError or
// builds a tokenizer, and encoding any text either gives ids or fails with a TokenizerError.
// Input: the tokenizer.json text, a NUL byte, then the text to encode. Seeds in seeds/.
//   build-fuzz/fuzz/embeddings/tokenizer/embeddings_tokenizer_fuzzer fuzz/embeddings/tokenizer/seeds
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/JsonCoding.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = input.find('\0');
    const std::string_view file = input.substr(0, separator);
    const std::string_view text = separator == std::string_view::npos ? std::string_view() : input.substr(separator + 1);
    Json document;
    try {
        document = json::parse(file, 64);
    } catch (const Error&) {
        return 0;
    }
    try {
        const Tokenizer tokenizer(Json::object(), document);
        tokenizer.encode(text);
        tokenizer.encode(text, false);
    } catch (const TokenizerError&) {
    }
    return 0;
}
