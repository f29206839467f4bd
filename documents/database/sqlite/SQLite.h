#pragma once

#include "core/runtime/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// A small typed layer over SQLite's C API: statements are prepared once per connection and
// kept, and every value reaches SQL through a bound parameter.
namespace vx::sqlite {

// A failed SQLite call: the result code and SQLite's message.
class SQLiteError : public Error {
public:
    SQLiteError(int code, int extendedCode, const QString& message);

    int code() const noexcept { return code_; }
    int extendedCode() const noexcept { return extendedCode_; }
    // The file is not a database or is damaged (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool isDamage() const noexcept;

private:
    int code_;
    int extendedCode_;
};

class Connection;

// A prepared statement, reset for its next use each time it is handed out. Parameters are
// numbered from 1, columns from 0.
class Statement {
public:
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const QString& text);
    Statement& bindBlob(int index, const QByteArray& bytes);
    Statement& bindNull(int index);
    // Binds without a copy: the bytes must stay unchanged until the statement is reset.
    Statement& bindUtf8InPlace(int index, const QByteArray& utf8);
    Statement& bindBlobInPlace(int index, const QByteArray& bytes);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }

    // Runs to the next row; false when there is none.
    bool step();
    // Runs a statement that returns no rows.
    void execute();
    // Ends the current run (and the read it holds) and clears the bindings.
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    friend class Connection;
    Statement(Connection& connection, sqlite3_stmt* statement) : connection_(connection), statement_(statement) {}
    void check(int result) const;
    Connection& connection_;
    sqlite3_stmt* statement_;
};

// A statement handed out for one use: reset when it goes out of scope, so that no finished
// or abandoned read keeps its snapshot of the database open.
class ScopedStatement {
public:
    explicit ScopedStatement(Statement& statement) : statement_(&statement) {}
    ~ScopedStatement() { statement_->reset(); }
    ScopedStatement(const ScopedStatement&) = delete;
    ScopedStatement& operator=(const ScopedStatement&) = delete;

    Statement* operator->() const { return statement_; }
    Statement& operator*() const { return *statement_; }

private:
    Statement* statement_;
};

// One open database connection, used on one thread at a time.
class Connection {
public:
    // Opens read-write, creating the file when missing. Throws SQLiteError.
    explicit Connection(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The statement for `sql`, prepared on first use and kept. `sql` must be fixed text of
    // the program, never built from data.
    ScopedStatement statement(const QString& sql);
    // Runs fixed SQL (one or more statements without parameters).
    void execute(const char* sql);
    void setBusyTimeout(int milliseconds);

    sqlite3* handle() const { return db_; }
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    [[noreturn]] void fail(int result) const;

private:
    sqlite3* db_ = nullptr;
    std::map<QString, std::unique_ptr<Statement>> statements_;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    // "BEGIN DEFERRED TRANSACTION".
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // "COMMIT TRANSACTION".
    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

// "(?, ?, ?), (?, ?, ?)": the placeholders of a multi-row insert of `rows` rows of `columns`
// values.
QString placeholderGroups(int rows, int columns);
// The same with numbered parameters, where the columns listed in `shared` (0-based) take the
// same value in every row: ?1, ?2, ... are those, in the order listed, and the other columns
// number on from there row by row. For (rows 2, columns 3, shared {0}): "(?1, ?2, ?3), (?1, ?4, ?5)".
QString placeholderGroups(int rows, int columns, std::initializer_list<int> shared);

} // namespace vx::sqlite
