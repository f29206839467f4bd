#pragma once

#include "platform/http/HttpTypes.h"
#include "signin/requests/Exchange.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace vx {

// A trace sink for the sign-in client's requests, responses and URLs. The application sets
// none; a client with logging switched on writes through one.
class Logger {
public:
    virtual ~Logger() = default;

    virtual void traceRequest(const PreparedRequest& request) const = 0;
    // `response` is null when the answer was not an HTTP response.
    virtual void traceResponse(const http::Response* response, const std::optional<QByteArray>& data) const = 0;
    virtual void traceURL(const QUrl& url, const std::optional<QString>& source) const = 0;
};

// Where the lines of a trace go.
class LoggerOutput {
public:
    virtual ~LoggerOutput() = default;
    virtual void log(const QString& line) const = 0;
};

// Writes requests and responses as HTTP/1.1-like text. Credentials never reach the output:
// the values of authorisation and cookie headers, and of token, code, verifier and password
// fields in bodies and URLs, are written as "<REDACTED>".
class DefaultLogger final : public Logger {
public:
    explicit DefaultLogger(std::shared_ptr<const LoggerOutput> output);

    void traceRequest(const PreparedRequest& request) const override;
    void traceResponse(const http::Response* response, const std::optional<QByteArray>& data) const override;
    void traceURL(const QUrl& url, const std::optional<QString>& source) const override;

    const std::shared_ptr<const LoggerOutput>& output() const { return output_; }

private:
    void writeHeader(const QByteArray& name, const QByteArray& value) const;
    void writeBody(const std::optional<QByteArray>& data) const;

    std::shared_ptr<const LoggerOutput> output_;
};

// Writes each trace line to standard output.
class DefaultOutput final : public LoggerOutput {
public:
    void log(const QString& line) const override;
};

} // namespace vx
