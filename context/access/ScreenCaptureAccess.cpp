#include "context/access/ScreenCaptureAccess.h"

#include "platform/x11/WindowServer.h"

#include <QCoreApplication>
#include <QThread>

namespace vx {

ScreenCaptureAccess::ScreenCaptureAccess(WindowServer& windowServer, QObject* parent)
    : QObject(parent)
    , isGranted_(windowServer.canCaptureScreen())
{
}

ScreenCaptureAccess& ScreenCaptureAccess::shared()
{
    static ScreenCaptureAccess* access = [] {
        auto* made = new ScreenCaptureAccess(WindowServer::shared());
        if (QCoreApplication* application = QCoreApplication::instance();
            application && made->thread() != application->thread())
            made->moveToThread(application->thread());
        return made;
    }();
    return *access;
}

const QUrl& ScreenCaptureAccess::privacySettingsURL()
{
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
    return url;
}

void ScreenCaptureAccess::setIsGranted(bool granted)
{
    if (granted == isGranted_)
        return;
    isGranted_ = granted;
    Q_EMIT isGrantedChanged(isGranted_);
}

} // namespace vx
