#include "shell/apps/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace vx {

std::optional<DesktopEntry> DesktopEntry::open(const QString& file, const QString& id, const QString& canonicalFolder)
{
    const std::optional<DesktopEntryFile> read = DesktopEntryFile::read(file);
    if (!read)
        return std::nullopt;
    const QFileInfo info(file);
    const QString folder = canonicalFolder.isEmpty() ? QDir(info.absolutePath()).canonicalPath() : canonicalFolder;
    return fromFile(*read, folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName(), id);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& content, const QString& path, const QString& id)
{
    const std::optional<DesktopEntryFile> file = DesktopEntryFile::parse(content);
    if (!file)
        return std::nullopt;
    return fromFile(*file, path, id);
}

std::optional<DesktopEntry> DesktopEntry::fromFile(const DesktopEntryFile& file, const QString& path, const QString& id)
{
    if (file.value(u"Type") != u"Application")
        return std::nullopt;
    DesktopEntry entry;
    entry.path = path;
    entry.id = id;
    entry.name = file.value(u"Name");
    entry.localizedNames = file.localizedValues(u"Name");
    entry.icon = file.value(u"Icon");
    entry.noDisplay = file.isTrue(u"NoDisplay");
    entry.hidden = file.isTrue(u"Hidden");
    return entry;
}

QString DesktopEntry::localizedName(const QString& locale) const
{
    QString language = locale;
    QString modifier;
    if (const qsizetype at = language.indexOf(u'@'); at >= 0) {
        modifier = language.mid(at + 1);
        language.truncate(at);
    }
    if (const qsizetype dot = language.indexOf(u'.'); dot >= 0)
        language.truncate(dot);
    QString country;
    if (const qsizetype underscore = language.indexOf(u'_'); underscore >= 0) {
        country = language.mid(underscore + 1);
        language.truncate(underscore);
    }
    QStringList keys;
    if (!language.isEmpty()) {
        if (!country.isEmpty() && !modifier.isEmpty())
            keys.push_back(language + u'_' + country + u'@' + modifier);
        if (!country.isEmpty())
            keys.push_back(language + u'_' + country);
        if (!modifier.isEmpty())
            keys.push_back(language + u'@' + modifier);
        keys.push_back(language);
    }
    for (const QString& key : std::as_const(keys)) {
        if (const QString value = localizedNames.value(key); !value.isEmpty())
            return value;
    }
    return name;
}

size_t qHash(const DesktopEntry& entry, size_t seed)
{
    return qHash(entry.path, seed);
}

QString messagesLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const QString value = qEnvironmentVariable(variable); !value.isEmpty())
            return value;
    }
    return QLocale::system().name();
}

QString appDisplayName(const DesktopEntry& entry, const QString& locale)
{
    if (const QString name = entry.localizedName(locale); !name.isEmpty())
        return name;
    return QFileInfo(entry.path).completeBaseName();
}

} // namespace vx
