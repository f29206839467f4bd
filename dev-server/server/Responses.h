#pragma once

#include "tests/support/ScriptedHttpServer.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QString>

namespace vx::devserver {

using test::RecordedRequest;
using test::ScriptedResponse;

// The answers both servers give, written straight onto the wire.
ScriptedResponse jsonAnswer(int status, const nlohmann::json& body);
// A refusal whose whole body is the JSON string of its code ("NOT_FOUND").
ScriptedResponse codeAnswer(int status, const char* code);
ScriptedResponse htmlAnswer(int status, const QString& html);
ScriptedResponse redirectAnswer(const QByteArray& location);
ScriptedResponse emptyAnswer(int status);

// The request's query, decoded ("a=1&b=x%20y" gives a: "1", b: "x y").
QMap<QString, QString> queryOf(const RecordedRequest& request);
// The request's body as a JSON value; a discarded value when it is not JSON.
nlohmann::json jsonBodyOf(const RecordedRequest& request);
// The bearer token of the Authorization header; empty when there is none.
QString bearerTokenOf(const RecordedRequest& request);
// HTML text with &, <, >, " and ' escaped.
QString escapedHtml(const QString& text);

} // namespace vx::devserver
