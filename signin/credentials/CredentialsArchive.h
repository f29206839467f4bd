#pragma once

#include "signin/records/Credentials.h"

#include <QByteArray>

#include <optional>

namespace vx {

// The keyring form of Credentials: a strict, versioned JSON object under the class name
// "PqCredentials":
//   {"class": "PqCredentials", "version": 1, "accessToken": ..., "tokenType": ...,
//    "idToken": ..., "refreshToken": ..., "expiresIn": seconds since 1970, "scope": ...,
//    "recoveryCode": ...}
// Absent optionals are left out.
namespace credentials_archive {

inline constexpr char className[] = "PqCredentials";
inline constexpr int version = 1;

QByteArray archive(const Credentials& credentials);

// Nothing when the bytes are not such an object: another class or version, an unknown key,
// or a value of the wrong kind. A missing text reads as empty (optionals as none) and a
// missing "expiresIn" as `now`, so such a record counts as expired.
std::optional<Credentials> unarchive(const QByteArray& bytes, TimePoint now);

} // namespace credentials_archive
} // namespace vx
