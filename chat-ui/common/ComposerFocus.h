#pragma once

// The keyboard belongs in the composer: a control inside a message that the user has just
// answered (a tool's "Allow", its menu, "Apply Edit") hands it back, so the next keys typed go
// to the field instead of nowhere.

#include <QEvent>

class QWidget;

namespace vx::chatui {

// Asks the chat window around `widget` to focus its composer's field: the request goes up the
// parents to the first that takes it. Nothing happens outside a chat window.
void returnKeyboardToComposer(QWidget* widget);

// The request; a chat window takes it in event() by accepting it.
QEvent::Type composerFocusEventType();

} // namespace vx::chatui
