#pragma once

// The client tools as the chat engine's tool runner.

#include "chat/client/ToolCallRunner.h"
#include "tools/runner/ToolRunner.h"

namespace vx {

class ClientToolsRunner final : public ToolCallRunner {
public:
    // Empty services: the shared ones, as in the application.
    explicit ClientToolsRunner(ToolServices services = {});

    QCoro::Task<std::optional<Result>> runToolCall(Input input, QString toolCallId) override;

private:
    ToolRunner runner_;
};

} // namespace vx
