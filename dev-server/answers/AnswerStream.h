#pragma once

#include "dev-server/answers/AnswerScript.h"
#include "dev-server/server/HttpServer.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace vx::devserver {

class DocumentEmbeddings;

// One streamed answer: the UI message chunks of its plan written as server-sent events on
// a live body, paced like a model, pausing at a client tool call until its output is posted.
// Lives on the API server's thread.
class AnswerStream : public std::enable_shared_from_this<AnswerStream> {
public:
    struct Settings {
        int paceMs = 30;
        bool cutMidAnswer = false;
        bool endWithError = false;
    };
    // Called once when the answer ends, however it ends, with the assistant's message as far
    // as it got (for the conversation's history).
    using Ended = std::function<void(const nlohmann::json& assistantMessage)>;

    AnswerStream(QString messageId, AnswerPlan plan, QString userText, Settings settings,
                 const DocumentEmbeddings& documents, Ended ended);

    // Starts writing the answer on the response's body once its head is out.
    void attach(std::shared_ptr<LiveBody> body);
    // Still writing or waiting; an answer whose client has gone ends here.
    bool isRunning();
    const QString& pendingToolCallId() const { return pendingToolCallId_; }
    QString pendingToolName() const { return plan_.toolCall ? plan_.toolCall->toolName : QString(); }
    // The posted output of the pending call: the answer continues with it.
    void continueWithToolOutput(const nlohmann::json& toolOutput);
    // Ends the answer with an "abort" chunk.
    void abort();

private:
    struct Step {
        int delayMs = 0;
        std::function<void()> run;
    };

    void queue(int delayMs, std::function<void()> run);
    void queueChunk(nlohmann::json chunk, int delayMs = 0);
    void queueText(const char* kind, const QString& text);
    void queueToolCall();
    void queueEnding();
    void pump();
    void send(const nlohmann::json& chunk);
    void end();

    std::shared_ptr<LiveBody> body_;
    QString messageId_;
    AnswerPlan plan_;
    QString userText_;
    Settings settings_;
    const DocumentEmbeddings& documents_;
    Ended ended_;

    std::deque<Step> steps_;
    bool scheduled_ = false;
    bool finished_ = false;
    int textPieces_ = 0;
    int partSerial_ = 0;
    QString pendingToolCallId_;
    nlohmann::json parts_ = nlohmann::json::array();
};

} // namespace vx::devserver
