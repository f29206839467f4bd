#pragma once

#include "settings/window/SettingsServices.h"
#include "shell/apps/DesktopEntry.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace vx {

// The blocked application ids in the order the table shows them: plain string order of the
// canonically composed ids (upper case before lower case).
QStringList sortedBlockedIds(const QSet<QString>& ids);
// What the add sheet offers: applications with an id that is not blocked, whose name or id
// contains `search` (ignoring case), sorted by name as the user's locale sorts, ignoring case.
QList<DesktopEntry> filteredApps(const DesktopEntrySet& apps, const QSet<QString>& blocked, const QString& search);

class AppDirectoriesModal;
class AddAppToPrivacyModeSheet;

// The Privacy Mode tab: the applications kept out of all capture, added from the discovered
// applications through a searchable sheet and removed one by one; "Advanced" opens the
// application-folders sheet.
class PrivacyModeTab : public QWidget {
    Q_OBJECT
public:
    PrivacyModeTab(const SettingsServices& services, QWidget* parent = nullptr);

    void showAddSheet();
    void showAdvanced();
    AddAppToPrivacyModeSheet* addSheet() const { return addSheet_; }
    AppDirectoriesModal* advancedSheet() const { return advanced_; }
    // The ids shown as rows, in order.
    QStringList shownIds() const;
    bool showsEmptyState() const;
    void remove(const QString& id);

private:
    void rebuildTable();

    SettingsServices services_;
    QWidget* table_ = nullptr;
    QVBoxLayout* tableHolder_;
    QStringList shownIds_;
    QPointer<AddAppToPrivacyModeSheet> addSheet_;
    QPointer<AppDirectoriesModal> advanced_;
};

// The sheet that adds an application: a search field and the matching applications; a click
// on one blocks it and closes the sheet. 500 × 600, modal to the settings window.
class AddAppToPrivacyModeSheet : public QDialog {
    Q_OBJECT
public:
    AddAppToPrivacyModeSheet(const SettingsServices& services, AppsDiscoveryService& discovery, QWidget* parent);

    QLineEdit* searchField() const { return search_; }
    QStringList offeredIds() const;
    void select(const DesktopEntry& app);

private:
    void rebuildList();

    SettingsServices services_;
    AppsDiscoveryService& discovery_;
    QLineEdit* search_;
    QListWidget* list_;
    QList<DesktopEntry> offered_;
};

// The folders searched for installed applications: the built-in ones ("Default") and the
// user's, each removable; "Add Folder" asks the folder chooser. 600 × 500.
class AppDirectoriesModal : public QDialog {
    Q_OBJECT
public:
    AppDirectoriesModal(AppDirectoriesStore& store, FolderChooser& chooser, QWidget* parent);

    void addFolder();
    // Rows as (path, is built in).
    QList<QPair<QString, bool>> rows() const { return rows_; }

private:
    void rebuildList();

    AppDirectoriesStore& store_;
    FolderChooser& chooser_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listHolder_;
    QList<QPair<QString, bool>> rows_;
};

} // namespace vx
