#include "ui/windows/WindowRegistry.h"

#include <QApplication>

namespace vx {

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry()
{
    for (const QPointer<QWidget>& window : std::as_const(windows_))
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
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    Q_EMIT windowOpened(identifier);
    return true;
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
