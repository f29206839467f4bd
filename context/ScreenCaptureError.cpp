#include "context/ScreenCaptureError.h"

namespace vx {

ScreenCaptureError::ScreenCaptureError(QString description, QString wrapped)
    : Error(std::move(description)), wrapped_(std::move(wrapped))
{
}

ScreenCaptureError ScreenCaptureError::unavailable(const QString& wrappedDescription)
{
    return ScreenCaptureError(QStringLiteral("Screen capture is unavailable: ") + wrappedDescription, wrappedDescription);
}

} // namespace vx
