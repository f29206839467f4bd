#include "platform/desktop/DesktopEntryFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringTokenizer>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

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
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        case '\\':
            text += u'\\';
            break;
        default:
            text += u'\\';
            text += value[i];
            break;
        }
    }
    return text;
}

// At most `limit` + 1 bytes of a regular file, read on the descriptor that was checked;
// nothing for anything else.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit)
{
    // Without O_NOFOLLOW: a link to an entry is read (flatpak exports its entries as links).
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; fstat turns it away.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> content;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
        QByteArray bytes(qsizetype(limit + 1), Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        if (!failed) {
            bytes.truncate(filled);
            content = std::move(bytes);
        }
    }
    ::close(descriptor);
    return content;
}

} // namespace

std::optional<DesktopEntryFile> DesktopEntryFile::parse(const QByteArray& content)
{
    // Stateless: a sequence cut off at the end is an error, not a state kept for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(content);
    if (decoder.hasError() || text.contains(QChar(0)))
        return std::nullopt;

    DesktopEntryFile file;
    bool inMain = false;
    bool sawMain = false;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The groups after the main one (actions and the like) are not the entry's.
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
        const QString key = line.left(equals).trimmed().toString();
        // A key given twice is invalid; the first one stands.
        if (!file.values_.contains(key))
            file.values_.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    if (!sawMain)
        return std::nullopt;
    return file;
}

std::optional<DesktopEntryFile> DesktopEntryFile::read(const QString& path)
{
    const std::optional<QByteArray> content = readRegularFile(path, maximumSize);
    if (!content || content->size() > maximumSize)
        return std::nullopt;
    return parse(*content);
}

QString DesktopEntryFile::value(QStringView key) const
{
    return values_.value(key.toString());
}

bool DesktopEntryFile::contains(QStringView key) const
{
    return values_.contains(key.toString());
}

bool DesktopEntryFile::isTrue(QStringView key) const
{
    return value(key) == u"true";
}

QHash<QString, QString> DesktopEntryFile::localizedValues(QStringView key) const
{
    QHash<QString, QString> localized;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        const QString& name = it.key();
        if (name.size() > key.size() + 2 && name.startsWith(key) && name[key.size()] == u'[' && name.endsWith(u']'))
            localized.insert(name.mid(key.size() + 1, name.size() - key.size() - 2), it.value());
    }
    return localized;
}

void walkDesktopEntryFolder(const QString& top, const std::function<void(const QString& folder)>& onFolder,
                            const std::function<void(const QFileInfo& file)>& onFile)
{
    if (!QFileInfo(top).isDir())
        return;
    // Folders still to walk, the next one last.
    QStringList folders{top};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        if (onFolder)
            onFolder(folder);
        // Without QDir::Hidden: hidden files and folders are skipped.
        const QFileInfoList items = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QStringList below;
        for (const QFileInfo& item : items) {
            if (item.isDir()) {
                if (!item.isSymLink())
                    below.push_back(item.filePath());
            } else if (onFile) {
                onFile(item);
            }
        }
        // Sub-folders in name order: pushed last to first.
        for (auto it = below.crbegin(); it != below.crend(); ++it)
            folders.push_back(*it);
    }
}

} // namespace vx
