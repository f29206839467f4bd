#include "dev-server/server/DevServerOptions.h"

#include <QHash>

namespace vx::devserver {

bool faultFromName(const QString& name, Fault& fault)
{
    static const QHash<QString, Fault> names = {
        {QStringLiteral("update-required"), Fault::updateRequired},
        {QStringLiteral("usage-limit"), Fault::usageLimit},
        {QStringLiteral("invalid-timestamp"), Fault::invalidTimestamp},
        {QStringLiteral("rate-limit"), Fault::uploadRateLimit},
        {QStringLiteral("cut-stream"), Fault::cutStream},
        {QStringLiteral("slow-stream"), Fault::slowStream},
        {QStringLiteral("error-chunk"), Fault::errorChunk},
    };
    const auto found = names.constFind(name);
    if (found == names.constEnd())
        return false;
    fault = *found;
    return true;
}

} // namespace vx::devserver
