#pragma once

#include "signin/JWTValidator.h"

#include <QString>

namespace vx {

// The audience check accepts every token: "aud" is compared with nothing, and the client id
// only with "azp" (IDTokenAzpValidator) when the token names several audiences.
class IDTokenAudValidator final : public JWTValidator {
public:
    explicit IDTokenAudValidator(QString expectedAud) : expectedAud_(std::move(expectedAud)) {}

    const QString& expectedAud() const { return expectedAud_; }
    std::exception_ptr validate(const JWT&) const override { return nullptr; }

private:
    QString expectedAud_;
};

} // namespace vx
