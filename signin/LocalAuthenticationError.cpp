#include "signin/LocalAuthenticationError.h"

namespace vx {
namespace {

QString describeCode(int code)
{
    switch (code) {
    case LocalAuthenticationError::authenticationFailed: return QStringLiteral("Authentication failed.");
    case LocalAuthenticationError::userCancel: return QStringLiteral("Authentication was cancelled by the user.");
    case LocalAuthenticationError::biometryNotAvailable: return QStringLiteral("Biometry is not available on this device.");
    }
    return QStringLiteral("Local authentication error %1.").arg(code);
}

} // namespace

LocalAuthenticationError::LocalAuthenticationError(int code)
    : Error(describeCode(code))
    , code_(code)
{
}

} // namespace vx
