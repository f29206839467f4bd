#include "platform/webauth/WebAuthSessionError.h"

namespace vx {
namespace {

QString textOf(WebAuthSessionError::Kind kind)
{
    switch (kind) {
    case WebAuthSessionError::Kind::canceledLogin:
        return QStringLiteral("The sign-in was cancelled.");
    case WebAuthSessionError::Kind::cannotOpenBrowser:
        return QStringLiteral("The web browser could not be opened.");
    case WebAuthSessionError::Kind::unsupportedRedirect:
        return QStringLiteral("The browser cannot return to this application at the configured redirect address.");
    case WebAuthSessionError::Kind::cannotReceiveRedirect:
        return QStringLiteral("This application could not get ready to receive the browser's answer.");
    case WebAuthSessionError::Kind::timedOut:
        return QStringLiteral("The browser did not return to this application in time.");
    }
    return {};
}

} // namespace

WebAuthSessionError::WebAuthSessionError(Kind kind, QString detail)
    : Error(detail.isEmpty() ? textOf(kind) : textOf(kind) + QLatin1Char(' ') + detail)
    , kind_(kind)
{
}

} // namespace vx
