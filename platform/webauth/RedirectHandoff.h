#pragma once

#include <QString>
#include <QUrl>

namespace vx {

// The hand-off of a custom-scheme redirect. The desktop starts a second `vextaro` process
// with the URL the browser was sent to; that process passes it to the running instance,
// which listens on a local socket of the user's own only while a sign-in waits for it.

// Where the running instance listens: a socket in the user's runtime folder, named after
// the bundle identifier.
QString redirectHandoffSocketPath();

// Gives `url` to the instance that waits for it. False when none waits, it refused the URL,
// or it did not answer within `timeoutMs`. Blocks the caller; for the hand-off process only.
bool handOffRedirect(const QUrl& url, const QString& socketPath = redirectHandoffSocketPath(), int timeoutMs = 3000);

} // namespace vx
