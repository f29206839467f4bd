#include "signin/requests/Exchange.h"

#include "signin/diagnostics/Telemetry.h"
#include "signin/errors/ClientErrors.h"

#include <QUrlQuery>

namespace vx {

PreparedRequest PreparedRequest::to(const QUrl& url, QByteArray method)
{
    PreparedRequest prepared;
    prepared.origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    prepared.request.method = std::move(method);
    prepared.request.path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    return prepared;
}

QUrl PreparedRequest::url() const
{
    return QUrl::fromEncoded(origin.toEncoded() + request.path);
}

namespace request_detail {

QString queryText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

PreparedRequest prepare(const QUrl& url, const QString& method, const Json& parameters,
                        const QMap<QString, QString>& headers, const Telemetry& telemetry)
{
    QUrl target = url;
    std::optional<QByteArray> body;
    if (parameters.is_object() && !parameters.empty()) {
        if (method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0) {
            QUrl withQuery = url;
            QUrlQuery query(url);
            for (auto it = parameters.begin(); it != parameters.end(); ++it) {
                // Encoded here, so that "%", "&", "=" and "+" in values stay literal.
                query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(it.key()))),
                                   QString::fromLatin1(QUrl::toPercentEncoding(queryText(it.value()))));
            }
            withQuery.setQuery(query);
            if (withQuery.isValid())
                target = withQuery;
        } else {
            try {
                body = QByteArray::fromStdString(parameters.dump());
            } catch (const Json::exception& error) {
                throw RequestBodyError(QString::fromUtf8(error.what()));
            }
        }
    }
    PreparedRequest prepared = PreparedRequest::to(target, method.toUtf8());
    prepared.body = std::move(body);
    http::HeaderFields& fields = prepared.request.headerFields;
    fields.set("Content-Type", "application/json");
    for (auto it = headers.begin(); it != headers.end(); ++it)
        fields.set(it.key().toUtf8(), it.value().toUtf8());
    if (telemetry.enabled && telemetry.info)
        fields.set(Telemetry::headerName, telemetry.info->toUtf8());
    else
        fields.remove(Telemetry::headerName);
    return prepared;
}

QCoro::Task<Exchange> exchange(std::shared_ptr<http::ClientTransport> transport, PreparedRequest request)
{
    Exchange result;
    try {
        std::optional<http::Body> body;
        if (request.body)
            body = http::Body::fromBytes(*request.body);
        const http::ResponseWithBody answer =
            co_await transport->send(request.request, std::move(body), request.origin, QString());
        result.response = answer.response;
        if (answer.body)
            result.body = co_await answer.body->collect();
    } catch (...) {
        result.transportError = std::current_exception();
    }
    co_return result;
}

ExchangeOutcome evaluateResponse(const Exchange& exchange)
{
    ExchangeOutcome outcome;
    if (exchange.transportError) {
        outcome.kind = ExchangeOutcome::Kind::transportFailure;
        outcome.transportError = exchange.transportError;
        if (exchange.response)
            outcome.response = *exchange.response;
        return outcome;
    }
    if (!exchange.response) {
        outcome.kind = ExchangeOutcome::Kind::noResponse;
        return outcome;
    }
    outcome.response = *exchange.response;
    const int status = outcome.response.status;
    if (status >= 200 && status <= 300) {
        if (!exchange.body.isEmpty()) {
            outcome.kind = ExchangeOutcome::Kind::accepted;
            outcome.data = exchange.body;
        } else if (status == 200 || status == 204) {
            outcome.kind = ExchangeOutcome::Kind::accepted;
        } else {
            outcome.kind = ExchangeOutcome::Kind::emptyBody;
        }
        return outcome;
    }
    outcome.kind = ExchangeOutcome::Kind::errorResponse;
    outcome.data = exchange.body;
    return outcome;
}

} // namespace request_detail
} // namespace vx
