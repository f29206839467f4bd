#include "signin/management/ManagementError.h"

namespace vx {
namespace {

ErrorInfo withStatusEntry(ErrorInfo info, int statusCode)
{
    info.set("statusCode", statusCode);
    return info;
}

QString managementMessage(const ErrorInfo& info)
{
    if (auto description = info.text("description"))
        return *description;
    return QStringLiteral("Failed with unknown error: %1.").arg(info.description());
}

QString managementCode(const ErrorInfo& info)
{
    return info.text("code").value_or(QStringLiteral("pq.sdk.internal_error.unknown"));
}

} // namespace

ManagementError::ManagementError(ErrorInfo info, int statusCode)
    : SignInApiError(withStatusEntry(info, statusCode), statusCode, managementMessage(withStatusEntry(info, statusCode)),
                     managementCode(info))
{
}

bool operator==(const ManagementError& a, const ManagementError& b)
{
    return a.code() == b.code() && a.statusCode() == b.statusCode() && a.localizedDescription() == b.localizedDescription();
}

} // namespace vx
