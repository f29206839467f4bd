#pragma once

// One message of a conversation as a card placed by role: the user's on the brand gradient at
// the trailing edge, the assistant's and system messages on the dark material at the leading
// edge. Its parts stack in a column, each shown by the view for its kind: text and reasoning
// here, every other kind by the first `PartViewMaker` that draws it (nothing when none does).
// A part's view lives as long as its position holds a part of the same kind, so it keeps its
// state while the answer streams.

#include "api/schemas/ChatMessageTypes.h"
#include "chat-ui/message/PartView.h"
#include "core/runtime/Timer.h"

#include <QMargins>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vx::chatui {

class Bubble;

class MessageView : public QWidget {
    Q_OBJECT
public:
    using Message = API::ChatMessage;

    explicit MessageView(const Message& message, std::vector<PartViewMaker> makers = {}, QWidget* parent = nullptr,
                         Scheduler& scheduler = systemScheduler());
    ~MessageView() override;

    // A newer snapshot of the message (or another message): views of parts whose position keeps
    // its kind are handed the new part; the others are made afresh.
    void setMessage(const Message& message);
    const Message& message() const { return message_; }

    // False for a message without parts, which shows nothing and takes no room.
    bool showsCard() const { return !message_.parts.empty(); }
    Bubble* bubble() const { return bubble_; }
    std::size_t partCount() const { return slots_.size(); }
    // The view shown for the part at `index`; a hidden placeholder where the part shows nothing.
    QWidget* partView(std::size_t index) const;

    // While deferred, the text views of the message keep their type size through a zoom (the
    // list measures them later); ending it brings them to the current zoom level.
    void setZoomDeferred(bool deferred);
    static bool isZoomDeferred(const QWidget* widget);

    // The card's shadow reaches this far beyond the view's layout box; the view's geometry
    // includes it, so hosts that stack messages overlap these margins.
    static QMargins overflowMargins();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    struct Slot {
        MessagePart::Kind kind;
        QWidget* view;
    };
    QWidget* makeView(const MessagePart& part);
    void place();
    void forgetMeasures();

    Message message_;
    std::vector<PartViewMaker> makers_;
    Scheduler& scheduler_;
    Bubble* bubble_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    std::vector<Slot> slots_;
    bool zoomDeferred_ = false;
};

} // namespace vx::chatui
