#pragma once

#include "api/schemas/ChatMessageTypes.h"
#include "api/operations/ConversationPath.h"
#include "api/operations/OperationTypes.h"

#include <string_view>
#include <variant>
#include <vector>

// GET /desktop/v1/conversations/{conversationId}: the conversation's messages.
namespace vx::Operations::V1_getConversation {

inline constexpr std::string_view id = "v1.get_conversation";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Path = ConversationPath;
    using Headers = AcceptHeaders<AcceptableContentType>;
    Path path;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers); }
};

struct Output {
    using Ok = JsonResponse<std::vector<API::ChatMessage>>;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Undocumented = Operations::Undocumented;

    enum class Case { ok, notFound, undocumented };
    std::variant<Ok, NotFound, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Ok* ok() const { return std::get_if<Ok>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_getConversation
