#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vx {

// The chat feature as the shell reaches it: the floating panel and the windowed chat,
// answered by the global shortcut "floatingChat". The chat engine supplies the real one
// through the factory the application sets on the features manager.
class ChatFeature {
public:
    virtual ~ChatFeature() = default;

    // The shortcut's action: moves the windowed chat's conversation into the panel when the
    // windowed chat is presented, else hides the panel on the screen under the pointer or
    // shows it.
    virtual void toggleFloatingChat() = 0;
    // Shows the floating panel with its current conversation (or a new one).
    virtual void showFloatingChat() = 0;
    // Presents the windowed chat with no conversation chosen.
    virtual void presentWindowedChat() = 0;
    // Moves the windowed chat's selected conversation into the panel and dismisses the window
    // (the windowed chat's "Make floating").
    virtual void makeFloating() = 0;
};

using ChatFeatureFactory = std::function<std::unique_ptr<ChatFeature>()>;

// The global keyboard-shortcut service as the shell uses it.
class ShortcutService {
public:
    // A recorded shortcut: the X11 key symbol and the modifier flags in the platform values
    // of the shortcut converters (shift 0x20000, control 0x40000, option 0x80000, command
    // 0x100000, ...).
    struct Shortcut {
        quint32 keySymbol = 0;
        quint64 modifierFlags = 0;
        // The service's text for the key as a menu key equivalent ("" when it has none),
        // and for the whole shortcut: one symbol per modifier, then the key's name.
        QString keyEquivalent;
        QString description;
    };

    virtual ~ShortcutService() = default;

    // Calls `handler` on the GUI thread at every key-up of the shortcut named `name`.
    virtual void onKeyUp(const QString& name, std::function<void()> handler) = 0;
    // The shortcut recorded under `name`, if any.
    virtual std::optional<Shortcut> shortcut(const QString& name) const = 0;
};

} // namespace vx
