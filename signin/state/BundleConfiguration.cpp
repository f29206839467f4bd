#include "signin/state/BundleConfiguration.h"

#include "core/runtime/Log.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

namespace vx {
namespace {

// A value of the root dictionary: strings as text, any other element by its kind.
struct PlistValue {
    bool isString = false;
    QString text;
};

// Reads the value element the reader stands on and leaves the reader after it.
PlistValue readValue(QXmlStreamReader& reader)
{
    PlistValue value;
    const QString kind = reader.name().toString();
    if (kind == QLatin1String("string")) {
        value.isString = true;
        value.text = reader.readElementText();
    } else if (kind == QLatin1String("true") || kind == QLatin1String("false")) {
        value.text = kind;
        reader.skipCurrentElement();
    } else if (kind == QLatin1String("integer") || kind == QLatin1String("real") || kind == QLatin1String("date")) {
        value.text = reader.readElementText();
    } else {
        value.text = QLatin1Char('<') + kind + QLatin1Char('>');
        reader.skipCurrentElement();
    }
    return value;
}

std::optional<QMap<QString, PlistValue>> readRootDictionary(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("dict"))
        return std::nullopt;
    QMap<QString, PlistValue> entries;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("key"))
            return std::nullopt;
        const QString key = reader.readElementText();
        if (!reader.readNextStartElement())
            return std::nullopt;
        entries.insert(key, readValue(reader));
    }
    if (reader.hasError())
        return std::nullopt;
    return entries;
}

QString describe(const QMap<QString, PlistValue>& entries)
{
    if (entries.isEmpty())
        return QStringLiteral("[:]");
    QStringList pieces;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString value = it->isString ? QLatin1Char('"') + it->text + QLatin1Char('"') : it->text;
        pieces << QLatin1Char('"') + it.key() + QStringLiteral("\": ") + value;
    }
    return QLatin1Char('[') + pieces.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

std::optional<std::pair<QString, QString>> readBundleConfiguration(const QDir& bundle)
{
    const QString path = bundle.filePath(QStringLiteral("Pelorin.plist"));
    const auto entries = QFile::exists(path) ? readRootDictionary(path) : std::nullopt;
    if (!entries) {
        log::trace(log::signInDiagnostics,
                   QStringLiteral("Missing Pelorin.plist file with 'ClientId' and 'Domain' entries in main bundle!"));
        return std::nullopt;
    }
    const auto clientId = entries->constFind(QStringLiteral("ClientId"));
    const auto domain = entries->constFind(QStringLiteral("Domain"));
    if (entries->isEmpty() || clientId == entries->constEnd() || !clientId->isString || domain == entries->constEnd()
        || !domain->isString) {
        log::trace(log::signInDiagnostics, QStringLiteral("Pelorin.plist file at ") + path
                                               + QStringLiteral(" is missing 'ClientId' and/or 'Domain' entries!"));
        log::trace(log::signInDiagnostics,
                   QStringLiteral("File currently has the following entries: ") + describe(*entries));
        return std::nullopt;
    }
    return std::make_pair(clientId->text, domain->text);
}

} // namespace vx
