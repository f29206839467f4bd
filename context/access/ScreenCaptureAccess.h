#pragma once

#include <QObject>
#include <QUrl>

namespace vx {

class WindowServer;

// Whether this process may capture the screen: the display is an X11 server that lets it
// read pixels. Tested once, when the instance is made.
class ScreenCaptureAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGranted READ isGranted WRITE setIsGranted NOTIFY isGrantedChanged)
public:
    explicit ScreenCaptureAccess(WindowServer& windowServer, QObject* parent = nullptr);

    // The one instance, on the GUI thread, made on first use from any thread.
    static ScreenCaptureAccess& shared();

    // The address of the screen-recording settings, kept as the product defines it. Nothing
    // on Linux handles its scheme, so opening it opens nothing.
    static const QUrl& privacySettingsURL();

    bool isGranted() const { return isGranted_; }
    // Notifies only when the value changes.
    void setIsGranted(bool granted);

Q_SIGNALS:
    void isGrantedChanged(bool isGranted);

private:
    bool isGranted_ = false;
};

} // namespace vx
