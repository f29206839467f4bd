#pragma once

#include "core/config/InfoDictionary.h"

#include <QString>
#include <QUrl>

#include <optional>

// Deployment settings from the information dictionary, and the application data folder.
// Each value is computed once, on first use, from any thread; a missing or mistyped key
// stops the process: a build without it cannot run.
namespace vx {

std::optional<QString> infoPlistString(const QString& key);

const QUrl& apiOrigin();          // "API_ORIGIN"
const QString& oauthClientId();   // "OAUTH_CLIENT_ID"
const QString& oauthDomain();     // "OAUTH_DOMAIN"
const QUrl& oauthRedirectUri();   // "OAUTH_REDIRECT_URI"
const QString& analyticsApiKey(); // "POSTHOG_API_KEY"
const QString& analyticsHost();   // "POSTHOG_HOST"

// $XDG_DATA_HOME (or ~/.local/share) + "/" + the bundle identifier, created on first use.
const QString& appDataDirectory();

namespace constants_detail {
// The pieces behind the constants, for tests.
QString requireString(const InfoDictionary& info, const QString& key);
QUrl requireURL(const InfoDictionary& info, const QString& key);
QString prepareAppDataDirectory(const QString& dataHome);
[[noreturn]] void stop(const QString& reason);
} // namespace constants_detail

} // namespace vx
