#include "signin/UserManagementBase.h"

namespace vx {

QUrl defaultUserManagementBase()
{
    return QUrl(QStringLiteral(VX_USER_MANAGEMENT_BASE), QUrl::StrictMode);
}

QUrl userManagementEndpoint(const QUrl& base, const QString& path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text + path, QUrl::StrictMode);
}

} // namespace vx
