#pragma once

#include <QObject>

namespace vx {

class Accessibility;
class Scheduler;

// Whether this process may read other applications through the accessibility interface.
// Without it the screen context does not work and the application is not ready.
class AccessibilityManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGranted READ isGranted WRITE setIsGranted NOTIFY isGrantedChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
public:
    // Starts a trust test without prompting; `isGranted` takes its answer when it arrives
    // (at once with an accessibility interface that answers at once).
    explicit AccessibilityManager(Accessibility& accessibility, Scheduler& scheduler, QObject* parent = nullptr);

    // The one instance, on the GUI thread, made on first use from any thread.
    static AccessibilityManager& shared();

    bool isGranted() const { return isGranted_; }
    // The first trust test has answered (isGranted was assigned before this turns true), so
    // a false isGranted is an answer rather than the default.
    bool isLoaded() const { return isLoaded_; }
    // Notifies only when the value changes.
    void setIsGranted(bool granted);
    // Takes the answer of a trust test; the first one also makes the manager loaded.
    void answered(bool trusted);

    // Tests trust again 1, 5, 10, 15, 20, 30, 45 and 60 seconds from now, each time only while
    // access is still not granted, so a grant given in the desktop's settings is noticed.
    // Calls are not merged.
    void scheduleRechecks();

Q_SIGNALS:
    void isGrantedChanged(bool isGranted);
    void isLoadedChanged(bool isLoaded);

private:
    void recheck();

    Accessibility& accessibility_;
    Scheduler& scheduler_;
    bool isGranted_ = false;
    bool isLoaded_ = false;
};

} // namespace vx
