#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vx::trace {

inline constexpr char redacted[] = "<REDACTED>";

// Header fields that carry credentials: Authorization, Proxy-Authorization, DPoP, Cookie,
// Set-Cookie, and any field named like a secret field (X-Refresh-Token, X-Api-Key).
bool isSecretHeader(const QByteArray& name);
// Body and URL fields whose values are secrets: tokens, codes, verifiers, passwords, secrets
// and keys. Names are compared without case and without the "_", "-", "." and spaces
// between words ("Code-Verifier" is "code_verifier").
bool isSecretField(const QString& name);

// A body for the trace. JSON objects and arrays with the values of secret fields (at any
// depth) replaced; form data ("a=b&c=d", ";" also splits) with the values of secret fields
// replaced; JSON numbers, Booleans and null as they are. Anything else (broken JSON, text,
// markup) may hold a secret the redaction cannot find, so it is replaced as a whole.
QString redactBody(const QString& text);
// The URL without user information, with the values of secret query items and fragment
// parameters replaced; a URL that does not parse is replaced as a whole.
QString redactURL(const QUrl& url);
// A header field's value: replaced for secret fields; an address in it (one with a query or a
// fragment, as in Location) gets redactURL; other values as they are.
QString redactHeaderValue(const QByteArray& name, const QByteArray& value);

} // namespace vx::trace
