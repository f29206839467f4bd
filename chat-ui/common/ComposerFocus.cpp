#include "chat-ui/common/ComposerFocus.h"

#include <QCoreApplication>
#include <QWidget>

namespace vx::chatui {

QEvent::Type composerFocusEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void returnKeyboardToComposer(QWidget* widget)
{
    for (QWidget* host = widget; host; host = host->parentWidget()) {
        QEvent request(composerFocusEventType());
        request.ignore();
        QCoreApplication::sendEvent(host, &request);
        if (request.isAccepted())
            return;
    }
}

} // namespace vx::chatui
