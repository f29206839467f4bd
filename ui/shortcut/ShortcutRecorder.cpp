#include "ui/shortcut/ShortcutRecorder.h"

#include "ui/shortcut/ShortcutRegistry.h"
#include "ui/views/SmallViews.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace vx {

ShortcutRecorder::ShortcutRecorder(ShortcutRegistry& shortcuts, QString name, QWidget* parent)
    : QWidget(parent)
    , shortcuts_(shortcuts)
    , name_(std::move(name))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("shortcutRecorderButton"));
    button_->setMinimumWidth(150);
    button_->setFocusPolicy(Qt::NoFocus);
    clearButton_ = new QToolButton(this);
    clearButton_->setObjectName(QStringLiteral("shortcutRecorderClear"));
    clearButton_->setText(QStringLiteral("\u2715"));
    clearButton_->setToolTip(tr("Clear shortcut"));
    clearButton_->setFocusPolicy(Qt::NoFocus);
    clearButton_->setAutoRaise(true);
    layout->addWidget(button_);
    layout->addWidget(clearButton_);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (recording_)
            stopRecording();
        else
            startRecording();
    });
    connect(clearButton_, &QToolButton::clicked, this, &ShortcutRecorder::clear);
    connect(&shortcuts_, &ShortcutRegistry::shortcutChanged, this, [this](const QString& changed) {
        if (changed == name_)
            refresh();
    });
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    if (recording_)
        releaseKeyboard();
}

void ShortcutRecorder::startRecording()
{
    if (recording_)
        return;
    recording_ = true;
    hint_.clear();
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    refresh();
    Q_EMIT recordingChanged(true);
}

void ShortcutRecorder::stopRecording()
{
    if (!recording_)
        return;
    recording_ = false;
    releaseKeyboard();
    refresh();
    Q_EMIT recordingChanged(false);
}

void ShortcutRecorder::clear()
{
    stopRecording();
    store(std::nullopt);
}

QString ShortcutRecorder::displayedText() const
{
    return displayed_;
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!recording_) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const RecordedKey key = readRecordedKey(event->nativeVirtualKey(), event->nativeModifiers());
    switch (key.kind) {
    case RecordedKey::Kind::ignored:
        return;
    case RecordedKey::Kind::cancel:
        stopRecording();
        return;
    case RecordedKey::Kind::clear:
        clear();
        return;
    case RecordedKey::Kind::needsModifier:
        hint_ = tr("Use Ctrl, Alt or Super with this key");
        refresh();
        return;
    case RecordedKey::Kind::shortcut:
        stopRecording();
        store(key.shortcut);
        return;
    }
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event)
{
    if (recording_)
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    stopRecording();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    stopRecording();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        stopRecording();
    QWidget::changeEvent(event);
}

void ShortcutRecorder::store(const std::optional<KeyShortcut>& shortcut)
{
    shortcuts_.setShortcut(name_, shortcut);
    refresh();
    Q_EMIT shortcutRecorded(shortcut);
}

void ShortcutRecorder::refresh()
{
    const auto current = shortcuts_.shortcut(name_);
    if (recording_)
        displayed_ = hint_.isEmpty() ? tr("Type shortcut\u2026") : hint_;
    else
        displayed_ = current ? current->printed() : tr("Record Shortcut");
    // A combination with the "&" key reads as it is typed.
    button_->setText(mnemonicEscaped(displayed_));
    clearButton_->setVisible(current.has_value() && !recording_);
}

} // namespace vx
