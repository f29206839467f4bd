#include "settings/window/SettingsWindow.h"

#include "settings/documents/DocumentsTab.h"
#include "settings/fileaccess/FileAccessTab.h"
#include "settings/privacy/PrivacyModeTab.h"
#include "settings/profile/ProfileTab.h"
#include "settings/shortcuts/ShortcutsTab.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"
#include "ui/windows/WindowPlacement.h"

#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

namespace vx {

const QList<SettingsWindow::SidebarEntry>& SettingsWindow::sidebarItems()
{
    static const QList<SidebarEntry> items = {
        {SidebarItem::profile, QT_TR_NOOP("Profile"), "person.crop.circle"},
        {SidebarItem::blacklist, QT_TR_NOOP("Privacy Mode"), "hand.raised"},
        {SidebarItem::documents, QT_TR_NOOP("Documents"), "doc.text"},
        {SidebarItem::fileAccess, QT_TR_NOOP("File Access"), "folder.badge.gearshape"},
        {SidebarItem::shortcuts, QT_TR_NOOP("Shortcuts"), "keyboard"},
    };
    return items;
}

SettingsWindow::SettingsWindow(const SettingsServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , services_(services)
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(tr("Vextaro \u2013 Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette dark = style::darkPalette();
    // The sidebar's selected row: whatever highlight the desktop or the application gives,
    // its text is readable on it, focused or not.
    style::makeSelectionReadable(dark);
    setPalette(dark);
    setAutoFillBackground(true);
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    sidebar_ = new QListWidget(splitter);
    sidebar_->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar_->setMinimumWidth(220);
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setFrameShape(QFrame::NoFrame);
    for (const auto& entry : sidebarItems()) {
        // Drawn in the colours of the rows' titles.
        const QPalette& colours = sidebar_->palette();
        auto* row = new QListWidgetItem(symbols::icon(QString::fromLatin1(entry.symbol), colours.color(QPalette::Text),
                                                      colours.color(QPalette::HighlightedText)),
                                        tr(entry.title), sidebar_);
        row->setData(Qt::UserRole, int(entry.item));
    }
    auto* detailArea = new QWidget(splitter);
    detailHolder_ = new QVBoxLayout(detailArea);
    detailHolder_->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(sidebar_);
    splitter->addWidget(detailArea);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 680});
    layout->addWidget(splitter);

    sidebar_->setCurrentRow(0);
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < sidebarItems().size())
            select(sidebarItems()[row].item);
    });
    showSelection();
    placeOnScreenUnderPointer(this);
}

SettingsWindow* SettingsWindow::open(const SettingsServices& services)
{
    static QPointer<SettingsWindow> window;
    if (!window)
        window = new SettingsWindow(services);
    window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return window;
}

void SettingsWindow::select(SidebarItem item)
{
    selection_ = item;
    for (int row = 0; row < sidebarItems().size(); ++row) {
        if (sidebarItems()[row].item == item && sidebar_->currentRow() != row) {
            const QSignalBlocker blocker(sidebar_);
            sidebar_->setCurrentRow(row);
        }
    }
    showSelection();
}

void SettingsWindow::showSelection()
{
    if (detail_) {
        detail_->hide();
        detail_->deleteLater();
    }
    switch (selection_) {
    case SidebarItem::profile:
        detail_ = new ProfileTab(services_.auth, this);
        break;
    case SidebarItem::blacklist:
        detail_ = new PrivacyModeTab(services_, this);
        break;
    case SidebarItem::documents: {
        DocumentsServices* documents = services_.documents ? services_.documents() : nullptr;
        detail_ =
            documents ? static_cast<QWidget*>(new DocumentsTab(*documents, services_.folders, this)) : new QWidget(this);
        break;
    }
    case SidebarItem::fileAccess:
        detail_ = new FileAccessTab(services_.approvals, services_.folders, this);
        break;
    case SidebarItem::shortcuts:
        detail_ = new ShortcutsTab(services_.shortcuts, this);
        break;
    }
    detailHolder_->addWidget(detail_);
    detail_->show();
}

} // namespace vx
