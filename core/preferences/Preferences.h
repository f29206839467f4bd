#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace vx {

// The user-defaults store: values by key, kept across launches. Values are QString, bool,
// qint64, double, QDateTime, QByteArray, QVariantList and QVariantMap. Typed reads answer
// nothing when the stored value has another type, except boolean(), which converts.
// Safe to use from any thread.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QVariant> object(const QString& key) const = 0;
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return object(key).has_value(); }
    std::optional<QString> string(const QString& key) const;
    // An array whose every element is a string.
    std::optional<QStringList> stringArray(const QString& key) const;
    // A number (int or double); a Boolean reads as 0 or 1.
    std::optional<double> number(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    // Boolean conversion: a Boolean as is, a number when non-zero, a string when its first
    // significant character is Y, y, T, t or a digit 1-9; anything else (or nothing) is false.
    bool boolean(const QString& key) const;

    void setStringArray(const QString& key, const QStringList& values);

    // The application's store (a JSON settings file in the XDG config folder under the
    // bundle identifier). Tests may install another one before the first use.
    static Preferences& shared();
    static void installShared(std::unique_ptr<Preferences> preferences);
};

} // namespace vx
