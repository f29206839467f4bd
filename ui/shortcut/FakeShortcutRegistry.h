#pragma once

#include "ui/shortcut/ShortcutRegistry.h"

#include <QHash>

#include <vector>

namespace vx {

// In memory, for tests: combinations by name (Alt+Space for the chat unless set), handlers
// called by release(), and a grab refusal the test decides.
class FakeShortcutRegistry final : public ShortcutRegistry {
    Q_OBJECT
public:
    using ShortcutRegistry::ShortcutRegistry;

    std::optional<KeyShortcut> shortcut(const QString& name) const override;
    void setShortcut(const QString& name, const std::optional<KeyShortcut>& shortcut) override;
    void onKeyUp(const QString& name, std::function<void()> handler) override;
    bool isGrabRefused(const QString& name) const override { return refused_.value(name); }

    // Plays the user releasing the shortcut of `name`; handlers added meanwhile wait for the
    // next release.
    void release(const QString& name);
    void setGrabRefused(const QString& name, bool refused);
    int handlerCount(const QString& name) const;
    int setCount() const { return setCount_; }

private:
    QHash<QString, std::optional<KeyShortcut>> shortcuts_;
    QHash<QString, std::vector<std::function<void()>>> handlers_;
    QHash<QString, bool> refused_;
    int setCount_ = 0;
};

} // namespace vx
