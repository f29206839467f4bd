#pragma once

#include "core/runtime/Error.h"

#include <QByteArray>

#include <cstddef>
#include <functional>

namespace vx {

// The system's secure random source refused to give bytes.
class SecureRandomError : public Error {
public:
    SecureRandomError();
};

// Fills the buffer with random bytes; false when it could not.
using RandomSource = std::function<bool(unsigned char* buffer, std::size_t count)>;

// `count` bytes from the secure random source (OpenSSL's RAND_bytes unless another source is
// given). Throws SecureRandomError when the source fails: there is no weaker fallback.
QByteArray secureRandomBytes(qsizetype count, const RandomSource& source = {});

} // namespace vx
