#include "core/preferences/PreferenceSets.h"

#include "core/preferences/Preferences.h"

namespace vx {

QSet<QString> readStringSet(const Preferences& preferences, const QString& key)
{
    const auto stored = preferences.stringArray(key);
    if (!stored)
        return {};
    return QSet<QString>(stored->cbegin(), stored->cend());
}

void writeStringSet(Preferences& preferences, const QString& key, const QSet<QString>& values)
{
    preferences.setStringArray(key, QStringList(values.cbegin(), values.cend()));
}

} // namespace vx
