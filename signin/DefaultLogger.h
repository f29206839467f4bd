#pragma once

#include "signin/Logger.h"
#include "signin/LoggerOutput.h"

#include <memory>

namespace vx {

// Writes requests and responses as HTTP/1.1-like text. Credentials never reach the output:
// the values of authorisation and cookie headers, and of token, code, verifier and password
// fields in bodies and URLs, are written as "<REDACTED>".
class DefaultLogger final : public Logger {
public:
    explicit DefaultLogger(std::shared_ptr<const LoggerOutput> output);

    void traceRequest(const URLRequest& request, const NetworkSession& session) const override;
    void traceResponse(const HttpResponse* response, const std::optional<QByteArray>& data) const override;
    void traceURL(const QUrl& url, const std::optional<QString>& source) const override;

    const std::shared_ptr<const LoggerOutput>& output() const { return output_; }

private:
    void writeHeader(const QByteArray& name, const QByteArray& value) const;
    void writeBody(const std::optional<QByteArray>& data) const;

    std::shared_ptr<const LoggerOutput> output_;
};

} // namespace vx
