#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace vx {

// Base of every error the application throws. The description is the user-facing text
// and is part of the behaviour, so it is fixed when the error is made.
class Error : public std::exception {
public:
    explicit Error(QString description);

    const QString& localizedDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString description_;
    QByteArray utf8_;
};

// The error number of a failed system call.
class PosixError : public Error {
public:
    explicit PosixError(int code);

    int code() const noexcept { return code_; }

private:
    int code_;
};

// Text of any caught exception, for logs and error views.
QString describe(const std::exception& error);
QString describe(std::exception_ptr error);

} // namespace vx
