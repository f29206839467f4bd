#pragma once

#include "ui/shortcut/KeyShortcut.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace vx {

class ShortcutRegistry;

// The recorder of a named global shortcut: shows the stored combination; a click starts
// recording. While recording it holds an active keyboard grab, so neither the window manager
// nor our own global grab swallows the keys. The first complete combination is stored in
// the service; Escape cancels, Backspace clears; losing focus or being hidden ends
// recording. The grab never outlives recording.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(ShortcutRegistry& shortcuts, QString name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return recording_; }
    void startRecording();
    void stopRecording();
    // Clears the stored combination, as the clear button does.
    void clear();

    // The text the recorder shows now.
    QString displayedText() const;

Q_SIGNALS:
    // After each change the recorder made: the new combination, none when cleared.
    void shortcutRecorded(const std::optional<vx::KeyShortcut>& shortcut);
    void recordingChanged(bool recording);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void store(const std::optional<KeyShortcut>& shortcut);
    void refresh();

    ShortcutRegistry& shortcuts_;
    const QString name_;
    bool recording_ = false;
    QString hint_;
    QString displayed_;
    QPushButton* button_;
    QToolButton* clearButton_;
};

} // namespace vx
