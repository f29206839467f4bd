#pragma once

// What the user is composing in one conversation: the text, the attached files and the
// selection captured when the floating panel opened; and the parts of the user's message
// made from them together with the windows on screen.

#include "api/schemas/ChatMessageTypes.h"
#include "chat/attachments/UploadableAttachments.h"
#include "context/screen/OnScreenWindows.h"
#include "context/selection/SelectionContext.h"
#include "core/runtime/Timer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vx {

// The windows on screen by display, with or without their elements (the shared
// OnScreenWindows in the application, a fixture in tests).
using OnScreenWindowsSource = std::function<OnScreenWindows::DisplayMap(bool includeElements)>;

// What an input needs of the rest of the application.
struct ConversationInputEnvironment {
    OnScreenWindowsSource onScreenWindows;
    FileUploader uploader = defaultFileUploader();
    Scheduler* clock = &systemScheduler();
};

// GUI thread only.
class ConversationInput : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit ConversationInput(ConversationInputEnvironment environment, QObject* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    UploadableAttachmentCollection& attachments() { return *attachments_; }
    const UploadableAttachmentCollection& attachments() const { return *attachments_; }

    const std::optional<SelectionContext>& selectionContext() const { return selectionContext_; }
    void setSelectionContext(std::optional<SelectionContext> selection);

    // Nothing to send: no text beyond white space and no uploaded file.
    bool isEmpty() const;
    // The parts of the user's message: the window list, the window contents, the selection
    // and its preview when there is one, the text as typed, then the uploaded files. Captures
    // the windows now.
    std::vector<API::ChatMessage::Part> makeParts() const;

    const ConversationInputEnvironment& environment() const { return environment_; }

Q_SIGNALS:
    void textChanged();
    void selectionContextChanged();

private:
    ConversationInputEnvironment environment_;
    QString text_;
    UploadableAttachmentCollection* attachments_;
    std::optional<SelectionContext> selectionContext_;
};

// The "screens" element of the displays, pretty-printed (compact when it cannot be parsed).
QString onScreenWindowsXml(const OnScreenWindows::DisplayMap& displays);

} // namespace vx
