#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vx {

// The sign-in domain as an absolute URL ending in "/": "https://" in front unless the text
// begins with "https", "/" at the end unless it ends with one. A plain "http://" domain is
// kept as it is only for a loopback host (local test servers); any other gets "https://"
// in front like a bare host name. Nothing when the result is no valid URL.
std::optional<QUrl> makeDomainURL(const QString& domain);

// Whether the sign-in client may talk to this URL: https, or http to a loopback host.
bool isAllowedSignInTransport(const QUrl& url);

// The identity service's user-management base, a value of the build
// (-DVX_USER_MANAGEMENT_BASE=..., by default "https://api.workos.com/user_management").
// The sign-in client appends "/authorize", "/authenticate" and "/sessions/logout".
QUrl defaultUserManagementBase();

// The base with `path` appended: split at every "/" into segments, each percent-encoded where
// a path needs it, no trailing "/". Throws UnsafePathError for a "." or ".." segment, so that
// an identifier cannot climb to another resource.
QUrl appendingPathSegments(const QUrl& base, const QString& path);

// The base followed by a path such as "/authenticate".
QUrl userManagementEndpoint(const QUrl& base, const QString& path);

} // namespace vx
