#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

namespace vx::devserver {

// The development server's "model": a script, not a language model. The user's text picks
// at most one tool by a keyword table (docs/dev-server.md); the answer's texts are fixed
// sentences around what the tool returned.
struct ToolCallPlan {
    QString toolName;
    nlohmann::json input; // absent (null) for the server's own tools
    bool serverRun = false;
};

struct AnswerPlan {
    QString reasoning;
    QString opening;
    std::optional<ToolCallPlan> toolCall;
};

// The user's text: the "text" parts of the message, joined by blank lines.
QString userTextOf(const nlohmann::json& message);

// The plan for a user message (its JSON as sent).
AnswerPlan planAnswer(const nlohmann::json& message);

// What the answer says after a client tool's result (the posted tool output body).
QString textAfterToolOutput(const QString& toolName, const nlohmann::json& toolOutput);

// What the answer says after searching the documents.
QString textAfterDocumentSearch(const nlohmann::json& results);

// The pieces a text is streamed in: one word with the spaces after it.
QStringList streamedPieces(const QString& text);

} // namespace vx::devserver
