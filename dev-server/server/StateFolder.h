#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::devserver {

// Where the development server keeps what a real server keeps across restarts: its signing
// key, the sessions it issued tokens for, and each session's conversations and uploads, so
// that a restarted server still knows a signed-in application. The folder and its files are
// the user's alone (0700 and 0600); tokens are kept only as digests. Without a folder, the
// server keeps everything in memory.
class StateFolder {
public:
    // Makes the folder when it is missing. Not valid when it cannot be made or is not a
    // folder the user alone can read.
    explicit StateFolder(QString path);

    bool isValid() const { return valid_; }
    const QString& path() const { return path_; }

    // The file's bytes; nothing when it does not exist or cannot be read.
    std::optional<QByteArray> read(const QString& name) const;
    // Replaces the file at once (a reader sees the old or the new file whole); false on failure.
    bool write(const QString& name, const QByteArray& bytes) const;
    bool remove(const QString& name) const;

private:
    QString path_;
    bool valid_ = false;
};

} // namespace vx::devserver
