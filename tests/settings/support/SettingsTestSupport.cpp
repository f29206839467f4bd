#include "tests/settings/support/SettingsTestSupport.h"

#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QLabel>

namespace vx::test {

void ScriptedFolderChooser::chooseFolder(QWidget*, const Request& request, std::function<void(std::optional<QString>)> done)
{
    requests.push_back(request);
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    done(answer);
}

SettingsEnvironment::SettingsEnvironment()
{
    appDirectories.setUserDirectories({apps.path()});
    signIn.start();
}

void SettingsEnvironment::writeApp(const QString& id, const QString& name)
{
    QFile file(apps.filePath(id + QStringLiteral(".desktop")));
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\n").arg(name).toUtf8());
}

AppsDiscoveryService& SettingsEnvironment::discovery()
{
    if (!discovery_) {
        discovery_ = std::make_unique<AppsDiscoveryService>(AppsDiscoveryService::Services{
            appDirectories, windowServer, accessibility, FakeDirectoryWatcher::factory(watchers), QStringList{}});
    }
    return *discovery_;
}

bool SettingsEnvironment::discoverySettled()
{
    return waitUntil([this] { return !discovery().isRefreshing(); });
}

SettingsServices SettingsEnvironment::services()
{
    return {signIn.auth(), blacklist, appDirectories, [this]() -> AppsDiscoveryService& { return discovery(); },
            approvals,     shortcuts, chooser,        documents};
}

QAbstractButton* findButton(QWidget* root, const QString& text)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if ((button->text() == text || button->accessibleName() == text) && button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

QStringList visibleTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Zero-width spaces (break opportunities in long paths) are not seen.
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(QString(label->text()).remove(QChar(0x200B)));
    }
    return texts;
}

} // namespace vx::test
