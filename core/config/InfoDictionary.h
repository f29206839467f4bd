#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vx {

// The application's information dictionary: a JSON file installed beside the executable
// ("vextaro-info.json"), or the file named by $VEXTARO_INFO_FILE.
class InfoDictionary {
public:
    InfoDictionary() = default;
    explicit InfoDictionary(QJsonObject values, QString source = {});

    // An unreadable or malformed file gives an empty dictionary (and one warning line), so
    // the first key that is needed stops the process naming that key.
    static InfoDictionary load(const QString& path);
    static QString defaultPath();
    // The dictionary of this process, loaded once on first use.
    static const InfoDictionary& main();

    // The value when present and a string.
    std::optional<QString> string(const QString& key) const;
    const QString& source() const { return source_; }

private:
    QJsonObject values_;
    QString source_;
};

} // namespace vx
