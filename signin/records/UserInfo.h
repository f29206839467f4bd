#pragma once

#include "core/json/Json.h"
#include "core/runtime/Clock.h"

#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <optional>

namespace vx {

// The OpenID Connect profile claims of a user. No path of the application builds one.
struct UserInfo {
    QString sub;
    std::optional<QString> name;
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> middleName;
    std::optional<QString> nickname;
    std::optional<QString> preferredUsername;
    std::optional<QUrl> profile;
    std::optional<QUrl> picture;
    std::optional<QUrl> website;
    std::optional<QString> email;
    std::optional<bool> emailVerified;
    std::optional<QString> gender;
    std::optional<QString> birthdate;
    std::optional<QTimeZone> zoneinfo;
    std::optional<QLocale> locale;
    std::optional<QString> phoneNumber;
    std::optional<bool> phoneNumberVerified;
    std::optional<QMap<QString, QString>> address;
    std::optional<TimePoint> updatedAt;
    Json customClaims = Json::object(); // every claim not named in publicClaims

    // The 20 claim names read into the fields above, from "sub" to "updated_at".
    static const QStringList& publicClaims();

    // Nothing when the claims are no object or "sub" is missing or not text. A claim of
    // another kind than its field reads leaves that field absent.
    static std::optional<UserInfo> fromClaims(const Json& claims);
};

} // namespace vx
