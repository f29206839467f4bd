#pragma once

#include "settings/window/SettingsServices.h"

#include <QWidget>

namespace vx {

class FolderChooser;

// The Documents tab: indexing's pause state, its counters (refreshed every 2 seconds while
// the tab is shown), the documents that could not be indexed, and the indexed folders.
class DocumentsTab : public QWidget {
    Q_OBJECT
public:
    DocumentsTab(DocumentsServices& services, FolderChooser& chooser, QWidget* parent = nullptr);

private:
    DocumentsServices& services_;
    FolderChooser& chooser_;
};

} // namespace vx
