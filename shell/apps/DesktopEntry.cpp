#include "shell/apps/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringTokenizer>

namespace vx {
namespace {

// Far above any real entry; a file this large is something else.
constexpr qint64 kMaxSize = 1024 * 1024;

// The escapes of string values: \s \n \t \r \\.
QString unescape(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's': text += u' '; break;
        case 'n': text += u'\n'; break;
        case 't': text += u'\t'; break;
        case 'r': text += u'\r'; break;
        case '\\': text += u'\\'; break;
        default:
            text += u'\\';
            text += value[i];
            break;
        }
    }
    return text;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::open(const QString& file, const QString& id, const QString& canonicalFolder)
{
    // Only regular files (links to them included): reading a pipe would never end.
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxSize)
        return std::nullopt;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = in.read(kMaxSize + 1);
    if (content.size() > kMaxSize)
        return std::nullopt;
    const QString folder = canonicalFolder.isEmpty() ? QDir(info.absolutePath()).canonicalPath() : canonicalFolder;
    return parse(content, folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName(), id);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& content, const QString& path, const QString& id)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(content);
    if (decoder.hasError() || text.contains(QChar(0)))
        return std::nullopt;

    DesktopEntry entry;
    entry.path = path;
    entry.id = id;
    QString type;
    bool inMain = false;
    bool sawMain = false;
    QSet<QStringView> seen;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The groups after the main one (actions and the like) are not the application's.
            if (inMain)
                break;
            inMain = line == u"[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();
        // A key given twice is invalid; the first one stands.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (key == u"Type")
            type = value.toString();
        else if (key == u"Name")
            entry.name = unescape(value);
        else if (key.startsWith(u"Name[") && key.endsWith(u']') && key.size() > 6)
            entry.localizedNames.insert(key.mid(5, key.size() - 6).toString(), unescape(value));
        else if (key == u"Icon")
            entry.icon = unescape(value);
        else if (key == u"NoDisplay")
            entry.noDisplay = value == u"true";
        else if (key == u"Hidden")
            entry.hidden = value == u"true";
    }
    if (!sawMain || type != u"Application")
        return std::nullopt;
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
