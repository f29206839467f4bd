#include "api/conversations/Conversations.h"

namespace vx::API::Conversations {

using Components::Schemas::Conversation;

namespace {
const QString notFoundText = QStringLiteral("Conversation not found");
}

RenameError RenameError::notFound()
{
    return RenameError(Case::notFound, notFoundText);
}

DeleteError DeleteError::notFound()
{
    return DeleteError(Case::notFound, notFoundText);
}

QCoro::Task<Conversation> create(std::shared_ptr<const APIProtocol> api)
{
    return API::wrapped<API::CaselessError>([api = std::move(api)]() -> QCoro::Task<Conversation> {
        using namespace Operations::V1_createConversation;
        Input input; // named: g++ 12 destroys an aggregate temporary inside co_await twice
        const Output output = co_await api->v1_createConversation(std::move(input));
        if (const auto* created = output.created())
            co_return Conversation(created->body.json);
        API::failUndocumented<API::CaselessError>(output.undocumented()->statusCode);
    });
}

QCoro::Task<std::vector<Conversation>> list(std::shared_ptr<const APIProtocol> api)
{
    return API::wrapped<API::CaselessError>([api = std::move(api)]() -> QCoro::Task<std::vector<Conversation>> {
        using namespace Operations::V1_listConversations;
        Input input;
        const Output output = co_await api->v1_listConversations(std::move(input));
        if (const auto* ok = output.ok())
            co_return std::vector<Conversation>(ok->body.json);
        API::failUndocumented<API::CaselessError>(output.undocumented()->statusCode);
    });
}

QCoro::Task<Conversation> rename(QString conversationId, QString title, std::shared_ptr<const APIProtocol> api)
{
    return API::wrapped<RenameError>([conversationId, title, api = std::move(api)]() -> QCoro::Task<Conversation> {
        using namespace Operations::V1_renameConversation;
        Input input{.path = {conversationId}, .headers = {}, .body = {{title}}};
        const Output output = co_await api->v1_renameConversation(std::move(input));
        switch (output.kind()) {
        case Output::Case::ok:
            co_return Conversation(output.ok()->body.json);
        case Output::Case::notFound:
            throw RenameError::notFound();
        case Output::Case::undocumented:
            break;
        }
        API::failUndocumented<RenameError>(output.undocumented()->statusCode);
    });
}

QCoro::Task<void> deleteConversation(QString conversationId, std::shared_ptr<const APIProtocol> api)
{
    return API::wrapped<DeleteError>([conversationId, api = std::move(api)]() -> QCoro::Task<void> {
        using namespace Operations::V1_deleteConversation;
        Input input{.path = {conversationId}, .headers = {}};
        const Output output = co_await api->v1_deleteConversation(std::move(input));
        switch (output.kind()) {
        case Output::Case::noContent:
            co_return;
        case Output::Case::notFound:
            throw DeleteError::notFound();
        case Output::Case::undocumented:
            break;
        }
        API::failUndocumented<DeleteError>(output.undocumented()->statusCode);
    });
}

} // namespace vx::API::Conversations
