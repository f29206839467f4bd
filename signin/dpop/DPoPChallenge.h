#pragma once

#include "signin/HttpResponse.h"

#include <QString>

#include <optional>

namespace vx {

// An error named by a DPoP challenge in a "WWW-Authenticate" response header.
struct DPoPChallenge {
    QString error;
    std::optional<QString> description;
};

// The challenge of a response whose "WWW-Authenticate" value contains "DPoP " (any case):
// the first error= parameter (quoted or bare) and the first error_description=. Nothing
// when there is no such header, no DPoP scheme, or no error parameter. Never fails.
std::optional<DPoPChallenge> dpopChallengeError(const HttpResponse& response);

} // namespace vx
