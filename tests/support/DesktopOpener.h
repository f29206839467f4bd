#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace vx::test {

// The desktop's URL opener played by a test: an "xdg-open" first on PATH (for this process and
// every process it starts) that appends the argument it is handed to a log and exits with the
// status asked for. `handed` is emitted for each argument, on this thread, as the log grows.
// PATH is as it was once this object is gone.
class FakeXdgOpen : public QObject {
    Q_OBJECT
public:
    explicit FakeXdgOpen(int exitStatus = 0, QObject* parent = nullptr);
    ~FakeXdgOpen() override;

    // The status the next runs exit with (0 opened; 3 or 4, as xdg-open when nothing opens it).
    void setExitStatus(int status);
    // What it was handed so far, oldest first.
    const QStringList& arguments() const { return arguments_; }
    QString binFolder() const { return folder_.filePath(QStringLiteral("bin")); }

Q_SIGNALS:
    void handed(const QString& argument);

private:
    void poll();

    QTemporaryDir folder_;
    QByteArray oldPath_;
    QStringList arguments_;
    qint64 read_ = 0;
    QTimer poller_;
};

// What a browser does with a local page (a file URL or a path, as xdg-open hands it on): reads
// the file and goes where its refresh sends it. Nothing when the file cannot be read or sends
// nowhere.
std::optional<QUrl> followLocalPage(const QString& fileUrlOrPath);

} // namespace vx::test
