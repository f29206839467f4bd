#pragma once

// What the chat engine's tests share: a scriptable tool runner, answer streams written as
// chunks, and short texts of messages.

#include "api/schemas/ChatMessageTypes.h"
#include "chat/client/ToolCallRunner.h"
#include "core/json/JsonCoding.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/VirtualScheduler.h"

#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace vx::test {

// Answers readFile with {"url": "file://<path>"} after a delay in virtual time (per call
// id), and nothing for the server's own tools. Records the calls it ran.
class FakeToolRunner final : public ToolCallRunner {
public:
    explicit FakeToolRunner(Scheduler& clock) : clock_(clock) {}

    QCoro::Task<std::optional<Result>> runToolCall(Input input, QString toolCallId) override
    {
        calls.append(toolCallId);
        const auto delay = delays.count(toolCallId) ? delays.at(toolCallId) : Milliseconds(0);
        if (delay.count() > 0)
            co_await clock_.sleep(delay);
        const auto* readFile = input.getIf<Components::Schemas::ToolReadFileInput>();
        if (!readFile)
            co_return std::nullopt;
        Json output = Json::parse(R"({"toolName":"readFile","output":{"url":""}})");
        output["output"]["url"] = ("file://" + readFile->input.path).toStdString();
        co_return json::decode<Result>(output);
    }

    std::map<QString, Milliseconds> delays;
    QStringList calls;

private:
    Scheduler& clock_;
};

// One server-sent event per chunk ("data: <json>\n\n").
inline QByteArray sseEvents(const std::vector<QByteArray>& chunks)
{
    QByteArray bytes;
    for (const QByteArray& chunk : chunks)
        bytes += "data: " + chunk + "\n\n";
    return bytes;
}

// The send operation's answer: 201 with the events in pieces.
inline ScriptedResponse createdStream(std::vector<ScriptedResponse::Piece> pieces)
{
    ScriptedResponse response = ScriptedResponse::eventStream(std::move(pieces));
    response.status = 201;
    return response;
}

inline ScriptedResponse answerStream(const std::vector<QByteArray>& chunks)
{
    return createdStream({{0, sseEvents(chunks)}});
}

inline QByteArray startChunk(const char* id = "m1")
{
    return QByteArray(R"({"type":"start","messageId":")") + id + R"("})";
}
inline QByteArray textStart(const char* id = "t1")
{
    return QByteArray(R"({"type":"text-start","id":")") + id + R"("})";
}
inline QByteArray textDelta(const QByteArray& delta, const char* id = "t1")
{
    return QByteArray(R"({"type":"text-delta","id":")") + id + R"(","delta":")" + delta + R"("})";
}
inline QByteArray toolCall(const char* callId, const char* path)
{
    return QByteArray(R"({"type":"tool-input-available","toolCallId":")") + callId
           + R"(","toolName":"readFile","input":{"path":")" + path + R"("}})";
}
inline const QByteArray finishChunk = R"({"type":"finish"})";

// The text of the message's text parts, joined.
inline QString textOf(const API::ChatMessage& message)
{
    QString text;
    for (const auto& part : message.parts)
        if (const auto* textPart = part.getIf<ChatMessagePartKind::text>())
            text += textPart->text.toString();
    return text;
}

inline QStringList partKinds(const API::ChatMessage& message)
{
    static const char* names[] = {"text", "reasoning", "dynamicTool", "sourceURL", "sourceDocument",
                                  "file", "stepStart", "tool",        "data",      "invalid"};
    QStringList kinds;
    for (const auto& part : message.parts)
        kinds.append(QString::fromLatin1(names[int(part.kind())]));
    return kinds;
}

} // namespace vx::test
