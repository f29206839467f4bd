#pragma once

#include "core/json/Json.h"

#include <QString>

#include <memory>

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
    static void installShared(std::shared_ptr<AnalyticsClient> client);
};

} // namespace vx
