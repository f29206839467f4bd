#pragma once

#include "core/notifications/NotificationCenter.h"
#include "documents/processing/FileProcessor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What the tests of the document pipeline share: a recorder of notifications, a file processor
// whose files finish when the test says so, and prose that passes the meaningful-text test.
namespace vx::test {

// Records the notifications of the given names, from whichever thread posts them.
class NotificationRecorder {
public:
    NotificationRecorder(NotificationCenter& center, const QStringList& names);

    int count(const QString& name) const;
    QList<Notification> all(const QString& name) const;
    std::optional<Notification> last(const QString& name) const;
    // Every notification in the order posted.
    QList<Notification> history() const;
    void clear();

private:
    mutable std::mutex mutex_;
    QList<Notification> received_;
    std::vector<Subscription> subscriptions_;
};

// A file processor that holds every file until the test lets it go, with a record made from
// the file's name (or the failure the test names); a file whose stored hash is that record's
// comes out unchanged.
class GatedProcessor final : public FileProcessing {
public:
    using FileProcessing::process;
    QCoro::Task<ProcessedFile> process(QUrl url, std::optional<QString> storedHash) override;

    // Files held now, oldest first (a file may be held twice: an old and a new run).
    QList<QUrl> held() const;
    int heldCount() const;
    // How often process() was called for the file.
    int calls(const QUrl& url) const;
    int totalCalls() const;

    // Lets the oldest held run of the file end with a record, or with this failure.
    void succeed(const QUrl& url);
    void fail(const QUrl& url, const QString& message);
    // Ends it as a file whose embedding found no model to run.
    void lackModel(const QUrl& url, const QString& reason);
    void succeedAll();
    // Lets every held run succeed, and every later one pass at once (before the queue goes:
    // a finished file may start the next).
    void openAll();
    // Holds later runs again.
    void closeAll();

    // The record a successful run gives: the file's own size and date when it exists.
    static ProcessedFile resultFor(const QUrl& url);

private:
    struct Gate;
    struct Awaiter;
    void release(const QUrl& url, std::exception_ptr failure);

    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<Gate>> held_;
    bool open_ = false;
    QHash<QUrl, int> calls_;
};

// A temporary folder whose path has no component that the scanner excludes: the system's
// temporary folder is "/tmp", and "tmp" is one of the excluded names.
QString scratchTemplate();

// `sentences` sentences of plain English prose, numbered by `seed` so texts differ.
QString prose(int sentences, int seed = 0);
// Writes `content` at `relativePath` below `root`, making folders on the way; the path.
QString writeTextFile(const QString& root, const QString& relativePath, const QByteArray& content);

} // namespace vx::test
