#pragma once

#include "core/json/Json.h"
#include "platform/http/HttpTypes.h"
#include "signin/requests/Exchange.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vx {

class SignInApiError;

// An error named by a DPoP challenge in a "WWW-Authenticate" response header.
struct DPoPChallenge {
    QString error;
    std::optional<QString> description;
};

// The challenge of a response whose "WWW-Authenticate" value contains "DPoP " (any case):
// the first error= parameter (quoted or bare) and the first error_description=. Nothing
// when there is no such header, no DPoP scheme, or no error parameter. Never fails.
std::optional<DPoPChallenge> dpopChallengeError(const http::Response& response);


// Proof-of-possession (DPoP) support that a sign-in client and its requests may carry. The
// application sets none, so no request gets a proof; the nonce capture and the single retry
// on "use_dpop_nonce" run for every request all the same.
class DPoP {
public:
    virtual ~DPoP() = default;

    // Whether the request to `url` with these body parameters needs a proof. May throw.
    virtual bool needsProof(const QUrl& url, const Json& parameters) const = 0;
    // The proof for a finished request (its URL, method and "Authorization" header); the
    // caller sets it as the "DPoP" header. May throw.
    virtual QString attachProof(const PreparedRequest& request) const = 0;
    // The RFC 7638 thumbprint of the public key (the authorize URL's "dpop_jkt"), making the
    // key if there is none. May throw.
    virtual QString jwkThumbprint() const = 0;

    // Remembers the response's "DPoP-Nonce" value, when it has one, as the process-wide
    // nonce (written on the package's serial queue). Runs for every response.
    static void captureNonce(const http::Response* response);
    // The nonce captured last, if any.
    static std::optional<QString> nonce();
    // True exactly for the first attempt (retry count 0) and the code "use_dpop_nonce".
    static bool shouldRetryWithNonce(const SignInApiError& error, int retryCount);
};

} // namespace vx
