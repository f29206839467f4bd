#include "tests/documents/database/DatabaseSupport.h"

#include "documents/database/DocumentDatabase.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

using namespace vx;
using namespace vx::test;

namespace {

const char* const databaseVariable = "VX_DURABILITY_DATABASE";
const char* const firstVersionVariable = "VX_DURABILITY_FIRST_VERSION";

// Version v of the files saved in a loop: 20 paths, each save replacing an earlier one with
// another number of chunks, every value tagged with the version.
QString pathOf(qint64 version)
{
    return u"/docs/file-%1.txt"_qs.arg(version % 20);
}

int chunkCountOf(qint64 version)
{
    return 1 + int(version % 50);
}

QString hashOf(qint64 version)
{
    return u"hash-%1"_qs.arg(version);
}

std::vector<ChunkRecord> chunksOf(qint64 version)
{
    std::vector<ChunkRecord> chunks;
    for (int i = 0; i < chunkCountOf(version); ++i) {
        std::vector<float> embedding(256, float(version));
        embedding[0] = float(i);
        chunks.push_back({pathOf(version),
                          hashOf(version),
                          {ChunkIndexType::chunk, i},
                          u"version %1 chunk %2 "_qs.arg(version).arg(i).repeated(20),
                          ChunkEmbedding::fromFloats(embedding)});
    }
    return chunks;
}

} // namespace

// Run by DurabilityTest in a child process: saves versions until it is killed, printing each
// version once its save has returned.
TEST(DurabilityChild, SavesUntilKilled)
{
    const QString path = qEnvironmentVariable(databaseVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of DurabilityTest";
    DocumentDatabase database(path);
    for (qint64 version = qEnvironmentVariableIntValue(firstVersionVariable);; ++version) {
        FileRecord record = fileRecord(pathOf(version), hashOf(version));
        resultOf(database.saveFile(record, chunksOf(version)));
        std::printf("saved %lld\n", static_cast<long long>(version));
        std::fflush(stdout);
    }
}

TEST(DurabilityTest, AKilledWriterLeavesEveryCommittedFileWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"documents.sqlite3"_qs);
    QHash<QString, qint64> committed; // path -> latest version reported saved
    qint64 nextVersion = 0;

    for (int round = 0; round < 4; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(databaseVariable), path);
        environment.insert(QString::fromLatin1(firstVersionVariable), QString::number(nextVersion));
        child.setProcessEnvironment(environment);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({u"--gtest_filter=DurabilityChild.SavesUntilKilled"_qs});
        child.setStandardInputFile(QProcess::nullDevice());
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));

        // Kill after a number of saves that differs by round, to land at varied points.
        const int saves = 60 + 37 * round;
        int seen = 0;
        QByteArray pending;
        while (seen < saves) {
            ASSERT_TRUE(child.waitForReadyRead(30000)) << "the writer stopped reporting saves";
            pending += child.readAllStandardOutput();
            qsizetype newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(newline);
                pending.remove(0, newline + 1);
                if (!line.startsWith("saved "))
                    continue;
                const qint64 version = line.mid(6).toLongLong();
                committed[pathOf(version)] = version;
                nextVersion = std::max(nextVersion, version + 1);
                ++seen;
            }
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // A save in flight may have committed without being reported; the next round starts after it.
        nextVersion += 1;

        RawDatabase raw(path);
        EXPECT_EQ(raw.column("PRAGMA integrity_check"), QStringList{u"ok"_qs}) << "round " << round;
        EXPECT_EQ(raw.integer("PRAGMA foreign_key_check"), -1) << "no orphaned chunks";
    }

    DocumentDatabase database(path);
    const auto files = resultOf(database.pendingUploads());
    EXPECT_EQ(qsizetype(files.size()), committed.size());
    for (const FileRecord& file : files) {
        const qint64 version = file.hash.mid(5).toLongLong();
        ASSERT_EQ(file.path, pathOf(version));
        EXPECT_GE(version, committed.value(file.path)) << "a save that was reported is never lost";
        const auto chunks = resultOf(database.getChunks(file.path));
        ASSERT_EQ(int(chunks.size()), chunkCountOf(version)) << file.path.toStdString();
        const auto expected = chunksOf(version);
        for (const ChunkRecord& chunk : chunks) {
            ASSERT_GE(chunk.index.value, 0);
            ASSERT_LT(chunk.index.value, qint64(expected.size()));
            const ChunkRecord& original = expected[size_t(chunk.index.value)];
            EXPECT_EQ(chunk.fileHash, file.hash);
            EXPECT_EQ(chunk.text, original.text);
            EXPECT_EQ(chunk.embedding.bytes(), original.embedding.bytes());
        }
    }
}
