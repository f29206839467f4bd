#pragma once

#include "core/preferences/SettingsPreferences.h"
#include "core/stores/AppDirectoriesStore.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/filesystem/FakeWatchers.h"
#include "platform/x11/FakeWindowServer.h"
#include "settings/SettingsSeams.h"
#include "settings/window/SettingsServices.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "tests/onboarding/support/OnboardingTestSupport.h"
#include "ui/shortcut/FakeShortcutRegistry.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace vx::test {

// Answers folder requests from a list the test fills; notes each request.
class ScriptedFolderChooser final : public FolderChooser {
public:
    void chooseFolder(QWidget* parent, const Request& request, std::function<void(std::optional<QString>)> done) override;

    std::deque<std::optional<QString>> answers;
    std::vector<Request> requests;
};

// The settings' services over real stores on a temporary preferences file, application
// discovery over a temporary folder of desktop entries, and fakes for the rest.
class SettingsEnvironment {
public:
    SettingsEnvironment();

    // Writes an application's desktop entry into the discovery folder (id = file name).
    void writeApp(const QString& id, const QString& name);
    AppsDiscoveryService& discovery();
    bool discoverySettled();
    SettingsServices services();

    QTemporaryDir folder;
    QTemporaryDir apps;
    SettingsPreferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    PrivacyModeStore blacklist{preferences};
    AppDirectoriesStore appDirectories{preferences};
    PreferencesToolApprovals approvals{preferences};
    FakeShortcutRegistry shortcuts;
    ScriptedFolderChooser chooser;
    SignInFixture signIn;
    FakeWindowServer windowServer;
    FakeAccessibility accessibility;
    QList<FakeDirectoryWatcher*> watchers;
    std::unique_ptr<AppsDiscoveryService> discovery_;
    std::function<DocumentsServices*()> documents;
};

// The visible button with this text or accessible name, or null.
QAbstractButton* findButton(QWidget* root, const QString& text);
// The texts of the visible labels.
QStringList visibleTexts(QWidget* root);

} // namespace vx::test
