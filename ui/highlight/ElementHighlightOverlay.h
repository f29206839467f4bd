#pragma once

// The outline that shows which element of another application was just edited: a
// click-through window over the element that draws a brand-coloured line, glows and fades.

#include "core/runtime/Timer.h"
#include "platform/accessibility/Element.h"
#include "tools/patch/ApplyElementPatch.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vx {

class Accessibility;

// How far the highlight's animations are after `elapsed` seconds of a highlight lasting
// `duration` seconds: the line draws in and the glow rises over 0.4 s (ease-out), both fade
// over the last 0.4 s.
struct HighlightAnimationState {
    double lineProgress = 0;
    double lineOpacity = 1;
    double glowOpacity = 0;
};
HighlightAnimationState highlightAnimationAt(double elapsed, double duration);

struct ElementHighlightEnvironment {
    Accessibility* accessibility = nullptr;                                       // shared when empty
    std::function<std::optional<a11y::Element>(const QString&)> elementReference; // the UI monitor's when empty
    Scheduler* scheduler = nullptr;                                               // system time when empty
};

class ElementHighlightOverlay final : public ElementHighlighter {
public:
    using Environment = ElementHighlightEnvironment;

    explicit ElementHighlightOverlay(Environment environment = {});
    ~ElementHighlightOverlay() override;

    static ElementHighlightOverlay& shared();

    // Replaces any shown highlight with one over the element, removed after the duration.
    // GUI thread; the element's frame is read asynchronously.
    void show(const QString& elementKey, double durationSeconds) override;
    // Removes the highlight now.
    void dismiss();

    // The window shown, or none.
    QWidget* overlayWindow() const;

private:
    QCoro::Task<void> showWhenFramed(quint64 generation, QString elementKey, double durationSeconds);

    Environment environment_;
    QPointer<QWidget> overlayWindow_;
    ScopedTimer dismissTimer_;
    quint64 generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vx
