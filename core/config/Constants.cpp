#include "core/config/Constants.h"

#include "core/config/BundleIdentifier.h"
#include "core/config/PrivateFolders.h"
#include "core/runtime/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>


namespace vx {
namespace constants_detail {

void stop(const QString& reason)
{
    log::fatal("Constants", reason);
}

QString requireString(const InfoDictionary& info, const QString& key)
{
    const auto value = info.string(key);
    if (!value)
        stop(QStringLiteral("the info key \"%1\" is missing or not a string (%2)").arg(key, info.source()));
    return *value;
}

QUrl requireURL(const InfoDictionary& info, const QString& key)
{
    const QString text = requireString(info, key);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        stop(QStringLiteral("the info key \"%1\" is not a URL (%2)").arg(key, info.source()));
    return url;
}

QString prepareAppDataDirectory(const QString& dataHome)
{
    if (dataHome.isEmpty())
        stop(QStringLiteral("there is no user data folder"));
    const QString path = QDir(dataHome).filePath(QLatin1String(bundleIdentifier));
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // The index holds the text of the user's documents: the folder is the user's alone
        // (narrowed when it is a folder of this user; a link is left as the user made it).
        ensurePrivateFolder(path);
        return path;
    }
    // A fresh account may lack ~/.local/share itself, so parents are created too.
    if (!QDir().mkpath(QFileInfo(path).path()) || !ensurePrivateFolder(path))
        stop(QStringLiteral("cannot create the application data folder %1").arg(path));
    return path;
}

} // namespace constants_detail

using namespace constants_detail;

std::optional<QString> infoPlistString(const QString& key)
{
    return InfoDictionary::main().string(key);
}

const QUrl& apiOrigin()
{
    static const QUrl value = requireURL(InfoDictionary::main(), QStringLiteral("API_ORIGIN"));
    return value;
}

const QString& oauthClientId()
{
    static const QString value = requireString(InfoDictionary::main(), QStringLiteral("OAUTH_CLIENT_ID"));
    return value;
}

const QString& oauthDomain()
{
    static const QString value = requireString(InfoDictionary::main(), QStringLiteral("OAUTH_DOMAIN"));
    return value;
}

const QUrl& oauthRedirectUri()
{
    static const QUrl value = requireURL(InfoDictionary::main(), QStringLiteral("OAUTH_REDIRECT_URI"));
    return value;
}

const QString& analyticsApiKey()
{
    static const QString value = requireString(InfoDictionary::main(), QStringLiteral("POSTHOG_API_KEY"));
    return value;
}

const QString& analyticsHost()
{
    static const QString value = requireString(InfoDictionary::main(), QStringLiteral("POSTHOG_HOST"));
    return value;
}

const QString& appDataDirectory()
{
    static const QString value =
        prepareAppDataDirectory(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return value;
}

} // namespace vx
