#include "platform/filesystem/FakeWatchers.h"

namespace vx {

FakeDirectoryWatcher::FakeDirectoryWatcher(QString path, std::function<void()> onChange)
    : path_(std::move(path))
    , onChange_(std::move(onChange))
{
}

FakeDirectoryWatcher::~FakeDirectoryWatcher()
{
    if (made_)
        made_->removeAll(this);
}

void FakeDirectoryWatcher::startMonitoring()
{
    monitoring_ = true;
}

void FakeDirectoryWatcher::stopMonitoring()
{
    monitoring_ = false;
}

void FakeDirectoryWatcher::change()
{
    if (monitoring_)
        onChange_();
}

DirectoryWatcher::Factory FakeDirectoryWatcher::factory(QList<FakeDirectoryWatcher*>& made)
{
    return [&made](const QString& path, std::function<void()> onChange) -> std::unique_ptr<DirectoryWatcher> {
        auto watcher = std::make_unique<FakeDirectoryWatcher>(path, std::move(onChange));
        watcher->made_ = &made;
        made.push_back(watcher.get());
        return watcher;
    };
}

FakeFileSystemWatcher::FakeFileSystemWatcher(Callback callback, RescanHint rescanHint)
    : callback_(std::move(callback))
    , rescanHint_(std::move(rescanHint))
{
}

QCoro::Task<void> FakeFileSystemWatcher::start(QStringList paths)
{
    paths_ = std::move(paths);
    ++starts_;
    co_return;
}

QCoro::Task<void> FakeFileSystemWatcher::stop()
{
    paths_.clear();
    co_return;
}

void FakeFileSystemWatcher::deliver(const QSet<QUrl>& urls)
{
    if (isRunning() && !urls.isEmpty())
        callback_(urls);
}

void FakeFileSystemWatcher::hintRescan(const QUrl& folder)
{
    if (isRunning() && rescanHint_)
        rescanHint_(folder);
}

} // namespace vx
