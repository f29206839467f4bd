#include "context/CaptureAppWindowsError.h"

namespace vx {

CaptureAppWindowsError::CaptureAppWindowsError(Kind kind, QString description)
    : Error(std::move(description)), kind_(kind)
{
}

CaptureAppWindowsError CaptureAppWindowsError::captureFailed(const QString& wrappedDescription)
{
    return CaptureAppWindowsError(Kind::captureFailed, QStringLiteral("Failed to capture app windows: ") + wrappedDescription);
}

CaptureAppWindowsError CaptureAppWindowsError::blacklisted()
{
    return CaptureAppWindowsError(Kind::blacklisted, QStringLiteral("App is blacklisted"));
}

CaptureAppWindowsError CaptureAppWindowsError::notFound()
{
    return CaptureAppWindowsError(Kind::notFound, QStringLiteral("App not found or has no windows"));
}

} // namespace vx
