#include "signin/requests/Exchange.h"

#include "signin/errors/ClientErrors.h"

#include <QUrlQuery>

namespace vx::request_detail {

QString queryText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

URLRequest makeURLRequest(const QUrl& url, const QString& method, const Json& parameters,
                          const QMap<QString, QString>& headers, const Telemetry& telemetry)
{
    URLRequest request;
    request.url = url;
    request.method = method.toUtf8();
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
                request.url = withQuery;
        } else {
            try {
                request.body = QByteArray::fromStdString(parameters.dump());
            } catch (const Json::exception& error) {
                throw RequestBodyError(QString::fromUtf8(error.what()));
            }
        }
    }
    request.setHeader("Content-Type", "application/json");
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setHeader(it.key().toUtf8(), it.value().toUtf8());
    if (telemetry.enabled && telemetry.info)
        request.setHeader(Telemetry::headerName, telemetry.info->toUtf8());
    else
        request.removeHeader(Telemetry::headerName);
    return request;
}

ExchangeOutcome evaluateResponse(const NetworkSession::Exchange& exchange)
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
    const int status = outcome.response.statusCode;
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

} // namespace vx::request_detail
