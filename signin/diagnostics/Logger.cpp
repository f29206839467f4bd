#include "signin/diagnostics/Logger.h"

#include "core/runtime/Log.h"
#include "signin/diagnostics/TraceRedaction.h"
#include "signin/errors/AuthenticationError.h"

namespace vx {

DefaultLogger::DefaultLogger(std::shared_ptr<const LoggerOutput> output) : output_(std::move(output)) {}

void DefaultLogger::writeHeader(const QByteArray& name, const QByteArray& value) const
{
    output_->log(QString::fromUtf8(name) + QStringLiteral(": ") + trace::redactHeaderValue(name, value));
}

void DefaultLogger::writeBody(const std::optional<QByteArray>& data) const
{
    if (!data)
        return;
    // Text that is not valid UTF-8 is left out of the trace.
    if (const auto text = decodeUtf8(*data)) {
        output_->log(QString());
        output_->log(trace::redactBody(*text));
    }
}

void DefaultLogger::traceRequest(const PreparedRequest& request) const
{
    const QUrl url = request.url();
    if (request.request.method.isEmpty() || url.isEmpty())
        return;
    output_->log(QString::fromLatin1(request.request.method) + QLatin1Char(' ') + trace::redactURL(url)
                 + QStringLiteral(" HTTP/1.1"));
    for (const auto& [name, value] : request.request.headerFields.fields())
        writeHeader(name, value);
    writeBody(request.body);
    output_->log(QString());
}

void DefaultLogger::traceResponse(const http::Response* response, const std::optional<QByteArray>& data) const
{
    if (!response)
        return;
    output_->log(QStringLiteral("HTTP/1.1 %1").arg(response->status));
    for (const auto& [name, value] : response->headerFields.fields())
        writeHeader(name, value);
    writeBody(data);
    output_->log(QString());
}

void DefaultLogger::traceURL(const QUrl& url, const std::optional<QString>& source) const
{
    output_->log(source.value_or(QStringLiteral("URL")) + QStringLiteral(": ") + trace::redactURL(url));
}

void DefaultOutput::log(const QString& line) const
{
    log::trace(log::signInDiagnostics, line);
}

} // namespace vx
