#include "core/preferences/Preferences.h"

#include "core/preferences/SettingsPreferences.h"
#include "core/config/BundleIdentifier.h"
#include "core/config/PrivateFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace vx {
namespace {

bool isString(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Foundation's string-to-Boolean rule.
bool stringBoolValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

struct SharedSlot {
    std::mutex mutex;
    std::unique_ptr<Preferences> preferences;
};

SharedSlot& sharedSlot()
{
    static SharedSlot slot;
    return slot;
}

} // namespace

std::optional<QString> Preferences::string(const QString& key) const
{
    const auto value = object(key);
    if (!value || !isString(*value))
        return std::nullopt;
    return value->toString();
}

std::optional<QStringList> Preferences::stringArray(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return std::nullopt;
    if (value->metaType().id() == QMetaType::QStringList)
        return value->toStringList();
    if (value->metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList result;
    for (const QVariant& element : value->toList()) {
        if (!isString(element))
            return std::nullopt;
        result.append(element.toString());
    }
    return result;
}

std::optional<double> Preferences::number(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return std::nullopt;
    if (value->metaType().id() == QMetaType::Bool)
        return value->toBool() ? 1.0 : 0.0;
    if (!isNumber(*value))
        return std::nullopt;
    return value->toDouble();
}

std::optional<QDateTime> Preferences::date(const QString& key) const
{
    const auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    return value->toDateTime();
}

bool Preferences::boolean(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return false;
    if (value->metaType().id() == QMetaType::Bool)
        return value->toBool();
    if (isNumber(*value))
        return value->toDouble() != 0.0;
    if (isString(*value))
        return stringBoolValue(value->toString());
    return false;
}

void Preferences::setStringArray(const QString& key, const QStringList& values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const QString& value : values)
        list.append(value);
    set(key, list);
}

Preferences& Preferences::shared()
{
    auto& slot = sharedSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.preferences) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + QLatin1String(bundleIdentifier);
        // The installation id and the standing approvals: the user's alone.
        QDir().mkpath(QFileInfo(folder).path());
        ensurePrivateFolder(folder);
        slot.preferences = std::make_unique<SettingsPreferences>(folder + QStringLiteral("/preferences.json"));
    }
    return *slot.preferences;
}

void Preferences::installShared(std::unique_ptr<Preferences> preferences)
{
    auto& slot = sharedSlot();
    std::lock_guard lock(slot.mutex);
    slot.preferences = std::move(preferences);
}

} // namespace vx
