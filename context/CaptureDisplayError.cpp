#include "context/CaptureDisplayError.h"

namespace vx {

CaptureDisplayError::CaptureDisplayError(Kind kind, QString description, QString wrapped)
    : Error(std::move(description)), kind_(kind), wrapped_(std::move(wrapped))
{
}

CaptureDisplayError CaptureDisplayError::captureFailed(const QString& wrappedDescription)
{
    return CaptureDisplayError(Kind::captureFailed, QStringLiteral("Failed to capture display: ") + wrappedDescription,
                               wrappedDescription);
}

CaptureDisplayError CaptureDisplayError::notFound()
{
    return CaptureDisplayError(Kind::notFound, QStringLiteral("Display not found"), QString());
}

} // namespace vx
