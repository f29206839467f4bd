#pragma once

#include "api/client/ApiProtocol.h"
#include "api/runtime/UniversalClient.h"

namespace vx {

// The typed client of the server API: one method per server operation, each handing the
// runtime client its operation id, a request serializer and a response deserializer. It
// holds no state of its own and is shared by every caller (API::client()).
class Client final : public APIProtocol {
public:
    explicit Client(http::UniversalClient client) : client_(std::move(client)) {}

    const http::UniversalClient& client() const { return client_; }

    QCoro::Task<Operations::V1_listConversations::Output>
    v1_listConversations(Operations::V1_listConversations::Input input) const override;
    QCoro::Task<Operations::V1_createConversation::Output>
    v1_createConversation(Operations::V1_createConversation::Input input) const override;
    QCoro::Task<Operations::V1_getConversation::Output>
    v1_getConversation(Operations::V1_getConversation::Input input) const override;
    QCoro::Task<Operations::V1_deleteConversation::Output>
    v1_deleteConversation(Operations::V1_deleteConversation::Input input) const override;
    QCoro::Task<Operations::V1_renameConversation::Output>
    v1_renameConversation(Operations::V1_renameConversation::Input input) const override;
    // Returns once the response head has arrived; a 201 answer's events are read afterwards
    // from its body.
    QCoro::Task<Operations::V1_sendConversationMessage::Output>
    v1_sendConversationMessage(Operations::V1_sendConversationMessage::Input input) const override;
    QCoro::Task<Operations::V1_abortConversationMessage::Output>
    v1_abortConversationMessage(Operations::V1_abortConversationMessage::Input input) const override;
    QCoro::Task<Operations::V1_addToolOutput::Output>
    v1_addToolOutput(Operations::V1_addToolOutput::Input input) const override;
    QCoro::Task<Operations::V1_documentsUploadEmbeddings::Output>
    v1_documentsUploadEmbeddings(Operations::V1_documentsUploadEmbeddings::Input input) const override;
    QCoro::Task<Operations::V1_upload::Output> v1_upload(Operations::V1_upload::Input input) const override;

private:
    http::UniversalClient client_;
};

} // namespace vx
