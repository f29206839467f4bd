#pragma once

#include "dev-server/server/HttpServer.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QString>

namespace vx::devserver {

// The answers both servers give, written straight onto the wire.
Response jsonAnswer(int status, const nlohmann::json& body);
// A refusal whose whole body is the JSON string of its code ("NOT_FOUND").
Response codeAnswer(int status, const char* code);
Response htmlAnswer(int status, const QString& html);
Response redirectAnswer(const QByteArray& location);
Response emptyAnswer(int status);

// The request's query, decoded ("a=1&b=x%20y" gives a: "1", b: "x y").
QMap<QString, QString> queryOf(const Request& request);
// The request's body as a JSON value; a discarded value when it is not JSON.
nlohmann::json jsonBodyOf(const Request& request);
// The bearer token of the Authorization header; empty when there is none.
QString bearerTokenOf(const Request& request);
// HTML text with &, <, >, " and ' escaped.
QString escapedHtml(const QString& text);

} // namespace vx::devserver
