#include "settings/documents/DocumentsTab.h"

namespace vx {

DocumentsTab::DocumentsTab(DocumentsServices& services, FolderChooser& chooser, QWidget* parent)
    : QWidget(parent), services_(services), chooser_(chooser)
{
}

} // namespace vx
