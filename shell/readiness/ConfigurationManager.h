#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

namespace vx {

class Preferences;
class Scheduler;

// The readiness gate: the application works across the user's other applications only when
// the user is signed in, accessibility access is granted and the walkthrough is completed.
//
// The first two are mirrors of Boolean properties of other objects (the sign-in state's
// "isAuthenticated", the permission monitor's "isGranted"): each notification of the source
// is answered on a later turn of the GUI thread's event loop by reading the source again, so
// quick changes fold into one assignment and a source changed on another thread is copied
// here on the GUI thread. The walkthrough flag lives in the preferences store.
class ConfigurationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool accessibilityIsGranted READ accessibilityIsGranted NOTIFY accessibilityIsGrantedChanged)
    Q_PROPERTY(
        bool walkthroughCompleted READ walkthroughCompleted WRITE setWalkthroughCompleted NOTIFY walkthroughCompletedChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
public:
    static constexpr char walkthroughCompletedKey[] = "walkthrough_completed";
    static constexpr char firstLaunchDateKey[] = "first_launch_date";

    // A Boolean property of another object, with a notify signal.
    struct Source {
        QObject* object = nullptr;
        QByteArray property;
    };

    // Copies both sources now, records the first launch date when none is stored, then starts
    // the sign-in mirror and the accessibility mirror.
    ConfigurationManager(Source authentication, Source accessibility, Preferences& preferences, const Scheduler& clock,
                         QObject* parent = nullptr);

    bool isAuthenticated() const { return isAuthenticated_; }
    bool accessibilityIsGranted() const { return accessibilityIsGranted_; }

    // Read from the preferences store every time; absent is false.
    bool walkthroughCompleted() const;
    // Stores the flag; notifies on every assignment, also of an unchanged value.
    void setWalkthroughCompleted(bool completed);

    // Signed in, then access granted, then the walkthrough completed; the first false one
    // decides. Only the conditions this evaluation read raise readinessNotified afterwards.
    bool isReady() const;

Q_SIGNALS:
    void isAuthenticatedChanged(bool isAuthenticated);
    void accessibilityIsGrantedChanged(bool accessibilityIsGranted);
    void walkthroughCompletedChanged(bool walkthroughCompleted);
    // A condition that the last evaluation of isReady read has notified; the value itself
    // may be unchanged. The feature switchboard answers every one of these.
    void readinessNotified();
    // The value of isReady differs from the one last announced.
    void isReadyChanged(bool isReady);

private Q_SLOTS:
    void mirrorAuthentication();
    void mirrorAccessibility();

private:
    enum Condition : unsigned { authenticationCondition = 1, accessibilityCondition = 2, walkthroughCondition = 4 };

    void startMirror(const Source& source, const char* slot);
    static bool read(const Source& source);
    void conditionNotified(Condition condition);

    Source authentication_;
    Source accessibility_;
    Preferences& preferences_;
    bool isAuthenticated_ = false;
    bool accessibilityIsGranted_ = false;
    // The conditions the last evaluation of isReady read.
    mutable unsigned observed_ = 0;
    bool lastAnnounced_ = false;
};

} // namespace vx
