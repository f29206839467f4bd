#include "settings/fileaccess/FileAccessTab.h"

#include "core/files/HomeFolder.h"
#include "settings/SettingsSeams.h"
#include "settings/common/SettingsLook.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"
#include "ui/views/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx {
namespace look = settings::look;
using look::TextStyle;

FileAccessTab::FileAccessTab(ToolApprovals& approvals, FolderChooser& chooser, QWidget* parent)
    : QWidget(parent)
    , approvals_(approvals)
    , chooser_(chooser)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        look::label(tr("File Access"), look::font(TextStyle::title2, QFont::DemiBold), style::textPrimary(), this));
    auto* intro = look::label(
        tr("Configure file operation permissions. Find and list operations are allowed by default, while reading "
           "files requires directory approval."),
        look::font(TextStyle::body), style::textPrimary(0.7), this);
    intro->setWordWrap(true);
    header->addWidget(intro);
    layout->addLayout(header);

    auto* permissions = new QVBoxLayout;
    permissions->setSpacing(16);
    auto* permissionTitles = new QVBoxLayout;
    permissionTitles->setSpacing(4);
    permissionTitles->addWidget(look::label(tr("Tool Permissions"), look::font(TextStyle::headline), QColor(), this));
    permissionTitles->addWidget(look::label(tr("When disabled, you'll be asked for approval each time."),
                                            look::font(TextStyle::caption), style::textSecondary(), this));
    permissions->addLayout(permissionTitles);
    auto* box = new look::Card(this, 8, false);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* icon = look::symbolLabel(QStringLiteral("magnifyingglass"), 16, palette().color(QPalette::Highlight), box);
    icon->setFixedWidth(24);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        look::label(tr("Search and list files"), look::systemFont(13, QFont::Medium), style::textPrimary(), box));
    texts->addWidget(look::label(tr("Search and list files by name or pattern across your system.\n"
                                    "The contents cannot be read unless approved below."),
                                 look::systemFont(11), style::textSecondary(), box));
    row->addLayout(texts);
    row->addStretch();
    switch_ = new ToggleSwitch(box);
    switch_->setObjectName(QStringLiteral("searchAndListSwitch"));
    switch_->setAccessibleName(tr("Search and list files"));
    switch_->setChecked(approvals_.alwaysApproved());
    connect(switch_, &ToggleSwitch::toggled, this, [this](bool on) {
        if (on != approvals_.alwaysApproved())
            approvals_.setAlwaysApproved(on);
    });
    connect(&approvals_, &ToolApprovals::alwaysApprovedChanged, this, [this] {
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(approvals_.alwaysApproved());
    });
    row->addWidget(switch_);
    permissions->addWidget(box);
    layout->addLayout(permissions);

    auto* directories = new QVBoxLayout;
    directories->setSpacing(16);
    auto* directoryTitles = new QVBoxLayout;
    directoryTitles->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(
        look::label(tr("Approved Directories for Reading Files"), look::font(TextStyle::headline), QColor(), this));
    titleRow->addStretch();
    auto* add = new QPushButton(tr("Add Folder"), this);
    add->setIcon(symbols::icon(QStringLiteral("plus"), add->palette().color(QPalette::ButtonText)));
    add->setObjectName(QStringLiteral("addFolder"));
    connect(add, &QPushButton::clicked, this, &FileAccessTab::addFolder);
    titleRow->addWidget(add);
    directoryTitles->addLayout(titleRow);
    directoryTitles->addWidget(look::label(tr("Only files in these directories can be read by the AI."),
                                           look::font(TextStyle::caption), style::textSecondary(), this));
    directories->addLayout(directoryTitles);
    listHolder_ = new QVBoxLayout;
    directories->addLayout(listHolder_);
    layout->addLayout(directories);
    layout->addStretch();

    connect(&approvals_, &ToolApprovals::approvedDirectoriesChanged, this, &FileAccessTab::rebuildDirectories);
    rebuildDirectories();
}

void FileAccessTab::rebuildDirectories()
{
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    shown_.clear();
    auto* box = new look::Card(this, 8, false);
    list_ = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QSet<QString> directories = approvals_.approvedDirectories();
    for (const QString& directory : directories) {
        auto* rowWidget = new QWidget(box);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(
            look::symbolLabel(QStringLiteral("folder.fill"), 16, palette().color(QPalette::Highlight), rowWidget));
        const QString shown = homeFolder::abbreviatingTilde(directory);
        shown_.append(shown);
        row->addWidget(look::label(shown, look::systemFont(13), style::textPrimary(), rowWidget));
        row->addStretch();
        auto* trash =
            look::symbolButton(QStringLiteral("trash"), 12, style::danger(), tr("Remove %1").arg(shown), rowWidget);
        connect(trash, &QPushButton::clicked, this, [this, directory] { removeFolder(directory); });
        row->addWidget(trash);
        column->addWidget(rowWidget);
    }
    listHolder_->addWidget(box);
    box->show();
}

void FileAccessTab::addFolder()
{
    ToolApprovals* approvals = &approvals_;
    chooser_.chooseFolder(this, {tr("Select Folder"), tr("Choose a directory to allow file access"), true},
                          [approvals](std::optional<QString> folder) {
                              if (!folder)
                                  return;
                              QString path = *folder;
                              while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                                  path.chop(1);
                              QSet<QString> directories = approvals->approvedDirectories();
                              directories.insert(path);
                              approvals->setApprovedDirectories(directories);
                          });
}

void FileAccessTab::removeFolder(const QString& directory)
{
    QSet<QString> directories = approvals_.approvedDirectories();
    directories.remove(directory);
    approvals_.setApprovedDirectories(directories);
}

} // namespace vx
