#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>

class QWidget;

namespace vx {

// What the onboarding takes from the application shell, each a narrow interface the shell
// implements (tests use fakes).

// The readiness gate: signed in, accessibility granted and the walkthrough completed (the
// preference "walkthrough_completed"). On the GUI thread.
class ReadinessGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isReady() const = 0;
    // The stored "walkthrough_completed", false when missing.
    virtual bool walkthroughCompleted() const = 0;
    // Stores the flag and notifies the observers of the flag and of readiness.
    virtual void setWalkthroughCompleted(bool completed) = 0;

Q_SIGNALS:
    void isReadyChanged(bool isReady);
    void walkthroughCompletedChanged(bool completed);
};

// The shell's error alert: brings the application to the front and shows a modal warning
// with the title, the description and "OK".
class ErrorAlerts {
public:
    virtual ~ErrorAlerts() = default;
    virtual void showErrorAlert(const QString& title, const QString& description, QWidget* parent) = 0;
};

// The shell's look that the onboarding borrows: the moving highlight over a text, and the
// application's logo. Either may be left empty (the text stays still; a plain mark is drawn).
struct ShellLook {
    std::function<void(QWidget*)> applyShimmer;
    std::function<QPixmap(int size)> logomark;
};

} // namespace vx
