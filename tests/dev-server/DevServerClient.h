#pragma once

// The application's own API client pointed at an in-process development server, and a reader
// that folds a streamed answer into the assistant's message as the chat engine does.

#include "api/client/Client.h"
#include "api/schemas/ChatMessageTypes.h"
#include "api/schemas/ToolOutputs.h"
#include "dev-server/server/DevServer.h"
#include "platform/http/HttpBody.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vx::test {

struct DevServerClient {
    explicit DevServerClient(devserver::DevServer& server);

    // The token the client sends; empty: none (the server must refuse).
    std::shared_ptr<QString> token;
    // The "X-Dev-Fault" header the client adds to its next requests; empty: none.
    std::shared_ptr<QByteArray> fault;
    Client client;
};

// One streamed answer read to its end (or to `stopWhen`), chunk by chunk, through the
// client's event stream and chunk decoder into the chat protocol's builder.
struct ReadAnswer {
    API::ChatMessageBuilder builder;
    std::vector<QString> chunkTypes;
    // The tool call the answer stopped at, when `stopAtToolCall`.
    std::optional<Components::Schemas::ToolInputAvailableChunk> toolCall;
    bool endedEarly = false; // the body ended (or failed) before a finishing chunk
    QString text() const;    // the text parts of the message so far, joined
};

class AnswerReader {
public:
    explicit AnswerReader(http::Body body);
    // Reads until the answer is done, the body ends, or (when asked) a tool call arrives.
    ReadAnswer& read(bool stopAtToolCall = false);
    ReadAnswer& answer() { return answer_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    ReadAnswer answer_;
};

// A user message with one text part.
API::ChatMessage userMessage(const QString& id, const QString& text);
// A tool output body (ToolOutputIn) from its JSON text.
Components::Schemas::ToolOutputIn toolOutput(const QByteArray& json);

} // namespace vx::test
