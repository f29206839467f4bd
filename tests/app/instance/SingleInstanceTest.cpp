// One running instance per user: the socket later launches reach, the lock beside it, and
// what an instance leaves behind as it quits while the next one starts.
#include "app/instance/SingleInstance.h"
#include "platform/webauth/RedirectHandoff.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <unistd.h>

using namespace vx;

namespace {

// Whether a listener serves the path now; a connection to a removed or replaced file fails.
bool isServed(const QString& socket)
{
    QLocalSocket client;
    client.connectToServer(socket);
    return client.waitForConnected(3000);
}

} // namespace

TEST(SingleInstance, ASocketLeftByAnEndedProcessIsReplacedAndUserOnly)
{
    QTemporaryDir runtime;
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("instance"));
    {
        // A listener whose process "ended" without removing its socket file.
        QLocalServer stale;
        stale.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(stale.listen(socket));
        stale.close();
        QFile placeholder(socket);
        if (!placeholder.exists()) {
            ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
        }
    }
    SingleInstance instance(socket);
    ASSERT_TRUE(instance.listen());
    const QFileInfo info(socket);
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

// Two launches at the same moment: the second never takes the first's socket away.
TEST(SingleInstance, ASecondInstanceStartingAtOnceLeavesTheFirstsSocket)
{
    QTemporaryDir runtime;
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("instance"));
    SingleInstance first(socket);
    ASSERT_TRUE(first.listen());
    SingleInstance second(socket);
    EXPECT_FALSE(second.listen());
    QLocalSocket client;
    client.connectToServer(socket);
    ASSERT_TRUE(client.waitForConnected(3000));
    ASSERT_TRUE(test::waitUntil([&] { return first.findChild<QLocalSocket*>() != nullptr; }));
}

// Without a runtime folder, the sockets live in a folder of the application's own that only
// this user may enter, never in the shared temporary folder.
TEST(SingleInstance, WithoutARuntimeFolderTheSocketsAreInAPrivateFolder)
{
    QTemporaryDir home;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    const QString instance = SingleInstance::defaultServerName();
    const QString redirect = redirectHandoffSocketPath();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_CACHE_HOME", savedCache);
    for (const QString& path : {instance, redirect}) {
        EXPECT_TRUE(path.startsWith(home.filePath(QStringLiteral("cache/")))) << path.toStdString();
        const QFileInfo folder(QFileInfo(path).path());
        EXPECT_TRUE(folder.isDir()) << path.toStdString();
        EXPECT_EQ(folder.ownerId(), ::getuid());
        EXPECT_EQ(folder.permissions()
                      & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                         | QFile::ExeOther),
                  QFile::Permissions())
            << path.toStdString();
    }
}

// An instance quitting just as the next one starts: the next one may take the lock as soon as
// the first lets go of it, so the first must have closed its socket by then; closing it later
// would remove the file the next one has just made.
TEST(SingleInstance, AnInstanceQuittingLeavesTheNextOnesSocket)
{
    QTemporaryDir runtime;
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("instance"));
    auto quitting = std::make_unique<SingleInstance>(socket);
    ASSERT_TRUE(quitting->listen());
    SingleInstance next(socket);
    EXPECT_FALSE(next.listen());

    // The next launch tries again at the last moment of the first one's life.
    bool nextListened = false;
    QObject::connect(quitting.get(), &QObject::destroyed, [&] { nextListened = next.listen(); });
    quitting.reset();
    ASSERT_TRUE(nextListened);
    EXPECT_TRUE(QFileInfo::exists(socket));
    // The socket at the path is the next one's.
    QLocalSocket client;
    client.connectToServer(socket);
    ASSERT_TRUE(client.waitForConnected(3000));
    ASSERT_TRUE(test::waitUntil([&] { return next.findChild<QLocalSocket*>() != nullptr; }));
}

// Two launches round after round on two threads, each taking the instance as soon as the
// other quits: whenever one holds it and the one before it is gone, the socket at the path is
// the holder's.
TEST(SingleInstance, TheSocketAlwaysBelongsToTheLiveHolder)
{
    QTemporaryDir runtime;
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("instance"));
    constexpr int rounds = 400;

    std::mutex mutex;
    std::condition_variable changed;
    int taken = 0; // how many times an instance has taken the socket
    int gone = 0;  // how many of those have quit since
    std::atomic<int> lost{0};

    auto launches = [&] {
        for (;;) {
            auto instance = std::make_unique<SingleInstance>(socket);
            int turn = -1;
            while (turn < 0) {
                {
                    std::lock_guard lock(mutex);
                    if (taken >= rounds)
                        return;
                }
                if (instance->listen()) {
                    std::lock_guard lock(mutex);
                    if (taken >= rounds)
                        return;
                    turn = taken++;
                } else {
                    QThread::yieldCurrentThread();
                }
            }
            {
                // Once the one before has quit for good, the path must be this one's.
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return gone == turn; });
            }
            if (!isServed(socket))
                ++lost;
            instance.reset();
            {
                std::lock_guard lock(mutex);
                ++gone;
            }
            changed.notify_all();
        }
    };
    std::unique_ptr<QThread> first(QThread::create(launches));
    std::unique_ptr<QThread> second(QThread::create(launches));
    first->start();
    second->start();
    ASSERT_TRUE(first->wait());
    ASSERT_TRUE(second->wait());
    EXPECT_EQ(taken, rounds);
    EXPECT_EQ(gone, rounds);
    EXPECT_EQ(lost.load(), 0);
}
