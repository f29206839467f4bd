#include "dev-server/answers/AnswerStream.h"

#include "dev-server/answers/DocumentEmbeddings.h"

#include <QTimer>
#include <QUuid>

namespace vx::devserver {

AnswerStream::AnswerStream(QString messageId, AnswerPlan plan, QString userText, Settings settings,
                           const DocumentEmbeddings& documents, Ended ended)
    : messageId_(std::move(messageId))
    , plan_(std::move(plan))
    , userText_(std::move(userText))
    , settings_(settings)
    , documents_(documents)
    , ended_(std::move(ended))
{
}

void AnswerStream::attach(std::shared_ptr<LiveBody> body)
{
    body_ = std::move(body);
    if (finished_) {
        // Aborted before its head was out.
        send({{"type", "start"}, {"messageId", messageId_.toStdString()}});
        send({{"type", "abort"}});
        body_->finish();
        return;
    }
    queueChunk({{"type", "start"}, {"messageId", messageId_.toStdString()}});
    queueChunk({{"type", "start-step"}});
    parts_.push_back({{"type", "step-start"}});
    queueText("reasoning", plan_.reasoning);
    queueText("text", plan_.opening);
    if (plan_.toolCall)
        queueToolCall();
    else
        queueEnding();
    pump();
}

bool AnswerStream::isRunning()
{
    // Before its head is out the answer counts as running.
    if (!finished_ && body_ && !body_->isOpen())
        end();
    return !finished_;
}

void AnswerStream::queue(int delayMs, std::function<void()> run)
{
    steps_.push_back({delayMs, std::move(run)});
}

void AnswerStream::queueChunk(nlohmann::json chunk, int delayMs)
{
    queue(delayMs, [this, chunk = std::move(chunk)] { send(chunk); });
}

void AnswerStream::queueText(const char* kind, const QString& text)
{
    const std::string id = std::string(kind) + '_' + std::to_string(++partSerial_);
    const std::string type(kind);
    queueChunk({{"type", type + "-start"}, {"id", id}});
    const QStringList pieces = streamedPieces(text);
    for (const QString& piece : pieces) {
        queue(settings_.paceMs, [this, id, type, piece] {
            send({{"type", type + "-delta"}, {"id", id}, {"delta", piece.toStdString()}});
            if (type == "text" && ++textPieces_ == 2 && settings_.cutMidAnswer) {
                // Reset the connection mid-answer, as a failing network or server would.
                body_->abort();
                end();
            }
        });
    }
    queue(0, [this, id, type, text] {
        send({{"type", type + "-end"}, {"id", id}});
        parts_.push_back({{"type", type}, {"text", text.toStdString()}, {"state", "done"}});
    });
}

void AnswerStream::queueToolCall()
{
    const ToolCallPlan call = *plan_.toolCall;
    const QString callId = QStringLiteral("call_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
    nlohmann::json chunk{
        {"type", "tool-input-available"}, {"toolCallId", callId.toStdString()}, {"toolName", call.toolName.toStdString()}};
    nlohmann::json part{{"type", "tool-" + call.toolName.toStdString()},
                        {"toolName", call.toolName.toStdString()},
                        {"toolCallId", callId.toStdString()}};
    // A stored tool part holds its input as the client reads it from the stream: the tool's
    // name beside the input the client tool takes.
    if (call.serverRun) {
        chunk["providerExecuted"] = true;
        part["providerExecuted"] = true;
        part["input"] = {{"toolName", call.toolName.toStdString()}};
    } else {
        chunk["input"] = call.input;
        part["input"] = {{"toolName", call.toolName.toStdString()}, {"input", call.input}};
    }
    queue(settings_.paceMs, [this, chunk, part, callId, call] {
        send(chunk);
        nlohmann::json added = part;
        added["state"] = "input-available";
        parts_.push_back(added);
        if (!call.serverRun) {
            // The answer waits here for the client's tool output.
            pendingToolCallId_ = callId;
            return;
        }
        const nlohmann::json results = documents_.search(documents_.queryVector(userText_));
        const nlohmann::json output{{"results", results}};
        send({{"type", "tool-output-available"},
              {"toolCallId", callId.toStdString()},
              {"output", output},
              {"providerExecuted", true}});
        parts_.back()["state"] = "output-available";
        parts_.back()["output"] = output;
        send({{"type", "finish-step"}});
        send({{"type", "start-step"}});
        parts_.push_back({{"type", "step-start"}});
        queueText("text", textAfterDocumentSearch(results));
        queueEnding();
    });
}

void AnswerStream::continueWithToolOutput(const nlohmann::json& toolOutput)
{
    if (finished_ || pendingToolCallId_.isEmpty())
        return;
    const std::string callId = pendingToolCallId_.toStdString();
    pendingToolCallId_.clear();
    const QString toolName = plan_.toolCall->toolName;
    nlohmann::json& part = parts_.back();
    if (toolOutput.contains("errorText")) {
        send({{"type", "tool-output-error"}, {"toolCallId", callId}, {"errorText", toolOutput["errorText"]}});
        part["state"] = "output-error";
        part["errorText"] = toolOutput["errorText"];
    } else {
        const nlohmann::json output = toolOutput.value("output", nlohmann::json::object());
        send({{"type", "tool-output-available"}, {"toolCallId", callId}, {"output", output}});
        part["state"] = "output-available";
        part["output"] = output;
    }
    queueChunk({{"type", "finish-step"}});
    queue(0, [this] { parts_.push_back({{"type", "step-start"}}); });
    queueChunk({{"type", "start-step"}});
    queueText("text", textAfterToolOutput(toolName, toolOutput));
    queueEnding();
    pump();
}

void AnswerStream::queueEnding()
{
    queueChunk({{"type", "finish-step"}});
    if (settings_.endWithError)
        queueChunk({{"type", "error"}, {"errorText", "The development server was asked to fail this answer."}});
    else
        queueChunk({{"type", "finish"}});
    queue(0, [this] {
        body_->finish();
        end();
    });
}

void AnswerStream::abort()
{
    if (finished_)
        return;
    steps_.clear();
    pendingToolCallId_.clear();
    if (body_) {
        send({{"type", "abort"}});
        body_->finish();
    }
    end();
}

void AnswerStream::pump()
{
    while (!finished_ && !scheduled_ && pendingToolCallId_.isEmpty() && !steps_.empty()) {
        if (!body_->isOpen()) {
            end();
            return;
        }
        if (steps_.front().delayMs > 0) {
            scheduled_ = true;
            std::weak_ptr<AnswerStream> weak = weak_from_this();
            QTimer::singleShot(steps_.front().delayMs, body_->context(), [weak] {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->scheduled_ = false;
                if (!self->steps_.empty())
                    self->steps_.front().delayMs = 0;
                self->pump();
            });
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step.run();
    }
}

void AnswerStream::send(const nlohmann::json& chunk)
{
    body_->write("data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n");
}

void AnswerStream::end()
{
    if (finished_)
        return;
    finished_ = true;
    steps_.clear();
    pendingToolCallId_.clear();
    const nlohmann::json message{{"id", messageId_.toStdString()}, {"role", "assistant"}, {"parts", parts_}};
    if (ended_)
        ended_(message);
}

} // namespace vx::devserver
