#include "signin/diagnostics/Telemetry.h"

#include "core/crypto/Base64Url.h"

#include <QStringList>
#include <QSysInfo>

namespace vx {
namespace {

Json environment()
{
    const QStringList kernel = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    const QString osVersion = kernel.size() >= 2 ? kernel[0] + QLatin1Char('.') + kernel[1].section(QLatin1Char('-'), 0, 0)
                                                 : QSysInfo::kernelVersion();
    return Json{{"qt", std::to_string(QT_VERSION_MAJOR)}, {"linux", osVersion.toStdString()}};
}

} // namespace

Telemetry::Telemetry() : info(encodeInfo(makeInfo())) {}

Json Telemetry::makeInfo()
{
    return Json{{"name", libraryName}, {"version", libraryVersion}, {"env", environment()}};
}

std::optional<QString> Telemetry::encodeInfo(const Json& info)
{
    try {
        const std::string text = info.dump();
        return encodeBase64URLSafe(QByteArray::fromStdString(text));
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

QList<QPair<QString, QString>> Telemetry::queryItems(QList<QPair<QString, QString>> items) const
{
    if (enabled && info)
        items.append({QString::fromLatin1(queryItemName), *info});
    return items;
}

void Telemetry::wrapped(const QString& name, const QString& version)
{
    const Json defaults = makeInfo();
    Json env = environment();
    if (defaults["version"].is_string())
        env["core"] = defaults["version"];
    info = encodeInfo(Json{{"name", name.toStdString()}, {"version", version.toStdString()}, {"env", std::move(env)}});
}

} // namespace vx
