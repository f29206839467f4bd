#pragma once

#include "api/operations/ConversationOperations.h"
#include "api/operations/FileOperations.h"

#include <QCoroTask>

namespace vx {

// The server's operations, one method each. A method fails only when the request cannot be
// made or the response cannot be read; every answered status, documented or not, is an output.
class APIProtocol {
public:
    virtual ~APIProtocol() = default;

    virtual QCoro::Task<Operations::V1_listConversations::Output>
    v1_listConversations(Operations::V1_listConversations::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_createConversation::Output>
    v1_createConversation(Operations::V1_createConversation::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_getConversation::Output>
    v1_getConversation(Operations::V1_getConversation::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_deleteConversation::Output>
    v1_deleteConversation(Operations::V1_deleteConversation::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_renameConversation::Output>
    v1_renameConversation(Operations::V1_renameConversation::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_sendConversationMessage::Output>
    v1_sendConversationMessage(Operations::V1_sendConversationMessage::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_abortConversationMessage::Output>
    v1_abortConversationMessage(Operations::V1_abortConversationMessage::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_addToolOutput::Output>
    v1_addToolOutput(Operations::V1_addToolOutput::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_documentsUploadEmbeddings::Output>
    v1_documentsUploadEmbeddings(Operations::V1_documentsUploadEmbeddings::Input input) const = 0;
    virtual QCoro::Task<Operations::V1_upload::Output> v1_upload(Operations::V1_upload::Input input) const = 0;
};

} // namespace vx
