#pragma once

// The view of one part of a message. The message view keeps a part's view for as long as the
// part at its position keeps its kind, and hands it every newer snapshot of the part, so a view
// keeps its own state (an expanded block, a running animation) while the answer streams.

#include "api/schemas/ChatMessageTypes.h"

#include <QWidget>

#include <functional>

namespace vx::chatui {

using MessagePart = API::ChatMessage::Part;

class PartView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Called once right after construction and then for each newer snapshot of the part.
    virtual void setPart(const MessagePart& part) = 0;
};

// Makes the view for `part`, or nullptr when this maker does not draw its kind.
using PartViewMaker = std::function<PartView*(const MessagePart& part, QWidget* parent)>;

} // namespace vx::chatui
