#include "tests/documents/support/PipelineSupport.h"

#include "core/runtime/Error.h"
#include "core/runtime/Executor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::test {

NotificationRecorder::NotificationRecorder(NotificationCenter& center, const QStringList& names)
{
    for (const QString& name : names) {
        subscriptions_.push_back(center.observe(name, [this](const Notification& notification) {
            std::lock_guard lock(mutex_);
            received_.append(notification);
        }));
    }
}

int NotificationRecorder::count(const QString& name) const
{
    return int(all(name).size());
}

QList<Notification> NotificationRecorder::all(const QString& name) const
{
    std::lock_guard lock(mutex_);
    QList<Notification> matching;
    for (const Notification& notification : received_) {
        if (notification.name == name)
            matching.append(notification);
    }
    return matching;
}

std::optional<Notification> NotificationRecorder::last(const QString& name) const
{
    const auto matching = all(name);
    if (matching.isEmpty())
        return std::nullopt;
    return matching.last();
}

QList<Notification> NotificationRecorder::history() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void NotificationRecorder::clear()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

struct GatedProcessor::Gate {
    QUrl url;
    Executor* executor = nullptr;
    bool opened = false;
    std::exception_ptr failure;
    std::coroutine_handle<> waiting;
};

struct GatedProcessor::Awaiter {
    GatedProcessor& processor;
    std::shared_ptr<Gate> gate;
    bool await_ready() const
    {
        std::lock_guard lock(processor.mutex_);
        return gate->opened;
    }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(processor.mutex_);
        if (gate->opened)
            return false;
        gate->waiting = handle;
        return true;
    }
    void await_resume() const {}
};

QCoro::Task<ProcessedFile> GatedProcessor::process(QUrl url, std::optional<QString> storedHash)
{
    auto gate = std::make_shared<Gate>();
    gate->url = url;
    gate->executor = Executor::current();
    {
        std::lock_guard lock(mutex_);
        ++calls_[url];
        if (open_)
            gate->opened = true;
        else
            held_.push_back(gate);
    }
    // Named: g++ 12 destroys an awaiter written inside co_await twice.
    Awaiter awaiter{*this, gate};
    co_await awaiter;
    if (gate->failure)
        std::rethrow_exception(gate->failure);
    ProcessedFile result = resultFor(url);
    if (storedHash && *storedHash == result.record.hash) {
        result.chunks.clear();
        result.unchanged = true;
    }
    co_return result;
}

QList<QUrl> GatedProcessor::held() const
{
    std::lock_guard lock(mutex_);
    QList<QUrl> urls;
    for (const auto& gate : held_)
        urls.append(gate->url);
    return urls;
}

int GatedProcessor::heldCount() const
{
    std::lock_guard lock(mutex_);
    return int(held_.size());
}

int GatedProcessor::calls(const QUrl& url) const
{
    std::lock_guard lock(mutex_);
    return calls_.value(url);
}

int GatedProcessor::totalCalls() const
{
    std::lock_guard lock(mutex_);
    int total = 0;
    for (int count : calls_)
        total += count;
    return total;
}

void GatedProcessor::succeed(const QUrl& url)
{
    release(url, nullptr);
}

void GatedProcessor::fail(const QUrl& url, const QString& message)
{
    release(url, std::make_exception_ptr(Error(message)));
}

void GatedProcessor::lackModel(const QUrl& url, const QString& reason)
{
    release(url, std::make_exception_ptr(FileProcessor::ProcessingError::modelUnavailable(reason)));
}

void GatedProcessor::succeedAll()
{
    for (const QUrl& url : held())
        succeed(url);
}

void GatedProcessor::openAll()
{
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    succeedAll();
}

void GatedProcessor::closeAll()
{
    std::lock_guard lock(mutex_);
    open_ = false;
}

void GatedProcessor::release(const QUrl& url, std::exception_ptr failure)
{
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(held_.begin(), held_.end(), [&](const auto& held) { return held->url == url; });
        ASSERT_NE(found, held_.end()) << "not held: " << url.toString().toStdString();
        gate = *found;
        held_.erase(found);
        gate->opened = true;
        gate->failure = std::move(failure);
    }
    if (gate->waiting)
        gate->executor->post([handle = gate->waiting] { handle.resume(); });
}

ProcessedFile GatedProcessor::resultFor(const QUrl& url)
{
    using namespace std::chrono;
    ProcessedFile result;
    const QString path = url.toLocalFile();
    result.record.path = path;
    result.record.hash = QString::fromLatin1(QByteArray(path.toUtf8()).toHex().right(64).rightJustified(64, '0'));
    result.record.uti = QStringLiteral("public.plain-text");
    result.record.size = 10;
    result.record.createdAt = TimePoint(sys_days{2025y / May / 1});
    result.record.modifiedAt = TimePoint(sys_days{2100y / January / 1});
    // As the file is on disk, so that it is not taken again until it changes.
    if (const auto stamp = fileStamp(path)) {
        result.record.size = stamp->size;
        result.record.modifiedAt = stamp->modifiedAt;
    }
    result.record.indexedAt = TimePoint(sys_days{2025y / May / 2});
    result.chunks.push_back(ChunkRecord{path,
                                        result.record.hash,
                                        {ChunkIndexType::chunk, 0},
                                        QStringLiteral("text"),
                                        ChunkEmbedding::fromFloats({0.5f, -0.5f})});
    return result;
}

QString scratchTemplate()
{
    for (const QString& base : {QStringLiteral("/dev/shm"), QDir::homePath()}) {
        const QFileInfo info(base);
        if (info.isDir() && info.isWritable())
            return base + QStringLiteral("/vextaro-test-XXXXXX");
    }
    return QDir::tempPath() + QStringLiteral("/vextaro-test-XXXXXX");
}

QString prose(int sentences, int seed)
{
    static const QStringList parts = {
        QStringLiteral("The committee reviewed the quarterly budget and approved the new library building."),
        QStringLiteral("Our garden produced more tomatoes this summer than in any year before."),
        QStringLiteral("She wrote a long letter to her grandmother about the journey across the mountains."),
        QStringLiteral("The museum will open a new exhibition about the history of printing next month."),
        QStringLiteral("Every morning the baker prepares fresh bread before the town wakes up."),
    };
    QStringList text;
    for (int i = 0; i < sentences; ++i)
        text.append(parts[(i + seed) % parts.size()] + QStringLiteral(" (%1.%2)").arg(seed).arg(i));
    return text.join(u' ');
}

QString writeTextFile(const QString& root, const QString& relativePath, const QByteArray& content)
{
    const QString path = QDir(root).filePath(relativePath);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    return path;
}

} // namespace vx::test
