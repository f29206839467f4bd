#pragma once

#include <QString>

#include <optional>

namespace vx {

// A person's name, for the user profile of the platform sign-in.
struct PersonName {
    std::optional<QString> givenName;
    std::optional<QString> familyName;
};

} // namespace vx
