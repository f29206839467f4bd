#pragma once

#include "core/json/Json.h"

#include <QString>

#include <memory>
#include <optional>

namespace vx {

// The crash-reporting client as the sign-in state uses it: the user that reports belong to.
class CrashReportingClient {
public:
    struct User {
        QString userId;
        Json data; // an object
    };

    virtual ~CrashReportingClient() = default;

    // Sets the current user, or clears it with nothing.
    virtual void setUser(const std::optional<User>& user) = 0;

    // The application's client: one that sends nothing until the shell installs its own.
    static std::shared_ptr<CrashReportingClient> shared();
    static void installShared(std::shared_ptr<CrashReportingClient> client);
};

} // namespace vx
