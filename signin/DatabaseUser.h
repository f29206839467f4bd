#pragma once

#include <QString>

#include <optional>

namespace vx {

// The user that a database sign-up created.
struct DatabaseUser {
    QString email;
    std::optional<QString> username;
    bool verified = false;

    friend bool operator==(const DatabaseUser&, const DatabaseUser&) = default;
};

} // namespace vx
