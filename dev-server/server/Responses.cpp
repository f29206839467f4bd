#include "dev-server/server/Responses.h"

#include <QUrlQuery>

namespace vx::devserver {

Response jsonAnswer(int status, const nlohmann::json& body)
{
    return Response::text(status, QByteArray::fromStdString(body.dump()), "application/json");
}

Response codeAnswer(int status, const char* code)
{
    return jsonAnswer(status, nlohmann::json(code));
}

Response htmlAnswer(int status, const QString& html)
{
    return Response::text(status, html.toUtf8(), "text/html; charset=utf-8");
}

Response redirectAnswer(const QByteArray& location)
{
    Response response;
    response.status = 302;
    response.headers = {{"Location", location}, {"Cache-Control", "no-store"}};
    return response;
}

Response emptyAnswer(int status)
{
    Response response;
    response.status = status;
    return response;
}

QMap<QString, QString> queryOf(const Request& request)
{
    QMap<QString, QString> values;
    // "+" is a space in a form's query; QUrlQuery keeps it as it is.
    QByteArray query = request.query();
    query.replace('+', "%20");
    const QUrlQuery parsed(QString::fromUtf8(query));
    for (const auto& [key, value] : parsed.queryItems(QUrl::FullyDecoded))
        values.insert(key, value);
    return values;
}

nlohmann::json jsonBodyOf(const Request& request)
{
    return nlohmann::json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
}

QString bearerTokenOf(const Request& request)
{
    const QByteArray value = request.header("Authorization");
    if (!value.startsWith("Bearer ") || value.size() <= 7)
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

QString escapedHtml(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

} // namespace vx::devserver
