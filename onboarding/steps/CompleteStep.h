#pragma once

#include "onboarding/steps/OnboardingServices.h"
#include "ui/shortcut/KeyShortcut.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace vx {

class OnboardingRouter;

// The last step: the chat shortcut as key caps, a recorder to change it, and nothing to
// click: releasing the shortcut completes the walkthrough. When the display refused the
// shortcut, one line says so.
class CompleteStep : public QWidget {
    Q_OBJECT
public:
    CompleteStep(OnboardingRouter& router, const OnboardingServices& services, QWidget* parent = nullptr);

    const std::optional<KeyShortcut>& shortcut() const { return shortcut_; }
    // The texts of the key caps shown now (blank for the invisible ones).
    QStringList keyCapTexts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setShortcut(const std::optional<KeyShortcut>& shortcut);
    void rebuildKeyCaps();
    void updateGrabNote();

    OnboardingServices services_;
    std::optional<KeyShortcut> shortcut_;
    QWidget* keyCaps_ = nullptr;
    QHBoxLayout* keyCapsHolder_;
    QLabel* grabNote_;
};

} // namespace vx
