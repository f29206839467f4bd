#include "ui/windows/WindowPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vx {
namespace {

// Places its window as it is shown, before the window system maps it.
class ScreenPlacer : public QObject {
public:
    static constexpr char name[] = "vxScreenPlacer";

    explicit ScreenPlacer(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(name));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous())
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect frame = window_->frameGeometry();
        const QRect placed = placedWindowFrame(screen->availableGeometry(), frame.size(),
                                               placedBefore_ ? std::optional(frame) : std::nullopt);
        placedBefore_ = true;
        if (placed.size() != frame.size())
            window_->resize(window_->size() - (frame.size() - placed.size()));
        // A window at its minimum size may still be larger than the area: its top left stays on it.
        window_->move(placed.topLeft());
    }

    QWidget* window_;
    bool placedBefore_ = false;
};

} // namespace

QRect placedWindowFrame(const QRect& available, const QSize& frame, const std::optional<QRect>& remembered)
{
    const QSize size = frame.boundedTo(available.size());
    if (remembered && remembered->intersects(available)) {
        const int x = std::clamp(remembered->x(), available.left(), available.left() + available.width() - size.width());
        const int y = std::clamp(remembered->y(), available.top(), available.top() + available.height() - size.height());
        return {QPoint(x, y), size};
    }
    return {available.topLeft() + QPoint((available.width() - size.width()) / 2, (available.height() - size.height()) / 2),
            size};
}

void placeOnScreenUnderPointer(QWidget* window)
{
    if (!window || window->findChild<QObject*>(QLatin1String(ScreenPlacer::name), Qt::FindDirectChildrenOnly))
        return;
    new ScreenPlacer(window);
}

} // namespace vx
