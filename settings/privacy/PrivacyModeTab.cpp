#include "settings/privacy/PrivacyModeTab.h"

#include "core/stores/AppDirectoriesStore.h"
#include "core/stores/PrivacyModeStore.h"
#include "settings/SettingsSeams.h"
#include "settings/common/SettingsLook.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vx {
namespace look = settings::look;
using look::TextStyle;

QStringList sortedBlockedIds(const QSet<QString>& ids)
{
    QList<std::pair<std::u32string, QString>> keyed;
    for (const QString& id : ids) {
        const QList<uint> scalars = id.normalized(QString::NormalizationForm_C).toUcs4();
        keyed.append({std::u32string(scalars.begin(), scalars.end()), id});
    }
    std::sort(keyed.begin(), keyed.end());
    QStringList sorted;
    for (const auto& [key, id] : keyed)
        sorted.append(id);
    return sorted;
}

QList<DesktopEntry> filteredApps(const DesktopEntrySet& apps, const QSet<QString>& blocked, const QString& search)
{
    QList<std::pair<QString, DesktopEntry>> kept;
    for (const DesktopEntry& app : apps) {
        if (app.id.isEmpty() || blocked.contains(app.id))
            continue;
        const QString name = appDisplayName(app);
        if (!search.isEmpty() && !name.contains(search, Qt::CaseInsensitive)
            && !app.id.contains(search, Qt::CaseInsensitive))
            continue;
        kept.append({name, app});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    QList<DesktopEntry> result;
    for (const auto& [name, app] : kept)
        result.append(app);
    return result;
}

namespace {

std::optional<DesktopEntry> appWithId(const DesktopEntrySet& apps, const QString& id)
{
    for (const DesktopEntry& app : apps) {
        if (app.id == id)
            return app;
    }
    return std::nullopt;
}

// The icon at 32, then the name over the id (or "No bundle identifier").
void addAppInfo(QHBoxLayout* row, const DesktopEntry& app, AppsDiscoveryService& discovery, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(discovery.appIcon(app).pixmap(QSize(32, 32)));
    icon->setFixedSize(32, 32);
    icon->setScaledContents(true);
    row->addWidget(icon);
    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    info->addWidget(look::label(appDisplayName(app), look::font(TextStyle::body), style::textPrimary(), parent));
    const QString id = app.id.isEmpty() ? QCoreApplication::translate("vx::addAppInfo", "No bundle identifier") : app.id;
    info->addWidget(look::label(id, look::font(TextStyle::caption), style::textSecondary(), parent));
    row->addLayout(info);
}

} // namespace

PrivacyModeTab::PrivacyModeTab(const SettingsServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(
        look::label(tr("Privacy Mode"), look::font(TextStyle::title2, QFont::DemiBold), style::textPrimary(), this));
    titleRow->addStretch();
    auto* advanced = new QPushButton(tr("Advanced"), this);
    advanced->setObjectName(QStringLiteral("advanced"));
    advanced->setFlat(true);
    advanced->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: palette(highlight); }"));
    connect(advanced, &QPushButton::clicked, this, &PrivacyModeTab::showAdvanced);
    titleRow->addWidget(advanced);
    header->addLayout(titleRow);
    auto* explanation =
        look::label(tr("Vextaro will not capture anything from those apps. Autocompletion will be disabled and the chat "
                       "assistant won't have access to the contents of windows from those apps, even if you ask it to take "
                       "a screenshot."),
                    look::font(TextStyle::body), style::textPrimary(0.7), this);
    explanation->setWordWrap(true);
    header->addWidget(explanation);
    layout->addLayout(header);

    auto* section = new QVBoxLayout;
    section->setSpacing(16);
    auto* sectionRow = new QHBoxLayout;
    sectionRow->addWidget(
        look::label(tr("Blacklisted Applications"), look::font(TextStyle::headline), style::textPrimary(), this));
    sectionRow->addStretch();
    auto* add = look::brandButton(tr("Add Application"), QStringLiteral("plus"), this);
    add->setObjectName(QStringLiteral("addApplication"));
    connect(add, &QPushButton::clicked, this, &PrivacyModeTab::showAddSheet);
    sectionRow->addWidget(add);
    section->addLayout(sectionRow);
    tableHolder_ = new QVBoxLayout;
    section->addLayout(tableHolder_);
    section->addWidget(look::label(tr("You may need to restart the app for the changes to take effect."),
                                   look::font(TextStyle::caption), style::textPrimary(0.7), this));
    layout->addLayout(section);
    layout->addStretch();

    connect(&services_.blacklist, &PrivacyModeStore::bundleIdsChanged, this, &PrivacyModeTab::rebuildTable);
    connect(&services_.discovery(), &AppsDiscoveryService::allAppsChanged, this, &PrivacyModeTab::rebuildTable);
    rebuildTable();
}

QStringList PrivacyModeTab::shownIds() const
{
    return shownIds_;
}

bool PrivacyModeTab::showsEmptyState() const
{
    return table_ && table_->objectName() == QLatin1String("emptyState");
}

void PrivacyModeTab::rebuildTable()
{
    if (table_) {
        table_->hide();
        table_->deleteLater();
    }
    shownIds_.clear();
    const QSet<QString> blocked = services_.blacklist.bundleIds();
    auto* card = new look::Card(this);
    table_ = card;
    auto* column = new QVBoxLayout(card);
    if (blocked.isEmpty()) {
        card->setObjectName(QStringLiteral("emptyState"));
        column->setContentsMargins(40, 40, 40, 40);
        column->setSpacing(12);
        column->addWidget(look::symbolLabel(QStringLiteral("nosign"), 48, style::textPrimary(0.5), card), 0,
                          Qt::AlignHCenter);
        auto* title =
            look::label(tr("No Blacklisted Applications"), look::font(TextStyle::title3), style::textPrimary(), card);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto* text = look::label(tr("Add applications to exclude them from all Vextaro features."),
                                 look::font(TextStyle::body), style::textPrimary(0.7), card);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    } else {
        card->setObjectName(QStringLiteral("blacklistTable"));
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        AppsDiscoveryService& discovery = services_.discovery();
        const DesktopEntrySet apps = discovery.allApps();
        const QStringList ids = sortedBlockedIds(blocked);
        for (qsizetype index = 0; index < ids.size(); ++index) {
            const auto app = appWithId(apps, ids[index]);
            if (!app)
                continue;
            shownIds_.append(ids[index]);
            auto* rowWidget = new QWidget(card);
            auto* row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(16, 16, 16, 16);
            row->setSpacing(16);
            addAppInfo(row, *app, discovery, rowWidget);
            row->addStretch();
            auto* trash =
                look::symbolButton(QStringLiteral("trash"), 14, style::danger(), tr("Remove %1").arg(app->id), rowWidget);
            connect(trash, &QPushButton::clicked, this, [this, id = app->id] { remove(id); });
            row->addWidget(trash);
            column->addWidget(rowWidget);
            if (index + 1 < ids.size())
                column->addWidget(look::divider(card));
        }
    }
    tableHolder_->addWidget(card);
    card->show();
}

void PrivacyModeTab::remove(const QString& id)
{
    QSet<QString> ids = services_.blacklist.bundleIds();
    ids.remove(id);
    services_.blacklist.setBundleIds(ids);
}

void PrivacyModeTab::showAddSheet()
{
    if (addSheet_)
        return;
    auto* sheet = new AddAppToPrivacyModeSheet(services_, services_.discovery(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    addSheet_ = sheet;
    sheet->open();
}

void PrivacyModeTab::showAdvanced()
{
    if (advanced_)
        return;
    auto* sheet = new AppDirectoriesModal(services_.appDirectories, services_.folders, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    advanced_ = sheet;
    sheet->open();
}

AddAppToPrivacyModeSheet::AddAppToPrivacyModeSheet(const SettingsServices& services, AppsDiscoveryService& discovery,
                                                   QWidget* parent)
    : QDialog(parent)
    , services_(services)
    , discovery_(discovery)
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(500, 600);
    setWindowTitle(tr("Add Application to Blacklist"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(
        look::label(tr("Add Application to Blacklist"), look::font(TextStyle::title2, QFont::DemiBold), QColor(), this));
    titleRow->addStretch();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(cancel);
    layout->addLayout(titleRow);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Search applications..."));
    search_->setClearButtonEnabled(false);
    layout->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(list_, 1);
    connect(search_, &QLineEdit::textChanged, this, &AddAppToPrivacyModeSheet::rebuildList);
    // Return in the search field does nothing else.
    connect(search_, &QLineEdit::returnPressed, this, [] {});
    connect(&discovery_, &AppsDiscoveryService::allAppsChanged, this, &AddAppToPrivacyModeSheet::rebuildList);
    connect(&services_.blacklist, &PrivacyModeStore::bundleIdsChanged, this, &AddAppToPrivacyModeSheet::rebuildList);
    const auto choose = [this](QListWidgetItem* item) {
        const int index = item->data(Qt::UserRole).toInt();
        if (index >= 0 && index < offered_.size())
            select(offered_[index]);
    };
    connect(list_, &QListWidget::itemClicked, this, choose);
    // Return on a row, as a click: the keyboard reaches every application too.
    connect(list_, &QListWidget::itemActivated, this, choose);
    rebuildList();
}

QStringList AddAppToPrivacyModeSheet::offeredIds() const
{
    QStringList ids;
    for (const DesktopEntry& app : offered_)
        ids.append(app.id);
    return ids;
}

void AddAppToPrivacyModeSheet::rebuildList()
{
    offered_ = filteredApps(discovery_.allApps(), services_.blacklist.bundleIds(), search_->text());
    list_->clear();
    for (qsizetype index = 0; index < offered_.size(); ++index) {
        const DesktopEntry& app = offered_[index];
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, int(index));
        // The row's widget shows the name; screen readers read it from the item.
        item->setData(Qt::AccessibleTextRole, appDisplayName(app));
        auto* rowWidget = new QWidget(list_);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        addAppInfo(row, app, discovery_, rowWidget);
        row->addStretch();
        item->setSizeHint(rowWidget->sizeHint());
        list_->setItemWidget(item, rowWidget);
    }
}

void AddAppToPrivacyModeSheet::select(const DesktopEntry& app)
{
    if (app.id.isEmpty())
        return;
    services_.blacklist.add(app.id);
    accept();
}

AppDirectoriesModal::AppDirectoriesModal(AppDirectoriesStore& store, FolderChooser& chooser, QWidget* parent)
    : QDialog(parent)
    , store_(store)
    , chooser_(chooser)
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(600, 500);
    setWindowTitle(tr("Applications on Your System"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(
        look::label(tr("Applications on Your System"), look::font(TextStyle::title2, QFont::DemiBold), QColor(), this));
    titleRow->addStretch();
    auto* done = new QPushButton(tr("Done"), this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    titleRow->addWidget(done);
    layout->addLayout(titleRow);
    auto* text = look::label(
        tr("Configure where Vextaro looks for installed applications. It's highly unlikely you need to change this."),
        look::font(TextStyle::body), style::textSecondary(), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* section = new QVBoxLayout;
    section->setSpacing(16);
    auto* sectionRow = new QHBoxLayout;
    sectionRow->addWidget(look::label(tr("Application Directories"), look::font(TextStyle::headline), QColor(), this));
    sectionRow->addStretch();
    auto* add = new QPushButton(tr("Add Folder"), this);
    add->setIcon(symbols::icon(QStringLiteral("plus"), add->palette().color(QPalette::ButtonText)));
    add->setObjectName(QStringLiteral("addFolder"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &AppDirectoriesModal::addFolder);
    sectionRow->addWidget(add);
    section->addLayout(sectionRow);
    listHolder_ = new QVBoxLayout;
    section->addLayout(listHolder_);
    layout->addLayout(section);
    layout->addStretch();
    connect(&store_, &AppDirectoriesStore::userDirectoriesChanged, this, &AppDirectoriesModal::rebuildList);
    rebuildList();
}

void AppDirectoriesModal::rebuildList()
{
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    rows_.clear();
    auto* card = new look::Card(this, 8, false, 0.08);
    list_ = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto addGroup = [&](const QSet<QString>& paths, bool builtIn) {
        const QStringList ordered(paths.begin(), paths.end());
        for (qsizetype index = 0; index < ordered.size(); ++index) {
            const QString& path = ordered[index];
            rows_.append({path, builtIn});
            auto* rowWidget = new QWidget(card);
            auto* row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(16, 16, 16, 16);
            row->setSpacing(16);
            auto* folder = look::symbolLabel(QStringLiteral("folder"), 16, style::textSecondary(), rowWidget);
            folder->setFixedWidth(20);
            row->addWidget(folder);
            row->addWidget(look::label(path, look::font(TextStyle::body), QColor(), rowWidget));
            row->addStretch();
            if (builtIn) {
                auto* badge = look::label(tr("Default"), look::font(TextStyle::caption), style::textSecondary(), rowWidget);
                badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; padding: 4px 8px;")
                                         .arg(style::styleSheetColor(style::tint(0.06))));
                row->addWidget(badge);
            } else {
                auto* trash =
                    look::symbolButton(QStringLiteral("trash"), 14, style::danger(), tr("Remove %1").arg(path), rowWidget);
                connect(trash, &QPushButton::clicked, this, [this, path] {
                    QSet<QString> folders = store_.userDirectories();
                    folders.remove(path);
                    store_.setUserDirectories(folders);
                });
                row->addWidget(trash);
            }
            column->addWidget(rowWidget);
            if (index + 1 < ordered.size())
                column->addWidget(look::divider(card));
        }
    };
    addGroup(store_.builtInList(), true);
    addGroup(store_.userDirectories(), false);
    listHolder_->addWidget(card);
    card->show();
}

void AppDirectoriesModal::addFolder()
{
    // The shared store outlives the sheet.
    AppDirectoriesStore* store = &store_;
    chooser_.chooseFolder(this, {}, [store](std::optional<QString> folder) {
        if (folder)
            store->add(*folder);
    });
}

} // namespace vx
