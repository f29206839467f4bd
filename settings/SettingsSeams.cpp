#include "settings/SettingsSeams.h"

#include "core/preferences/PreferenceSets.h"
#include "core/preferences/Preferences.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace vx {

PreferencesToolApprovals::PreferencesToolApprovals(Preferences& preferences, QObject* parent)
    : ToolApprovals(parent)
    , preferences_(preferences)
{
}

bool PreferencesToolApprovals::alwaysApproved() const
{
    return preferences_.boolean(QString::fromLatin1(alwaysApprovedKey));
}

void PreferencesToolApprovals::setAlwaysApproved(bool approved)
{
    preferences_.set(QString::fromLatin1(alwaysApprovedKey), approved);
    Q_EMIT alwaysApprovedChanged();
}

QSet<QString> PreferencesToolApprovals::approvedDirectories() const
{
    return readStringSet(preferences_, QString::fromLatin1(approvedDirectoriesKey));
}

void PreferencesToolApprovals::setApprovedDirectories(const QSet<QString>& directories)
{
    writeStringSet(preferences_, QString::fromLatin1(approvedDirectoriesKey), directories);
    Q_EMIT approvedDirectoriesChanged();
}

void DialogFolderChooser::chooseFolder(QWidget* parent, const Request& request,
                                       std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::ReadOnly); // no folder creation
    dialog->setDirectory(QDir::homePath());
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.message.isEmpty())
        dialog->setWindowTitle(request.message);
    auto finish = [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(QDir::cleanPath(chosen.first()));
        else
            done(std::nullopt);
    };
    // The answer is read when the dialog finishes: exec() deletes a dialog that deletes itself
    // on close before it returns.
    QObject::connect(dialog, &QDialog::finished, dialog, finish);
    if (request.modal) {
        dialog->setWindowModality(Qt::WindowModal);
        dialog->exec();
        return;
    }
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

} // namespace vx
