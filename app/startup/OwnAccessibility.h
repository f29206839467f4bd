#pragma once

class QObject;

namespace vx {

class AccessibilityManager;

// Qt 6.4 asks the session whether assistive technologies are on only when its accessibility
// bridge starts, so a user who turns accessibility on while the application runs (the
// onboarding's own step does) could not reach the application's windows with a screen reader
// until a restart. This makes the bridge ask again; it does nothing once the bridge is active.
void exposeOwnWindowsToAccessibility();

// Calls exposeOwnWindowsToAccessibility() whenever the manager's access becomes granted, for as
// long as `context` lives.
void followAccessibilityGrant(AccessibilityManager& manager, QObject* context);

} // namespace vx
