#pragma once

#include <functional>

namespace vx {

class AppDirectoriesStore;
class AppsDiscoveryService;
class AuthManager;
class PrivacyModeStore;
class DocumentLocationsManager;
class FolderChooser;
class ShortcutRegistry;
class PauseController;
class DocumentProcessingQueue;
class ScannerService;
class DocumentDatabase;
class Embedder;
class Scheduler;
class ToolApprovals;

// The document pipeline's shared objects that the Documents tab shows and drives.
struct DocumentsServices {
    DocumentLocationsManager& locations;
    PauseController& pause;
    ScannerService& scanner;
    // The processing service's queue.
    DocumentProcessingQueue& queue;
    DocumentDatabase& database;
    Scheduler& scheduler;
    // Where the document model stands (downloading, unavailable).
    Embedder& embedder;
};

// Everything the settings window works with, handed in by the application.
struct SettingsServices {
    AuthManager& auth;
    PrivacyModeStore& blacklist;
    AppDirectoriesStore& appDirectories;
    // Made on first use: the Privacy Mode tab asks for it when it is shown.
    std::function<AppsDiscoveryService&()> discovery;
    ToolApprovals& approvals;
    ShortcutRegistry& shortcuts;
    FolderChooser& folders;
    // None until the document pipeline is wired: the Documents row then shows an empty detail.
    std::function<DocumentsServices*()> documents;
};

} // namespace vx
