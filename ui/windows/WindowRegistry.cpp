#include "ui/windows/WindowRegistry.h"

#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace vx {

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry()
{
    destroyWindows();
}

void WindowRegistry::destroyWindows()
{
    const auto windows = std::exchange(windows_, {});
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

WindowRegistry& WindowRegistry::shared()
{
    static auto* registry = new WindowRegistry(qApp);
    return *registry;
}

void WindowRegistry::registerWindow(const QString& identifier, Factory factory)
{
    factories_.insert(identifier, std::move(factory));
}

bool WindowRegistry::openWindow(const QString& identifier)
{
    const auto factory = factories_.constFind(identifier);
    if (factory == factories_.constEnd())
        return false;
    QPointer<QWidget>& slot = windows_[identifier];
    if (!slot) {
        slot = (*factory)();
        if (!slot)
            return false;
        slot->setObjectName(identifier);
        slot->installEventFilter(this);
        placeOnScreenUnderPointer(slot);
    }
    // A minimised window is the one the user has: restored, keeping it maximised if it was.
    if (slot->isMinimized())
        slot->setWindowState(slot->windowState() & ~Qt::WindowMinimized);
    slot->show();
    slot->raise();
    slot->activateWindow();
    Q_EMIT windowOpened(identifier);
    return true;
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    // A window that deletes itself on close is hidden first; its deletion is only queued (and
    // Qt clears the attribute), so it must not be shown again: the next opening makes a new one.
    // A hide from the window system (minimising) is not ours: the window stays, to be restored.
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->testAttribute(Qt::WA_DeleteOnClose)) {
            for (auto it = windows_.begin(); it != windows_.end(); ++it) {
                if (it.value() == widget)
                    it.value() = nullptr;
            }
            // Hidden without being closed: nobody holds it any more.
            const QPointer<QWidget> dropped(widget);
            QTimer::singleShot(0, this, [dropped] {
                if (dropped && !dropped->isVisible())
                    dropped->deleteLater();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

QWidget* WindowRegistry::window(const QString& identifier) const
{
    return windows_.value(identifier).data();
}

QString WindowRegistry::identifierOf(const QWidget* window) const
{
    for (auto it = windows_.constBegin(); it != windows_.constEnd(); ++it) {
        if (it.value() == window)
            return it.key();
    }
    return {};
}

void WindowRegistry::activateApplication()
{
    if (QWidget* active = QApplication::activeWindow())
        active->activateWindow();
}

} // namespace vx
