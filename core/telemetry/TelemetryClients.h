#pragma once

// The product-analytics and crash-reporting clients as the sign-in state uses them: who the
// events and reports belong to. Each sends nothing until the application installs its own.

#include "core/json/Json.h"
#include "core/runtime/ScopedInstall.h"

#include <QString>
#include <memory>
#include <optional>

namespace vx {

// The product-analytics client as the sign-in state uses it: who the events belong to.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    virtual void identify(const QString& distinctId, const Json& userProperties) = 0;
    // Properties sent with every later event.
    virtual void registerSuperProperties(const Json& properties) = 0;
    virtual void unregisterSuperProperty(const QString& name) = 0;
    // Forgets the identified user.
    virtual void reset() = 0;

    // The application's client: one that sends nothing until the shell installs its own.
    static std::shared_ptr<AnalyticsClient> shared();
    // Installed until the guard goes (nothing: the one that sends nothing).
    static ScopedInstall installShared(std::shared_ptr<AnalyticsClient> client);
};


// The crash-reporting client as the sign-in state uses it: the user that reports belong to.
class CrashReportingClient {
public:
    struct User {
        QString userId;
        Json data; // an object
    };

    virtual ~CrashReportingClient() = default;

    // An error worth a report: its kind (a type or error domain), code and text.
    struct CapturedError {
        QString domain;
        qint64 code = 0;
        QString description;
    };

    // Sets the current user, or clears it with nothing.
    virtual void setUser(const std::optional<User>& user) = 0;
    // Reports an error that the application handled; the client that sends nothing ignores it.
    virtual void captureError(const CapturedError& error) { (void)error; }

    // The application's client: one that sends nothing until the shell installs its own.
    static std::shared_ptr<CrashReportingClient> shared();
    // Installed until the guard goes (nothing: the one that sends nothing).
    static ScopedInstall installShared(std::shared_ptr<CrashReportingClient> client);
};

} // namespace vx
