#pragma once

#include "app/tray/MenuStatus.h"
#include "core/runtime/Timer.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>

#include <functional>

class QAction;

namespace vx {

class FeaturesManager;
class ShortcutService;

// The tray's menu, top to bottom: the pause banner, "Resume now" and a separator while the
// ambient features are paused; the document pipeline's status line and a separator while
// there is something to say; "Chat", "All chats", a separator, "Settings" and "Quit".
// While it is open it reads the pipeline's counts at once and then every 2 seconds.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // Activates the application and opens the settings window.
        std::function<void()> openSettings;
        // Asks to quit (the confirmation decides).
        std::function<void()> quit;
    };

    static constexpr Milliseconds pollInterval{2000};
    // The progress indicator turns one step of spinnerSteps per interval while the menu is open.
    static constexpr Milliseconds spinnerInterval{80};
    static constexpr int spinnerSteps = 12;

    TrayMenu(FeaturesManager& features, PipelineStatus& pipeline, ShortcutService& shortcuts, Actions actions,
             Scheduler& scheduler = systemScheduler(), QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu* menu() { return &menu_; }
    // Brings every item up to date (also done when the menu opens and when state changes).
    void refresh();
    bool isPolling() const { return poll_.isActive(); }
    bool isSpinning() const { return spin_.isActive(); }
    const PipelineStatus::Counts& counts() const { return counts_; }

    // The items, for the tray and for tests.
    QAction* bannerItem() const { return banner_; }
    QAction* resumeItem() const { return resume_; }
    QAction* statusItem() const { return status_; }
    QAction* chatItem() const { return chat_; }
    QAction* allChatsItem() const { return allChats_; }
    QAction* settingsItem() const { return settings_; }
    QAction* quitItem() const { return quit_; }
    QList<QAction*> visibleItems() const;

    // The status icons, drawn here; `step` turns the progress indicator.
    static QIcon iconFor(StatusIcon icon, int size = 16, int step = 0);

Q_SIGNALS:
    void countsRead();

private:
    void opened();
    void closed();
    void pollOnce();
    void watchAmbient();
    void readShortcut();
    void updateSpinner();

    FeaturesManager& features_;
    PipelineStatus& pipeline_;
    ShortcutService& shortcuts_;
    Actions actions_;
    Scheduler& scheduler_;
    QMenu menu_;
    QAction* banner_;
    QAction* resume_;
    QAction* pauseSeparator_;
    QAction* status_;
    QAction* statusSeparator_;
    QAction* chat_;
    QAction* allChats_;
    QAction* settings_;
    QAction* quit_;
    PipelineStatus::Counts counts_;
    ScopedTimer poll_;
    ScopedTimer spin_;
    int spinStep_ = 0;
    bool reading_ = false;
    QMetaObject::Connection ambientPaused_;
    QMetaObject::Connection ambientTimer_;
};

} // namespace vx
