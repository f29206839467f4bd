#pragma once

// The application's instances of the chat protocol's generic types, over the server API's
// payload and chunk schemas.

#include "api/schemas/Chunks.h"
#include "chat-protocol/message/ChatMessage.h"
#include "chat-protocol/builder/ChatMessageBuilder.h"
#include "chat-protocol/chunks/ChatMessageChunk.h"

namespace vx::API {

using ChatMessage =
    vx::ChatMessage<Components::Schemas::DataChunk::Data, Components::Schemas::ToolInputAvailableChunk::Input,
                    Components::Schemas::ToolOutputAvailableChunk::Output>;

using ChatMessageChunk = vx::ChatMessageChunk<Components::Schemas::DataChunk, Components::Schemas::ToolInputAvailableChunk,
                                              Components::Schemas::ToolOutputAvailableChunk>;

using ChatMessageBuilder =
    vx::ChatMessageBuilder<Components::Schemas::DataChunk, Components::Schemas::ToolInputAvailableChunk,
                           Components::Schemas::ToolOutputAvailableChunk>;

} // namespace vx::API
