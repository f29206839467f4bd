#pragma once

#include "onboarding/ShellSeams.h"

namespace vx {

class Accessibility;
class AccessibilityManager;
class AuthManager;
class ShortcutRegistry;
class ReadinessGate;
class Scheduler;

// Everything the onboarding window works with, handed in by the application.
struct OnboardingServices {
    ReadinessGate& gate;
    AuthManager& auth;
    AccessibilityManager& accessibilityManager;
    // Asked whether this process may read other applications.
    Accessibility& accessibility;
    ShortcutRegistry& shortcuts;
    ErrorAlerts& alerts;
    Scheduler& scheduler;
    ShellLook look;
};

} // namespace vx
