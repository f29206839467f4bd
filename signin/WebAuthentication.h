#pragma once

#include <QUrl>

// Process-wide operations on the pending web sign-in or sign-out (the shared transaction
// store).
namespace vx::WebAuthentication {

// Hands a redirect URL to the pending transaction; whether it accepted it.
bool resume(const QUrl& url);
// Cancels the pending transaction: it fails with userCancelled.
void cancel();

} // namespace vx::WebAuthentication
