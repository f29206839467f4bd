#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace vx {

// The "[Desktop Entry]" group of a desktop entry file: its keys and their values, as the
// freedesktop.org Desktop Entry Specification writes them. What the keys mean is the caller's.
class DesktopEntryFile {
public:
    // Far above any real entry; a file this large is something else.
    static constexpr qint64 maximumSize = 1024 * 1024;

    // Nothing for content that is not UTF-8 (a sequence cut off at the end included), holds a
    // NUL, or has no "[Desktop Entry]" group. Only that group is read, up to the next group;
    // of a key given twice (invalid) the first one stands.
    static std::optional<DesktopEntryFile> parse(const QByteArray& content);

    // Nothing for a path that is not a regular file (a link to one is read; a pipe never is),
    // cannot be read, is larger than maximumSize, or whose content parse() refuses.
    static std::optional<DesktopEntryFile> read(const QString& path);

    // The value of a key ("Name", "Name[de]"), its escapes \s \n \t \r \\ undone; empty when
    // absent.
    QString value(QStringView key) const;
    bool contains(QStringView key) const;
    // Whether a boolean key is "true".
    bool isTrue(QStringView key) const;
    // The localized forms of a key, by locale: "Name[de]=x" is {"de": "x"} for "Name".
    QHash<QString, QString> localizedValues(QStringView key) const;

private:
    QHash<QString, QString> values_;
};

// Walks a folder of desktop entries: `onFolder` sees each folder walked (the top one first),
// then `onFile` each of its files in name order, then its sub-folders follow the same way.
// Hidden files and folders are skipped, and a link to a folder is never followed: it may lead
// out of the tree or round in a loop (what it points to inside the tree is walked anyway).
// Files are handed over as listed; whether one is a regular file is read() to tell.
void walkDesktopEntryFolder(const QString& top, const std::function<void(const QString& folder)>& onFolder,
                            const std::function<void(const QFileInfo& file)>& onFile);

} // namespace vx
