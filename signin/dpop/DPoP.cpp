#include "signin/dpop/DPoP.h"

#include "signin/errors/AuthenticationError.h"
#include "signin/web/SignInQueue.h"

#include <QRegularExpression>

namespace vx {
namespace {

// A quoted value runs to the next double quote (no backslash); a bare one is visible ASCII
// up to the first comma, space, quote or backslash.
const QString valuePattern = QStringLiteral(
    R"re(\s*=\s*"?(?<value>(?<=")([\x20-\x21\x23-\x5B\x5D-\x7E]+)|([\x21\x23-\x2B\x2D-\x5B\x5D-\x7E]+))"?)re");

std::optional<QString> parameter(const QString& header, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(header);
    if (!match.hasMatch() || match.capturedStart(QStringLiteral("value")) < 0)
        return std::nullopt;
    return match.captured(QStringLiteral("value"));
}

} // namespace

std::optional<DPoPChallenge> dpopChallengeError(const http::Response& response)
{
    const auto header = response.headerFields.value("WWW-Authenticate");
    if (!header)
        return std::nullopt;
    const QString value = QString::fromUtf8(*header);
    if (!value.contains(QStringLiteral("DPoP "), Qt::CaseInsensitive))
        return std::nullopt;

    static const QRegularExpression errorPattern(QStringLiteral("error") + valuePattern);
    static const QRegularExpression descriptionPattern(QStringLiteral("error_description") + valuePattern);
    auto error = parameter(value, errorPattern);
    if (!error)
        return std::nullopt;
    return DPoPChallenge{*error, parameter(value, descriptionPattern)};
}

namespace {

// Touched only on the package's serial queue.
std::optional<QString>& storedNonce()
{
    static std::optional<QString> nonce;
    return nonce;
}

} // namespace

void DPoP::captureNonce(const http::Response* response)
{
    if (!response)
        return;
    const auto header = response->headerFields.value("DPoP-Nonce");
    if (!header)
        return;
    const QString value = QString::fromUtf8(*header);
    signInQueue().runBlocking([&] { storedNonce() = value; });
}

std::optional<QString> DPoP::nonce()
{
    std::optional<QString> value;
    signInQueue().runBlocking([&] { value = storedNonce(); });
    return value;
}

bool DPoP::shouldRetryWithNonce(const SignInApiError& error, int retryCount)
{
    return retryCount < 1 && error.code() == QLatin1String("use_dpop_nonce");
}

} // namespace vx
