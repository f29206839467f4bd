#pragma once

#include "api/operations/OperationTypes.h"
#include "api/schemas/Conversation.h"

#include <string_view>
#include <variant>

// POST /desktop/v1/conversations/create: a new, empty conversation.
namespace vx::Operations::V1_createConversation {

inline constexpr std::string_view id = "v1.create_conversation";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Headers = AcceptHeaders<AcceptableContentType>;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return hashValue(value.headers); }
};

struct Output {
    using Created = JsonResponse<Components::Schemas::Conversation>;
    using Undocumented = Operations::Undocumented;

    enum class Case { created, undocumented };
    std::variant<Created, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Created* created() const { return std::get_if<Created>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_createConversation
