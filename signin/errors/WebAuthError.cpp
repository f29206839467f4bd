#include "signin/errors/WebAuthError.h"

#include "signin/errors/SignInError.h"

#include <QStringList>

namespace vx {

WebAuthError::WebAuthError(Code code, std::exception_ptr cause) : WebAuthError(code, {}, {}, std::move(cause)) {}

WebAuthError::WebAuthError(Code code, QString text, Values values, std::exception_ptr cause)
    : SignInError(messageFor(code, text, values), std::move(cause))
    , code_(code)
    , text_(std::move(text))
    , values_(std::move(values))
{
}

WebAuthError WebAuthError::webViewFailure(QString message, std::exception_ptr cause)
{
    return WebAuthError(Code::webViewFailure, std::move(message), {}, std::move(cause));
}

WebAuthError WebAuthError::invalidInvitationURL(QString invitationURL, std::exception_ptr cause)
{
    return WebAuthError(Code::invalidInvitationURL, std::move(invitationURL), {}, std::move(cause));
}

WebAuthError WebAuthError::noAuthorizationCode(Values values, std::exception_ptr cause)
{
    return WebAuthError(Code::noAuthorizationCode, {}, std::move(values), std::move(cause));
}

WebAuthError WebAuthError::unknown(QString message, std::exception_ptr cause)
{
    return WebAuthError(Code::unknown, std::move(message), {}, std::move(cause));
}

QString WebAuthError::describeValues(const Values& values)
{
    if (values.isEmpty())
        return QStringLiteral("[:]");
    QStringList entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        entries << QStringLiteral("\"%1\": \"%2\"").arg(it.key(), it.value());
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString WebAuthError::messageFor(Code code, const QString& text, const Values& values)
{
    switch (code) {
    case Code::webViewFailure:
    case Code::unknown:
        return text;
    case Code::invalidInvitationURL:
        return QStringLiteral("The invitation URL (") + text
               + QStringLiteral(") is missing the 'invitation' and/or the 'organization' query parameters.");
    case Code::noAuthorizationCode:
        return QStringLiteral("The callback URL is missing the authorization code in its query parameters (")
               + describeValues(values) + QStringLiteral(").");
    case Code::noBundleIdentifier:
        return QStringLiteral("Unable to retrieve the bundle identifier from Bundle.main.bundleIdentifier, or it could "
                              "not be used to build a valid URL.");
    case Code::transactionActiveAlready:
        return QStringLiteral("Failed to start this transaction, as there is an active transaction at the moment.");
    case Code::userCancelled:
        return QStringLiteral("The user cancelled the Web Auth operation.");
    case Code::pkceNotAllowed:
        return QStringLiteral("Unable to perform authentication with PKCE. Enable PKCE support in the settings page of "
                              "the Pelorin application, by setting the 'Application Type' to 'Native'.");
    case Code::idTokenValidationFailed:
        return QStringLiteral("The ID token validation performed after authentication failed.");
    case Code::other:
        return QStringLiteral("An unexpected error occurred.");
    }
    return {};
}

bool WebAuthError::sameCode(const WebAuthError& other) const
{
    return code_ == other.code_ && text_ == other.text_ && values_ == other.values_;
}

bool WebAuthError::matches(const std::exception& error) const
{
    const auto* other = dynamic_cast<const WebAuthError*>(&error);
    return other && sameCode(*other);
}

bool WebAuthError::matches(const std::exception_ptr& error) const
{
    return failureIs<std::exception>(error, [this](const std::exception& caught) { return matches(caught); });
}

bool operator==(const WebAuthError& a, const WebAuthError& b)
{
    return a.sameCode(b) && a.debugDescription() == b.debugDescription();
}

} // namespace vx
