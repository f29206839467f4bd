#include "documents/processing/ProcessingService.h"

#include "core/config/BundleIdentifier.h"
#include "core/runtime/Async.h"
#include "core/runtime/Log.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/processing/Embedder.h"
#include "documents/processing/FileProcessor.h"
#include "documents/processing/PauseController.h"

namespace vx {

namespace names = documentNotifications;
namespace keys = documentNotifications::keys;
using documentNotifications::value;

ProcessingService& ProcessingService::shared()
{
    static auto* service = new ProcessingService(FileProcessor::shared(), DocumentDatabase::shared(), Embedder::shared(),
                                                 PauseController::shared());
    return *service;
}

ProcessingService::ProcessingService(FileProcessing& processor, DocumentDatabase& database, Embedder& embedder,
                                     PauseController& pauseController, NotificationCenter& notifications,
                                     Scheduler& scheduler)
    : database_(database)
    , pauseController_(pauseController)
    , actor_(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".processingService"))
    , queue_(processor, database, embedder, notifications, scheduler, [this]() -> QCoro::Task<bool> {
        const bool paused = co_await isPaused();
        co_return !paused;
    })
{
    // In this order; each observer prints (all but the last) and hands over to the actor.
    subscriptions_.push_back(notifications.observe(names::pauseStateChanged, [this](const Notification& notification) {
        log::trace(log::documentsDiagnostics, QStringLiteral("pauseStateChanged: ") + names::describe(notification));
        tasks_.start(actor_, [this, notification] { return handlePauseStateChanged(notification); });
    }));
    subscriptions_.push_back(notifications.observe(names::filesDiscovered, [this](const Notification& notification) {
        log::trace(log::documentsDiagnostics, QStringLiteral("filesDiscovered: ") + names::describe(notification));
        tasks_.start(actor_, [this, notification] { return handleFilesDiscovered(notification); });
    }));
    subscriptions_.push_back(notifications.observe(names::fileChanged, [this](const Notification& notification) {
        log::trace(log::documentsDiagnostics, QStringLiteral("fileChanged: ") + names::describe(notification));
        tasks_.start(actor_, [this, notification] { return handleFileChanged(notification); });
    }));
    subscriptions_.push_back(notifications.observe(names::fileProcessed, [this](const Notification&) {
        tasks_.start(actor_, [this] { return handleFileProcessed(); });
    }));
    tasks_.start(actor_, [this] { return removeFilesGoneFromDisk(); });
}

QCoro::Task<void> ProcessingService::removeFilesGoneFromDisk()
{
    QStringList paths;
    try {
        paths = co_await database_.filePaths();
    } catch (...) {
        co_return; // the database cannot be read now; its records stay
    }
    for (const QString& path : std::as_const(paths)) {
        if (isGoneFromDisk(path))
            co_await queue_.removeFile(QUrl::fromLocalFile(path));
    }
}

ProcessingService::~ProcessingService()
{
    subscriptions_.clear();
    tasks_.waitUntilIdle();
}

QCoro::Task<bool> ProcessingService::isPaused()
{
    auto read = [this] { return pauseController_.isPaused(); };
    co_return co_await runOn(Executor::main(), std::move(read));
}

QCoro::Task<void> ProcessingService::handlePauseStateChanged(Notification notification)
{
    // The notification's value decides, not the controller's state now.
    if (value<bool>(notification.userInfo, keys::isPaused).value_or(false))
        co_await queue_.pauseProcessing();
    else
        co_await queue_.processNext();
}

QCoro::Task<void> ProcessingService::handleFilesDiscovered(Notification notification)
{
    const auto urls = value<QList<QUrl>>(notification.userInfo, keys::urls);
    if (!urls || urls->isEmpty())
        co_return;
    QSet<QUrl> discovered(urls->cbegin(), urls->cend());
    co_await queue_.enqueue(std::move(discovered));
    const bool paused = co_await isPaused();
    if (!paused)
        co_await queue_.processNext();
}

QCoro::Task<void> ProcessingService::handleFileChanged(Notification notification)
{
    const auto url = value<QUrl>(notification.userInfo, keys::url);
    if (!url)
        co_return;
    const QString kind = value<QString>(notification.userInfo, keys::kind).value_or(names::kinds::modified);
    if (kind == names::kinds::deleted) {
        co_await queue_.removeFile(*url);
        co_return;
    }
    // The file itself is queued when the debounce ends; this keeps queued files moving.
    co_await queue_.scheduleChange(*url);
    const bool paused = co_await isPaused();
    if (!paused)
        co_await queue_.processNext();
}

QCoro::Task<void> ProcessingService::handleFileProcessed()
{
    const bool paused = co_await isPaused();
    if (!paused)
        co_await queue_.processNext();
}

} // namespace vx
