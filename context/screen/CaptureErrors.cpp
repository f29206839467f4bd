#include "context/screen/CaptureErrors.h"


namespace vx {

ScreenCaptureError::ScreenCaptureError(QString description, QString wrapped)
    : Error(std::move(description))
    , wrapped_(std::move(wrapped))
{
}

ScreenCaptureError ScreenCaptureError::unavailable(const QString& wrappedDescription)
{
    return ScreenCaptureError(QStringLiteral("Screen capture is unavailable: ") + wrappedDescription, wrappedDescription);
}


CaptureWindowError::CaptureWindowError(Kind kind, QString description, QString detail)
    : Error(std::move(description))
    , kind_(kind)
    , detail_(std::move(detail))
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


CaptureAppWindowsError::CaptureAppWindowsError(Kind kind, QString description) : Error(std::move(description)), kind_(kind)
{
}

CaptureAppWindowsError CaptureAppWindowsError::captureFailed(const QString& wrappedDescription)
{
    return CaptureAppWindowsError(Kind::captureFailed,
                                  QStringLiteral("Failed to capture app windows: ") + wrappedDescription);
}

CaptureAppWindowsError CaptureAppWindowsError::blacklisted()
{
    return CaptureAppWindowsError(Kind::blacklisted, QStringLiteral("App is blacklisted"));
}

CaptureAppWindowsError CaptureAppWindowsError::notFound()
{
    return CaptureAppWindowsError(Kind::notFound, QStringLiteral("App not found or has no windows"));
}


CaptureDisplayError::CaptureDisplayError(Kind kind, QString description, QString wrapped)
    : Error(std::move(description))
    , kind_(kind)
    , wrapped_(std::move(wrapped))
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
