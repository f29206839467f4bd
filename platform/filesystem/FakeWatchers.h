#pragma once

#include "platform/filesystem/DirectoryWatcher.h"
#include "platform/filesystem/FileSystemWatcher.h"

#include <QList>

namespace vx {

// A directory watcher for tests: the test says when the folder changed.
class FakeDirectoryWatcher final : public DirectoryWatcher {
public:
    FakeDirectoryWatcher(QString path, std::function<void()> onChange);
    ~FakeDirectoryWatcher() override;

    void startMonitoring() override;
    void stopMonitoring() override;
    QString path() const override { return path_; }
    bool isMonitoring() const override { return monitoring_; }

    // Calls `onChange` at once while monitoring (the real watcher does so half a second
    // after a change).
    void change();

    // Makes fake watchers that `made` lists while they exist (the list must outlive them).
    static Factory factory(QList<FakeDirectoryWatcher*>& made);

private:
    const QString path_;
    const std::function<void()> onChange_;
    bool monitoring_ = false;
    QList<FakeDirectoryWatcher*>* made_ = nullptr;
};

// A tree watcher for tests: records what it watches; the test hands over changes and rescan
// hints, which reach the owner only while it runs.
class FakeFileSystemWatcher final : public FileSystemWatcher {
public:
    explicit FakeFileSystemWatcher(Callback callback, RescanHint rescanHint = {});

    QCoro::Task<void> start(QStringList paths) override;
    QCoro::Task<void> stop() override;

    bool isRunning() const { return !paths_.isEmpty(); }
    const QStringList& paths() const { return paths_; }
    int starts() const { return starts_; }

    // What the real watcher delivers after its quiet period.
    void deliver(const QSet<QUrl>& urls);
    void hintRescan(const QUrl& folder);

private:
    const Callback callback_;
    const RescanHint rescanHint_;
    QStringList paths_;
    int starts_ = 0;
};

} // namespace vx
