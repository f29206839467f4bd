#pragma once

#include <QUrl>

namespace vx {

// The identity service's user-management base, a value of the build
// (-DVX_USER_MANAGEMENT_BASE=..., by default "https://api.workos.com/user_management").
// The sign-in client appends "/authorize", "/authenticate" and "/sessions/logout".
QUrl defaultUserManagementBase();

// The base followed by a path such as "/authenticate".
QUrl userManagementEndpoint(const QUrl& base, const QString& path);

} // namespace vx
