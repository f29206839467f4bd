#pragma once

#include "api/operations/OperationTypes.h"
#include "api/schemas/Conversation.h"

#include <string_view>
#include <variant>
#include <vector>

// GET /desktop/v1/conversations: the user's conversations.
namespace vx::Operations::V1_listConversations {

inline constexpr std::string_view id = "v1.list_conversations";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Headers = AcceptHeaders<AcceptableContentType>;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return hashValue(value.headers); }
};

struct Output {
    struct Ok {
        using Body = JsonBody<std::vector<Components::Schemas::Conversation>>;
        Body body;
        friend bool operator==(const Ok&, const Ok&) = default;
        friend std::size_t hashValue(const Ok& value) { return hashValue(value.body); }
    };
    using Undocumented = Operations::Undocumented;

    enum class Case { ok, undocumented };
    std::variant<Ok, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Ok* ok() const { return std::get_if<Ok>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_listConversations
