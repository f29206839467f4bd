#pragma once

#include "signin/PelorinError.h"

namespace vx {

// The token text is no JSON web token.
class IDTokenDecodingError : public PelorinError {
public:
    enum class Code { cannotDecode };

    IDTokenDecodingError() : PelorinError(QStringLiteral("ID token could not be decoded")) {}
    Code code() const noexcept { return Code::cannotDecode; }
};

} // namespace vx
