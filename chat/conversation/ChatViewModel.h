#pragma once

// The state of one conversation as the chat windows show it: the finished messages, the
// user's message being answered, the newest snapshot of the answer, the running operations,
// the failures of the last operations and the composer's input.

#include "api/client/ApiProtocol.h"
#include "api/schemas/ChatMessageTypes.h"
#include "chat/client/ToolCallRunner.h"
#include "chat/input/ConversationInput.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vx {

// What every conversation needs of the rest of the application.
struct ChatEnvironment {
    // The server API every operation of the chat goes through (the application hands in the
    // process's client, tests one on their own transport). Required.
    std::shared_ptr<const APIProtocol> api;
    std::shared_ptr<ToolCallRunner> toolRunner = nullptr;
    ConversationInputEnvironment input = {};
};

// GUI thread only. Held by shared pointers (the conversations list's cache, the floating
// panel); its running operations hold it too.
class ChatViewModel : public QObject, public std::enable_shared_from_this<ChatViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(bool isLoadingResponse READ isLoadingResponse NOTIFY isLoadingResponseChanged)
    Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY isLoadingHistoryChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    enum class Action { sendMessage, loadHistory, abortMessage };

    // What failed, with the client's error. Its text is what the windows show.
    struct Cause {
        enum class Kind { sendMessageError, messageStreamError, loadHistoryError, abortMessageError };
        Kind kind;
        std::exception_ptr error;
        QString localizedDescription;

        static Cause make(Kind kind, std::exception_ptr error);
    };

    struct Error {
        QUuid id;
        Cause cause;
        Action action;
        QDateTime date;
    };

    using Message = API::ChatMessage;

    // A view model for an existing conversation; starts loading its history.
    static std::shared_ptr<ChatViewModel> make(QString conversationId, ChatEnvironment environment);
    // Creates a conversation on the server first. Fails with API::CaselessError.
    static QCoro::Task<std::shared_ptr<ChatViewModel>> initNewConversation(ChatEnvironment environment);

    ~ChatViewModel() override;

    const QString& conversationId() const { return conversationId_; }
    bool isLoadingResponse() const { return isLoadingResponse_; }
    bool isLoadingHistory() const { return isLoadingHistory_; }
    const std::vector<Message>& history() const { return history_; }
    const std::optional<Message>& pending() const { return pending_; }
    const std::optional<Message>& snapshot() const { return snapshot_; }
    const std::vector<Error>& errors() const { return errors_; }
    ConversationInput& input() const { return *input_; }

    // The history, then the pending message and the snapshot unless the history already
    // holds a message with their id.
    std::vector<Message> messages() const;
    // Not while an answer runs, not with an empty input, not while a file uploads.
    bool canSubmit() const;

    // Sends the composer's input; true when the answer ended normally. On failure the input
    // comes back (without its failed files).
    QCoro::Task<bool> submit();
    // True only when the answer stream ended normally.
    QCoro::Task<bool> sendMessage(std::vector<Message::Part> parts);
    // True when the server accepted the abort.
    QCoro::Task<bool> abortMessage();
    // True when the history was loaded.
    QCoro::Task<bool> loadHistory();

    // For the windows that dismiss errors.
    void removeErrors(Action action);
    void removeError(const QUuid& id);

    const ChatEnvironment& environment() const { return environment_; }

Q_SIGNALS:
    void isLoadingResponseChanged();
    void isLoadingHistoryChanged();
    void historyChanged();
    void pendingChanged();
    void snapshotChanged();
    void errorsChanged();
    void inputChanged();
    void canSubmitChanged();

private:
    ChatViewModel(QString conversationId, ChatEnvironment environment);
    void startHistoryLoad();

    void setLoadingResponse(bool value);
    void setLoadingHistory(bool value);
    void setHistory(std::vector<Message> history);
    void setPending(std::optional<Message> message);
    void setSnapshot(std::optional<Message> message);
    void setInput(ConversationInput* input);
    void appendError(Cause::Kind kind, std::exception_ptr error, Action action);
    void updateCanSubmit();
    ConversationInput* makeInput();

    QString conversationId_;
    ChatEnvironment environment_;
    bool isLoadingResponse_ = false;
    bool isLoadingHistory_ = false;
    std::vector<Message> history_;
    std::optional<Message> pending_;
    std::optional<Message> snapshot_;
    std::vector<Error> errors_;
    QPointer<ConversationInput> input_;
    bool canSubmit_ = false;
};

// "msg_" + a new object id.
QString newMessageId();

} // namespace vx
