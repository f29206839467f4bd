#pragma once

// The safetensors weight format: an 8-byte little-endian header length, a JSON header naming
// each tensor with its type, shape and byte range, then the data. Reading maps the file and
// checks everything the header claims before any array is made from it; a file that lies is
// refused with a SafetensorsError that names the file and the tensor.

#include "embeddings/array/Array.h"

#include <QString>

#include <map>
#include <string>

namespace vx::embeddings {

class SafetensorsError : public Error {
public:
    using Error::Error;
};

using ArrayMap = std::map<std::string, Array>;

// The tensors of a file by name. Arrays view the mapped file (it stays mapped while any of them
// lives); tensors that are not aligned to their element size, bool tensors and 64-bit integer
// tensors (narrowed to int32, refused when a value does not fit) are copied. Supported types:
// F32, F16, BF16, I32, U32, BOOL, I64. `metadata`, when given, receives "__metadata__".
ArrayMap loadSafetensors(const QString& path, std::map<std::string, std::string>* metadata = nullptr);

// Writes the arrays (any of the array types) and the metadata; the file is replaced atomically.
void saveSafetensors(const QString& path, const ArrayMap& arrays, const std::map<std::string, std::string>& metadata = {});

// The largest header accepted (the format's own reference limit).
inline constexpr std::uint64_t maximumSafetensorsHeader = 100'000'000;

} // namespace vx::embeddings
