#include "ui/highlight/ElementHighlightOverlay.h"

#include "context/access/ElementHelpers.h"
#include "context/monitor/UIMonitor.h"
#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "platform/accessibility/Accessibility.h"
#include "ui/style/Styles.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>

namespace vx {

namespace {

constexpr double kHighlightAnimationSeconds = 0.4;
constexpr double kHighlightRadius = 8;
constexpr double kHighlightLineWidth = 3;
constexpr double kHighlightGlowWidth = 8;
constexpr int kHighlightGlowBlur = 4;

xcb_connection_t* highlightConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t highlightAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>; without one nothing can be
// translucent.
bool compositorRunning()
{
    xcb_connection_t* connection = highlightConnection();
    if (!connection)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(0);
    const xcb_atom_t atom = highlightAtom(connection, name.constData());
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// Before the window is mapped: all workspaces (_NET_WM_DESKTOP 0xFFFFFFFF) and the sticky
// state, for window managers that read them only at map time.
void makeSticky(WId window)
{
    xcb_connection_t* connection = highlightConnection();
    if (!connection)
        return;
    const xcb_atom_t desktop = highlightAtom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = highlightAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = highlightAtom(connection, "_NET_WM_STATE_STICKY");
    if (desktop != XCB_ATOM_NONE) {
        const quint32 everywhere = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &everywhere);
    }
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window), state, XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_flush(connection);
}

// A separable box blur of the alpha channel's premultiplied pixels, twice for a softer edge.
void blurHighlightImage(QImage& image, int radius)
{
    const int width = image.width();
    const int height = image.height();
    std::vector<quint32> line(std::size_t(std::max(width, height)));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int i = 0; i < count; ++i) {
            auto pixel = [&](int j) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(i))[j]
                                  : reinterpret_cast<QRgb*>(image.scanLine(j))[i];
            };
            for (int j = 0; j < length; ++j)
                line[std::size_t(j)] = pixel(j);
            for (int j = 0; j < length; ++j) {
                int r = 0, g = 0, b = 0, a = 0, n = 0;
                for (int k = std::max(0, j - radius); k <= std::min(length - 1, j + radius); ++k, ++n) {
                    const QRgb c = line[std::size_t(k)];
                    r += qRed(c), g += qGreen(c), b += qBlue(c), a += qAlpha(c);
                }
                const int full = 2 * radius + 1;
                (void)n;
                pixel(j) = qRgba(r / full, g / full, b / full, a / full);
            }
        }
    };
    for (int round = 0; round < 2; ++round) {
        pass(true);
        pass(false);
    }
}

class HighlightWindow final : public QWidget {
public:
    HighlightWindow(const QRect& frame, double duration, Scheduler& scheduler, bool translucent)
        : duration_(duration)
        , scheduler_(scheduler)
        , start_(scheduler.now())
        , translucent_(translucent)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                       | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
        if (translucent_) {
            setAttribute(Qt::WA_TranslucentBackground);
            setAttribute(Qt::WA_NoSystemBackground);
        } else {
            // Only the outline's ring is part of the window, so the element stays visible.
            const QRect inner = QRect(QPoint(0, 0), frame.size()).adjusted(3, 3, -3, -3);
            setMask(QRegion(QRect(QPoint(0, 0), frame.size())).subtracted(QRegion(inner)));
        }
        setGeometry(frame);
        makeSticky(winId());
        frameTimer_ = scheduler_.scheduleRepeating(Milliseconds(16), [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        if (!translucent_) {
            painter.fillRect(bounds, style::brand());
            return;
        }
        const double elapsed = std::chrono::duration<double>(scheduler_.now() - start_).count();
        const HighlightAnimationState state = highlightAnimationAt(elapsed, duration_);

        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

        QPainterPath outline;
        outline.addRoundedRect(bounds, kHighlightRadius, kHighlightRadius);
        if (state.lineProgress > 0 && state.lineOpacity > 0) {
            QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
            gradient.setColorAt(0, style::brand());
            gradient.setColorAt(1, style::brand(0.6));
            QPen pen(QBrush(gradient), kHighlightLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            // The line grows from the middle of the path in both directions.
            const double length = outline.length() / kHighlightLineWidth;
            const double shown = length * std::min(1.0, state.lineProgress);
            if (shown < length) {
                pen.setDashPattern({0.0, (length - shown) / 2, shown, length});
            }
            painter.setOpacity(state.lineOpacity);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(outline);
        }
        if (state.glowOpacity > 0) {
            painter.setOpacity(state.glowOpacity);
            painter.drawImage(QPointF(0, 0), glow());
        }
    }

private:
    // The glow only changes with the size, so it is blurred once.
    const QImage& glow()
    {
        if (glow_.size() != size()) {
            glow_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            glow_.fill(Qt::transparent);
            QPainter painter(&glow_);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor color = style::brand();
            color.setAlphaF(0.3f);
            painter.setPen(QPen(color, kHighlightGlowWidth));
            const double inset = kHighlightGlowWidth / 2;
            painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kHighlightRadius,
                                    kHighlightRadius);
            painter.end();
            blurHighlightImage(glow_, kHighlightGlowBlur);
        }
        return glow_;
    }

    const double duration_;
    Scheduler& scheduler_;
    const TimePoint start_;
    const bool translucent_;
    ScopedTimer frameTimer_;
    QImage glow_;
};

} // namespace

HighlightAnimationState highlightAnimationAt(double elapsed, double duration)
{
    const QEasingCurve easeOut(QEasingCurve::OutQuad);
    HighlightAnimationState state;
    const double rise = easeOut.valueForProgress(std::clamp(elapsed / kHighlightAnimationSeconds, 0.0, 1.0));
    const double fadeStart = duration - kHighlightAnimationSeconds;
    const double fade = easeOut.valueForProgress(std::clamp((elapsed - fadeStart) / kHighlightAnimationSeconds, 0.0, 1.0));
    state.lineProgress = rise;
    state.lineOpacity = 1 - fade;
    // The glow rises towards 1 and, once the fade begins, falls from where it stands.
    const double riseAtFade = easeOut.valueForProgress(std::clamp(fadeStart / kHighlightAnimationSeconds, 0.0, 1.0));
    state.glowOpacity = elapsed < fadeStart ? rise : riseAtFade * (1 - fade);
    return state;
}

ElementHighlightOverlay::ElementHighlightOverlay(Environment environment) : environment_(std::move(environment)) {}

ElementHighlightOverlay::~ElementHighlightOverlay()
{
    *alive_ = false;
    dismiss();
}

ElementHighlightOverlay& ElementHighlightOverlay::shared()
{
    static auto* overlay = new ElementHighlightOverlay();
    return *overlay;
}

QWidget* ElementHighlightOverlay::overlayWindow() const
{
    return overlayWindow_.data();
}

void ElementHighlightOverlay::dismiss()
{
    ++generation_;
    dismissTimer_ = ScopedTimer();
    if (QWidget* window = overlayWindow_.data()) {
        overlayWindow_.clear();
        window->hide();
        window->deleteLater();
    }
}

void ElementHighlightOverlay::show(const QString& elementKey, double durationSeconds)
{
    dismiss();
    detach(showWhenFramed(generation_, elementKey, durationSeconds), "ElementHighlightOverlay");
}

QCoro::Task<void> ElementHighlightOverlay::showWhenFramed(quint64 generation, QString elementKey, double durationSeconds)
{
    const std::shared_ptr<bool> alive = alive_;
    Accessibility& accessibility = environment_.accessibility ? *environment_.accessibility : Accessibility::shared();
    const std::optional<a11y::Element> element = environment_.elementReference
                                                     ? environment_.elementReference(elementKey)
                                                     : UIMonitor::shared().elementReference(elementKey);
    std::optional<a11y::Rect> frame;
    if (element)
        frame = co_await elementFrame(*element, accessibility);
    if (!*alive || generation != generation_)
        co_return; // a later highlight or a dismissal came first
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        std::fputs("[ElementHighlightOverlay] Could not get element frame\n", stdout);
        std::fflush(stdout);
        co_return;
    }
    // Accessibility coordinates are the X screen's: origin top left, y down.
    const QRect rect(qRound(frame->x), qRound(frame->y), qRound(frame->width), qRound(frame->height));
    Scheduler& scheduler = environment_.scheduler ? *environment_.scheduler : Scheduler::system();
    auto* window = new HighlightWindow(rect, durationSeconds, scheduler, compositorRunning());
    window->show();
    overlayWindow_ = window;
    dismissTimer_.cancel();
    const auto delay = Milliseconds(qRound64(durationSeconds * 1000));
    std::weak_ptr<bool> weak = alive_;
    dismissTimer_ = scheduler.schedule(delay, [this, weak] {
        if (auto held = weak.lock(); held && *held)
            dismiss();
    });
}

} // namespace vx
