#pragma once

#include "ui/views/ToggleSwitch.h"

#include <QWidget>

class QVBoxLayout;

namespace vx {

class FolderChooser;
class ToolApprovals;

// The File Access tab: the switch that lets the file tools search and list without asking,
// and the folders whose files they may read without asking, added through the folder chooser
// and removed one by one. Every change is written at once.
class FileAccessTab : public QWidget {
    Q_OBJECT
public:
    FileAccessTab(ToolApprovals& approvals, FolderChooser& chooser, QWidget* parent = nullptr);

    ToggleSwitch* searchSwitch() const { return switch_; }
    void addFolder();
    void removeFolder(const QString& directory);
    // The folders shown, as shown (home abbreviated to "~").
    QStringList shownDirectories() const { return shown_; }

private:
    void rebuildDirectories();

    ToolApprovals& approvals_;
    FolderChooser& chooser_;
    ToggleSwitch* switch_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listHolder_;
    QStringList shown_;
};

} // namespace vx
