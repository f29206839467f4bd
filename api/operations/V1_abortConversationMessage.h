#pragma once

#include "api/operations/ConversationPath.h"
#include "api/operations/OperationTypes.h"

#include <string_view>
#include <variant>

// POST /desktop/v1/conversations/{conversationId}/abort: stops the running answer.
namespace vx::Operations::V1_abortConversationMessage {

inline constexpr std::string_view id = "v1.abort_conversation_message";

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
    using NoContent = Operations::NoContent;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Conflict = RefusalResponse<codes::NothingToAbort>;
    using Undocumented = Operations::Undocumented;

    enum class Case { noContent, notFound, conflict, undocumented };
    std::variant<NoContent, NotFound, Conflict, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const NoContent* noContent() const { return std::get_if<NoContent>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Conflict* conflict() const { return std::get_if<Conflict>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_abortConversationMessage
