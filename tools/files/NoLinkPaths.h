#pragma once

// Paths the model chooses are opened without following a symbolic link anywhere in them: a
// folder swapped for a link between the user's answer and the access is not entered. Where a
// link is involved, the user is shown (and approves) the real location.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::tools {

// A folder as the file system knows it, whatever its path: approvals are bound to it, so a
// folder put in the place of another one is not the approved one.
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FolderIdentity&) const = default;
    // "device:inode", as stored with standing approvals.
    QString toString() const;
    static std::optional<FolderIdentity> fromString(const QString& text);
};

// Opens an absolute path component by component from the root, each with O_NOFOLLOW: -1
// with errno set when a component is missing, not a folder or a link (ELOOP or ENOTDIR).
// `flags` are those of the last component (O_NOFOLLOW and O_CLOEXEC are added).
int openWithoutLinks(const QByteArray& absolutePath, int flags);
// The identity of the folder at an absolute path reached without links and the descriptor
// opened for it (O_PATH; the caller closes it); nothing when it cannot be opened so.
std::optional<FolderIdentity> identityOfDescriptor(int descriptor);
std::optional<FolderIdentity> folderIdentityWithoutLinks(const QString& absolutePath);
// The path with every link resolved, in absolute form; nothing when it does not resolve.
std::optional<QString> realLocation(const QString& path);

} // namespace vx::tools
