#pragma once

// What the tool part views work with: the four approval managers whose pending requests they
// show and answer, and the installed applications that name a capture request's application.

#include "tools/approvals/ApplicationNames.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace vx {
class ApplyElementPatchRequestManager;
class AppsDiscoveryService;
class CaptureScreenRequestManager;
class FileDiscoveryRequestManager;
class ReadFileRequestManager;
} // namespace vx

namespace vx::chatui {

// A small value: copies share the same managers. Everything it names must outlive the views
// made with it (the application's shared instances do). GUI thread only.
class ToolViewEnvironment {
public:
    // `apps` may be null: applications are then named by their id.
    ToolViewEnvironment(ApplyElementPatchRequestManager& applyElementPatch, CaptureScreenRequestManager& captureScreen,
                        FileDiscoveryRequestManager& fileDiscovery, ReadFileRequestManager& readFile,
                        AppsDiscoveryService* apps);

    // The managers' shared instances and AppsDiscoveryService::shared(), as in the application.
    static ToolViewEnvironment sharedInstances();

    ApplyElementPatchRequestManager& applyElementPatch() const { return *applyElementPatch_; }
    CaptureScreenRequestManager& captureScreen() const { return *captureScreen_; }
    FileDiscoveryRequestManager& fileDiscovery() const { return *fileDiscovery_; }
    ReadFileRequestManager& readFile() const { return *readFile_; }
    AppsDiscoveryService* apps() const;

    // The display name from the desktop entry whose id is `bundleId` (a running application's
    // entry first), or nothing when no entry has that id.
    std::optional<QString> applicationName(const QString& bundleId) const;
    // The same as a lookup for the approval texts.
    ApplicationNameLookup applicationNames() const;

private:
    ApplyElementPatchRequestManager* applyElementPatch_;
    CaptureScreenRequestManager* captureScreen_;
    FileDiscoveryRequestManager* fileDiscovery_;
    ReadFileRequestManager* readFile_;
    QPointer<AppsDiscoveryService> apps_;
};

// The display name of the entry with id `bundleId` among the discovered applications, running
// ones first; among several entries of one id, the one with the smallest path.
std::optional<QString> discoveredApplicationName(const AppsDiscoveryService& apps, const QString& bundleId);

} // namespace vx::chatui
