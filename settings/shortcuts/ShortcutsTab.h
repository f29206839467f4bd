#pragma once

#include <QWidget>

class QLabel;

namespace vx {

class ShortcutRegistry;
class ShortcutRecorder;

// The Shortcuts tab: one row, "Chat Overlay", with the recorder of the chat shortcut, and a
// line when the display refused that shortcut.
class ShortcutsTab : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsTab(ShortcutRegistry& shortcuts, QWidget* parent = nullptr);

    ShortcutRecorder* recorder() const { return recorder_; }
    QLabel* grabNote() const { return grabNote_; }

private:
    void updateGrabNote();

    ShortcutRegistry& shortcuts_;
    ShortcutRecorder* recorder_;
    QLabel* grabNote_;
};

} // namespace vx
