#pragma once

#include <QCheckBox>

namespace vx {

// An on/off switch: a rounded track with a round knob, on at the right in the palette's
// highlight colour. It stays a check box underneath, so screen readers see a checked state
// and a toggle action, Space flips it, and `toggled` / `checkStateChanged` are unchanged; a
// ring shows around it while it has the keyboard focus from the keyboard. Any label goes
// beside it in the layout, and the accessible name says what it switches.
class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

} // namespace vx
