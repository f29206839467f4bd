#pragma once

#include "documents/records/DocumentRecords.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <vector>

// Looking at a document database file directly, beside the code under test.
namespace vx::test {

class RawDatabase {
public:
    explicit RawDatabase(const QString& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // The first column of every row of a fixed query.
    QStringList column(const char* sql) const;
    qint64 integer(const char* sql) const;
    void execute(const char* sql) const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

FileRecord fileRecord(const QString& path, const QString& hash);
std::vector<ChunkRecord> chunkRecords(const QString& path, const QString& hash, int count,
                                      ChunkIndexType type = ChunkIndexType::chunk);

} // namespace vx::test
