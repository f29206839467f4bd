#pragma once

// What the conversation client needs of the client tools: run one tool call announced by the
// answer and give back what to post to the server.

#include "api/schemas/Chunks.h"
#include "api/schemas/ToolOutputs.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vx {

class ToolCallRunner {
public:
    using Input = Components::Schemas::ToolInputAvailableChunk::Input;
    using Result = Components::Schemas::ToolOutputIn::Result;

    virtual ~ToolCallRunner() = default;

    // Runs the client tool named by `input`, asking for approval where the tool needs it (which
    // may take any time). Called on the GUI thread; must end there. Never throws: a failed run
    // is a Result holding the tool's name and an error text. Nothing for the tools that the
    // server runs itself ("searchDocuments", "searchConversationHistory").
    virtual QCoro::Task<std::optional<Result>> runToolCall(Input input, QString toolCallId) = 0;
};

} // namespace vx
