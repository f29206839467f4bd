#include "context/CaptureWindowError.h"

namespace vx {

CaptureWindowError::CaptureWindowError(Kind kind, QString description, QString detail)
    : Error(std::move(description)), kind_(kind), detail_(std::move(detail))
{
}

CaptureWindowError CaptureWindowError::blacklisted(const QString& bundleId)
{
    return CaptureWindowError(Kind::blacklisted, QStringLiteral("Window is from a blacklisted app (") + bundleId + u')',
                              bundleId);
}

CaptureWindowError CaptureWindowError::captureFailed(const QString& wrappedDescription)
{
    return CaptureWindowError(Kind::captureFailed, QStringLiteral("Failed to capture window: ") + wrappedDescription,
                              wrappedDescription);
}

CaptureWindowError CaptureWindowError::notFound()
{
    return CaptureWindowError(Kind::notFound, QStringLiteral("Window not found"), QString());
}

} // namespace vx
