#include "app/tray/TrayMenu.h"

#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "shell/features/FeaturesManager.h"
#include "ui/style/Styles.h"
#include "ui/views/ShortcutConverters.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vx {

TrayMenu::TrayMenu(FeaturesManager& features, PipelineStatus& pipeline, ShortcutService& shortcuts, Actions actions,
                   Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , features_(features)
    , pipeline_(pipeline)
    , shortcuts_(shortcuts)
    , actions_(std::move(actions))
    , scheduler_(scheduler)
{
    banner_ = menu_.addAction(QString());
    banner_->setEnabled(false);
    resume_ = menu_.addAction(tr("Resume now"));
    pauseSeparator_ = menu_.addSeparator();
    status_ = menu_.addAction(QString());
    statusSeparator_ = menu_.addSeparator();
    chat_ = menu_.addAction(tr("Chat"));
    allChats_ = menu_.addAction(tr("All chats"));
    menu_.addSeparator();
    settings_ = menu_.addAction(tr("Settings"));
    quit_ = menu_.addAction(tr("Quit"));

    connect(resume_, &QAction::triggered, this, [this] {
        if (AmbientFeaturesManager* ambient = features_.ambient())
            ambient->resume();
    });
    connect(status_, &QAction::triggered, this, [this] {
        if (actions_.openSettings)
            actions_.openSettings();
    });
    connect(settings_, &QAction::triggered, this, [this] {
        if (actions_.openSettings)
            actions_.openSettings();
    });
    // The chat feature of the moment of the click.
    connect(chat_, &QAction::triggered, this, [this] {
        if (ChatFeature* chat = features_.chat())
            chat->showFloatingChat();
    });
    connect(allChats_, &QAction::triggered, this, [this] {
        if (ChatFeature* chat = features_.chat())
            chat->presentWindowedChat();
    });
    connect(quit_, &QAction::triggered, this, [this] {
        if (actions_.quit)
            actions_.quit();
    });

    connect(&menu_, &QMenu::aboutToShow, this, &TrayMenu::opened);
    connect(&menu_, &QMenu::aboutToHide, this, &TrayMenu::closed);
    connect(&pipeline_, &PipelineStatus::changed, this, &TrayMenu::refresh);
    connect(&features_, &FeaturesManager::ambientChanged, this, [this] {
        watchAmbient();
        refresh();
    });
    watchAmbient();
    readShortcut();
    refresh();
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::watchAmbient()
{
    disconnect(ambientPaused_);
    disconnect(ambientTimer_);
    if (AmbientFeaturesManager* ambient = features_.ambient()) {
        ambientPaused_ = connect(ambient, &AmbientFeaturesManager::isPausedChanged, this, &TrayMenu::refresh);
        ambientTimer_ = connect(ambient, &AmbientFeaturesManager::resumeTimerChanged, this, &TrayMenu::refresh);
    }
}

void TrayMenu::readShortcut()
{
    const auto shortcut = shortcuts_.shortcut(QLatin1String(FeaturesManager::floatingChatShortcut));
    chat_->setShortcut(shortcut ? shortcutMenuKeySequence(*shortcut) : QKeySequence());
}

void TrayMenu::refresh()
{
    const AmbientFeaturesManager* ambient = features_.ambient();
    const bool paused = ambient && ambient->isPaused();
    banner_->setVisible(paused);
    resume_->setVisible(paused);
    pauseSeparator_->setVisible(paused);
    if (paused) {
        std::optional<QDateTime> resumeAt;
        if (const auto at = ambient->resumeAt())
            resumeAt =
                QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<Milliseconds>(at->time_since_epoch()).count());
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<Milliseconds>(scheduler_.now().time_since_epoch()).count());
        banner_->setText(pauseBannerText(resumeAt, now));
    }

    const bool scanning = pipeline_.isScanning();
    const bool indexingPaused = pipeline_.isIndexingPaused();
    const bool shown = statusLineShown(scanning, indexingPaused, counts_);
    status_->setVisible(shown);
    statusSeparator_->setVisible(shown);
    status_->setText(statusText(scanning, indexingPaused, counts_));
    status_->setIcon(iconFor(statusIcon(scanning, indexingPaused, counts_), 16, spinStep_));
    updateSpinner();
}

void TrayMenu::updateSpinner()
{
    const bool wanted = menu_.isVisible() || poll_.isActive();
    const bool spinning =
        wanted && status_->isVisible()
        && statusIcon(pipeline_.isScanning(), pipeline_.isIndexingPaused(), counts_) == StatusIcon::spinner;
    if (spinning == spin_.isActive())
        return;
    if (!spinning) {
        spin_.cancel();
        return;
    }
    const QPointer<TrayMenu> weak(this);
    spin_ = scheduler_.scheduleRepeating(spinnerInterval, [weak] {
        if (!weak)
            return;
        weak->spinStep_ = (weak->spinStep_ + 1) % spinnerSteps;
        weak->status_->setIcon(iconFor(StatusIcon::spinner, 16, weak->spinStep_));
    });
}

QList<QAction*> TrayMenu::visibleItems() const
{
    QList<QAction*> visible;
    for (QAction* action : menu_.actions()) {
        if (action->isVisible())
            visible.push_back(action);
    }
    return visible;
}

void TrayMenu::opened()
{
    readShortcut();
    refresh();
    poll_.cancel();
    pollOnce();
    const QPointer<TrayMenu> weak(this);
    poll_ = scheduler_.scheduleRepeating(pollInterval, [weak] {
        if (weak)
            weak->pollOnce();
    });
    updateSpinner();
}

void TrayMenu::closed()
{
    poll_.cancel();
    spin_.cancel();
}

void TrayMenu::pollOnce()
{
    if (reading_)
        return;
    reading_ = true;
    const QPointer<TrayMenu> weak(this);
    auto read = [](QPointer<TrayMenu> menu) -> QCoro::Task<void> {
        PipelineStatus::Counts counts;
        try {
            counts = co_await menu->pipeline_.readCounts();
        } catch (...) {
            if (menu)
                menu->reading_ = false;
            co_return;
        }
        if (!menu)
            co_return;
        menu->reading_ = false;
        menu->counts_ = counts;
        menu->refresh();
        Q_EMIT menu->countsRead();
    };
    detach(read(weak), "MenuBarContentView");
}

QIcon TrayMenu::iconFor(StatusIcon icon, int size, int step)
{
    if (icon == StatusIcon::none)
        return {};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(1, 1, size - 2, size - 2);
    switch (icon) {
    case StatusIcon::paused: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::warning());
        painter.drawEllipse(bounds);
        painter.setBrush(style::textPrimary());
        const qreal barWidth = size * 0.14;
        const qreal barHeight = size * 0.45;
        const qreal top = (size - barHeight) / 2;
        painter.drawRect(QRectF(size / 2.0 - barWidth * 1.5, top, barWidth, barHeight));
        painter.drawRect(QRectF(size / 2.0 + barWidth * 0.5, top, barWidth, barHeight));
        break;
    }
    case StatusIcon::spinner: {
        QPen track(style::progressTrack(), size * 0.14);
        painter.setPen(track);
        painter.drawEllipse(bounds.adjusted(2, 2, -2, -2));
        QPen arc(style::progressIndicator(), size * 0.14, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        const int start = 90 - step * (360 / spinnerSteps);
        painter.drawArc(bounds.adjusted(2, 2, -2, -2), start * 16, -120 * 16);
        break;
    }
    case StatusIcon::upload: {
        const QColor blue = style::info();
        painter.setPen(QPen(blue, size * 0.09));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(bounds.adjusted(1, 1, -1, -1));
        QPainterPath arrow;
        const qreal cx = size / 2.0;
        arrow.moveTo(cx, size * 0.72);
        arrow.lineTo(cx, size * 0.3);
        arrow.moveTo(cx - size * 0.18, size * 0.46);
        arrow.lineTo(cx, size * 0.28);
        arrow.lineTo(cx + size * 0.18, size * 0.46);
        painter.strokePath(arrow, QPen(blue, size * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        break;
    }
    case StatusIcon::none:
        break;
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace vx
