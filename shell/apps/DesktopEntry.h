#pragma once

#include "platform/desktop/DesktopEntryFile.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <optional>

namespace vx {

// An installed application as its desktop entry describes it (Desktop Entry Specification):
// what application discovery lists and shows, and whose id Privacy Mode keeps. Two entries
// are the same application when they come from the same file. Only the "[Desktop Entry]"
// group is read; its Exec line is never looked at, let alone run.
struct DesktopEntry {
    // The file, inside its folder's canonical path.
    QString path;
    // The desktop-file id: the file's path below its "applications" folder (or below the
    // folder scanned) without ".desktop", sub-folders joined with "-".
    QString id;
    QString name;                           // Name
    QHash<QString, QString> localizedNames; // Name[locale], by locale
    QString icon;                           // Icon: a theme name or an absolute path
    bool noDisplay = false;                 // NoDisplay=true
    bool hidden = false;                    // Hidden=true

    // Kept out of menus: an application that runs in the background only.
    bool isBackgroundOnly() const { return noDisplay || hidden; }

    // Reads an application's entry (DesktopEntryFile's rules). Nothing for a file that is not
    // a regular file, cannot be read, is larger than 1 MiB, is not UTF-8, has no "[Desktop
    // Entry]" group, or whose Type is not "Application". `canonicalFolder` is the file's folder
    // in canonical form when the caller knows it already.
    static std::optional<DesktopEntry> open(const QString& file, const QString& id, const QString& canonicalFolder = {});
    static std::optional<DesktopEntry> parse(const QByteArray& content, const QString& path, const QString& id);
    static std::optional<DesktopEntry> fromFile(const DesktopEntryFile& file, const QString& path, const QString& id);

    // Name[...] for a messages locale ("sr_RS.UTF-8@latin"), tried as lang_COUNTRY@MODIFIER,
    // lang_COUNTRY, lang@MODIFIER, lang; then Name.
    QString localizedName(const QString& locale) const;

    bool operator==(const DesktopEntry& other) const { return path == other.path; }
};

size_t qHash(const DesktopEntry& entry, size_t seed = 0);

using DesktopEntrySet = QSet<DesktopEntry>;

// The locale in which names are shown: LC_ALL, LC_MESSAGES or LANG, else the system's.
QString messagesLocale();

// The name under which an application is shown: its Name for the locale, its Name, or else
// its file name without the extension. Never empty.
QString appDisplayName(const DesktopEntry& entry, const QString& locale = messagesLocale());

} // namespace vx

Q_DECLARE_METATYPE(vx::DesktopEntry)
