#include "core/config/InfoDictionary.h"

#include "core/runtime/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace vx {

InfoDictionary::InfoDictionary(QJsonObject values, QString source) : values_(std::move(values)), source_(std::move(source))
{
}

QString InfoDictionary::defaultPath()
{
    const QByteArray fromEnvironment = qgetenv("VEXTARO_INFO_FILE");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    // Beside the executable; works before (and without) a QCoreApplication.
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    return QFileInfo(executable.symLinkTarget()).absolutePath() + QStringLiteral("/vextaro-info.json");
}

InfoDictionary InfoDictionary::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log::error("InfoDictionary", QStringLiteral("cannot read the info file (VEXTARO_INFO_FILE, or "
                                                    "vextaro-info.json beside the executable)"));
        return InfoDictionary({}, path);
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        log::error("InfoDictionary", QStringLiteral("the info file (VEXTARO_INFO_FILE, or vextaro-info.json beside "
                                                    "the executable) is not a JSON object"));
        return InfoDictionary({}, path);
    }
    return InfoDictionary(document.object(), path);
}

const InfoDictionary& InfoDictionary::main()
{
    static const InfoDictionary dictionary = load(defaultPath());
    return dictionary;
}

std::optional<QString> InfoDictionary::string(const QString& key) const
{
    const QJsonValue value = values_.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace vx
