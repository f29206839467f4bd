#include "documents/database/sqlite/SQLite.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

namespace vx::sqlite {

SQLiteError::SQLiteError(int code, int extendedCode, const QString& message)
    : Error(QStringLiteral("SQLite error %1: %2").arg(code).arg(message))
    , code_(code)
    , extendedCode_(extendedCode)
{
}

bool SQLiteError::isDamage() const noexcept
{
    return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB;
}

void Statement::check(int result) const
{
    if (result != SQLITE_OK)
        connection_.fail(result);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(statement_, index, sqlite3_int64(value)));
    return *this;
}

Statement& Statement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    check(sqlite3_bind_text64(statement_, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& bytes)
{
    // A zero-length blob, not NULL, for an empty array.
    check(sqlite3_bind_blob64(statement_, index, bytes.isEmpty() ? "" : bytes.constData(), sqlite3_uint64(bytes.size()),
                              SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindUtf8InPlace(int index, const QByteArray& utf8)
{
    check(sqlite3_bind_text64(statement_, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindBlobInPlace(int index, const QByteArray& bytes)
{
    check(sqlite3_bind_blob64(statement_, index, bytes.isEmpty() ? "" : bytes.constData(), sqlite3_uint64(bytes.size()),
                              SQLITE_STATIC));
    return *this;
}

Statement& Statement::bindNull(int index)
{
    check(sqlite3_bind_null(statement_, index));
    return *this;
}

bool Statement::step()
{
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    sqlite3_reset(statement_);
    connection_.fail(result);
}

void Statement::execute()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement_, column));
}

QByteArray Statement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArray(data, sqlite3_column_bytes(statement_, column));
}

Connection::Connection(const QString& path)
{
    // The database (and the journals SQLite makes with its mode) are the user's alone,
    // whatever the umask: made 0600 here when new, narrowed when an own file is wider.
    const QByteArray encoded = QFile::encodeName(path);
    if (!path.isEmpty() && !path.startsWith(QLatin1Char(':'))) {
        const int made = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (made >= 0) {
            struct stat status {};
            if (::fstat(made, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid()
                && (status.st_mode & 077) != 0)
                ::fchmod(made, 0600);
            ::close(made);
        }
    }
    const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(result));
        const int extended = db_ ? sqlite3_extended_errcode(db_) : result;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SQLiteError(result & 0xFF, extended, message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection()
{
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement->statement_);
    statements_.clear();
    sqlite3_close_v2(db_);
}

void Connection::fail(int result) const
{
    throw SQLiteError(result & 0xFF, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
}

ScopedStatement Connection::statement(const QString& sql)
{
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        const int result =
            sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        if (result != SQLITE_OK)
            fail(result);
        found = statements_.emplace(sql, std::unique_ptr<Statement>(new Statement(*this, prepared))).first;
    }
    return ScopedStatement(*found->second);
}

void Connection::execute(const char* sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_free(message);
        throw SQLiteError(result & 0xFF, sqlite3_extended_errcode(db_), text);
    }
}

std::int64_t Connection::changes() const
{
    return sqlite3_changes64(db_);
}

void Connection::setBusyTimeout(int milliseconds)
{
    const int result = sqlite3_busy_timeout(db_, milliseconds);
    if (result != SQLITE_OK)
        fail(result);
}

Transaction::Transaction(Connection& connection) : connection_(connection)
{
    connection_.execute("BEGIN DEFERRED TRANSACTION");
}

Transaction::~Transaction()
{
    if (open_ && !sqlite3_get_autocommit(connection_.handle()))
        sqlite3_exec(connection_.handle(), "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    connection_.execute("COMMIT TRANSACTION");
    open_ = false;
}

QString placeholderGroups(int rows, int columns)
{
    QString group = QStringLiteral("(");
    for (int column = 0; column < columns; ++column)
        group += column == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    group += u')';
    QString sql;
    sql.reserve((group.size() + 2) * rows);
    for (int row = 0; row < rows; ++row) {
        if (row > 0)
            sql += QStringLiteral(", ");
        sql += group;
    }
    return sql;
}

QString placeholderGroups(int rows, int columns, std::initializer_list<int> shared)
{
    QString sql;
    int next = int(shared.size()) + 1;
    for (int row = 0; row < rows; ++row) {
        sql += row == 0 ? QStringLiteral("(") : QStringLiteral(", (");
        for (int column = 0; column < columns; ++column) {
            int number = 0;
            for (int i = 0; i < int(shared.size()); ++i)
                if (shared.begin()[i] == column)
                    number = i + 1;
            if (column > 0)
                sql += QStringLiteral(", ");
            sql += u'?' + QString::number(number ? number : next++);
        }
        sql += u')';
    }
    return sql;
}

} // namespace vx::sqlite
