#pragma once

// Three brand-coloured dots that pulse one after another while an answer is on its way, with
// an optional caption. The dots move only while the view is visible; hidden, they rest in the
// small, faint state and start from it again when the view returns.

#include "core/runtime/Timer.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

namespace vx::chatui {

class BouncingDotsView : public QWidget {
    Q_OBJECT
public:
    explicit BouncingDotsView(std::optional<QString> text = std::nullopt, QWidget* parent = nullptr,
                              Scheduler& scheduler = systemScheduler());
    ~BouncingDotsView() override;

    const std::optional<QString>& text() const { return text_; }
    bool isAnimating() const { return animating_; }

    // How far dot `index` (0 to 2) is from its small, faint state (0) to its full state (1).
    qreal dotPhase(int index) const;
    // Its scale (0.5 to 1) and opacity (0.3 to 1).
    qreal dotScale(int index) const { return 0.5 + 0.5 * dotPhase(index); }
    qreal dotOpacity(int index) const { return 0.3 + 0.7 * dotPhase(index); }
    // The side of a dot at full scale: 6 × zoom.
    qreal dotDiameter() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setAnimating(bool animating);
    QFont captionFont() const;

    std::optional<QString> text_;
    Scheduler& scheduler_;
    bool animating_ = false;
    TimePoint startedAt_{};
    ScopedTimer frames_;
};

} // namespace vx::chatui
