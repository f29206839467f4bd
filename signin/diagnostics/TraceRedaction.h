#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vx::trace {

inline constexpr char redacted[] = "<REDACTED>";

// Header fields that carry credentials: Authorization, Proxy-Authorization, DPoP, Cookie, Set-Cookie.
bool isSecretHeader(const QByteArray& name);
// Body and URL fields whose values are secrets: tokens, codes, verifiers, passwords.
bool isSecretField(const QString& name);

// A JSON body with the values of secret fields (at any depth) replaced; other text unchanged.
QString redactBody(const QString& text);
// The URL with the values of secret query items and fragment parameters replaced.
QString redactURL(const QUrl& url);

} // namespace vx::trace
