#pragma once

#include "core/preferences/Preferences.h"

#include <QSettings>

#include <mutex>

namespace vx {

// Preferences in a JSON file through QSettings (atomic writes, locking against other
// processes). JSON keeps the value types that an INI file would turn into strings.
class SettingsPreferences final : public Preferences {
public:
    explicit SettingsPreferences(const QString& filePath);

    std::optional<QVariant> object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    QString filePath() const;
    // The QSettings format that reads and writes the JSON form.
    static QSettings::Format jsonFormat();

private:
    void syncPrivately();
    mutable std::mutex mutex_;
    mutable QSettings settings_;
};

} // namespace vx
