#include "core/files/LocalPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

TEST(LocalPaths, EveryNameComesBackToItsOwnBytes)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        bool text;
    };
    const std::vector<Row> rows = {
        {"ASCII", "/home/ada/notes.txt", true},
        {"UTF-8", "/home/ada/caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80.md", true},
        {"Latin-1", "/home/ada/caf\xe9-latin1.txt", false},
        {"a lone continuation byte", "a\x80z", false},
        {"a sequence cut short at the end", "end\xe6\x97", false},
        {"an overlong slash", "x\xc0\xafy", false},
        {"an encoded surrogate", "s\xed\xb2\x80t", false},
        {"past Unicode", "\xf4\x90\x80\x80", false},
        {"every high byte", QByteArray("\x80\x81\xfe\xff"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = localPaths::fromBytes(row.bytes);
        EXPECT_EQ(localPaths::toBytes(path), row.bytes);
        EXPECT_EQ(localPaths::isText(path), row.text);
        if (row.text) {
            EXPECT_EQ(path, QString::fromUtf8(row.bytes));
        }
    }
    // Two names that differ only in bytes that are not UTF-8 stay apart, unlike Qt's reading.
    EXPECT_NE(localPaths::fromBytes("caf\xe9"), localPaths::fromBytes("caf\xe8"));
    EXPECT_EQ(QFile::decodeName("caf\xe9"), QFile::decodeName("caf\xe8"));
    EXPECT_EQ(localPaths::displayed(localPaths::fromBytes("caf\xe9.txt")), QStringLiteral("caf\uFFFD.txt"));
}

TEST(LocalPaths, AFileNamedInLatin1IsFoundUnderItsPath)
{
    QTemporaryDir folder;
    const QByteArray bytes = QFile::encodeName(folder.path()) + "/r\xe9sum\xe9.txt";
    const int descriptor = ::open(bytes.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    const QString path = localPaths::fromBytes(bytes);
    struct stat info {};
    EXPECT_EQ(::stat(localPaths::toBytes(path).constData(), &info), 0);
    EXPECT_NE(::stat(QFile::encodeName(QFile::decodeName(bytes)).constData(), &info), 0);
}

} // namespace
} // namespace vx
