#include "app/windows/WindowServices.h"

#include "shell/readiness/ConfigurationManager.h"
#include "tools/approvals/ApprovalManagers.h"
#include "ui/shimmer/ShimmerEffect.h"
#include "ui/style/Styles.h"
#include "ui/views/SmallViews.h"
#include "ui/windows/WindowRegistry.h"

#include <QCoreApplication>
#include <QPixmap>

namespace vx {

ConfigurationReadinessGate::ConfigurationReadinessGate(ConfigurationManager& configuration, QObject* parent)
    : ReadinessGate(parent)
    , configuration_(configuration)
{
    connect(&configuration_, &ConfigurationManager::isReadyChanged, this, &ReadinessGate::isReadyChanged);
    connect(&configuration_, &ConfigurationManager::walkthroughCompletedChanged, this,
            &ReadinessGate::walkthroughCompletedChanged);
}

bool ConfigurationReadinessGate::isReady() const
{
    return configuration_.isReady();
}

bool ConfigurationReadinessGate::walkthroughCompleted() const
{
    return configuration_.walkthroughCompleted();
}

void ConfigurationReadinessGate::setWalkthroughCompleted(bool completed)
{
    configuration_.setWalkthroughCompleted(completed);
}

void DialogErrorAlerts::showErrorAlert(const QString& title, const QString& description, QWidget* parent)
{
    vx::showErrorAlert(parent, title, description);
}

ShellLook shellLook()
{
    ShellLook look;
    look.applyShimmer = [](QWidget* widget) { shimmering(widget, true); };
    look.logomark = [](int size) { return QPixmap::fromImage(style::logomarkImage(size)); };
    return look;
}

WebAuthenticator::PageNotOpenedHandler pageNotOpenedAlert(WindowRegistry& windows)
{
    return [&windows](const QUrl& page, QObject* waiting) {
        QWidget* parent = nullptr;
        for (const char* identifier : {WindowRegistry::onboarding, WindowRegistry::settings}) {
            QWidget* window = windows.window(QLatin1String(identifier));
            if (window && window->isVisible()) {
                parent = window;
                break;
            }
        }
        showAddressAlert(parent,
                         QCoreApplication::translate("vx::pageNotOpenedAlert", "The web browser could not be opened"),
                         QCoreApplication::translate("vx::pageNotOpenedAlert",
                                                     "Copy this address into your web browser to go on. Vextaro waits "
                                                     "until you are done there."),
                         QString::fromUtf8(page.toEncoded(QUrl::FullyEncoded)), waiting);
    };
}

ManagerToolApprovals::ManagerToolApprovals(FileDiscoveryRequestManager& discovery, ReadFileRequestManager& readFile,
                                           QObject* parent)
    : ToolApprovals(parent)
    , discovery_(discovery)
    , readFile_(readFile)
{
    connect(&discovery_, &FileDiscoveryRequestManager::alwaysApprovedChanged, this, &ToolApprovals::alwaysApprovedChanged);
    connect(&readFile_, &ReadFileRequestManager::approvedDirectoriesChanged, this,
            &ToolApprovals::approvedDirectoriesChanged);
}

bool ManagerToolApprovals::alwaysApproved() const
{
    return discovery_.alwaysApproved();
}

void ManagerToolApprovals::setAlwaysApproved(bool approved)
{
    discovery_.setAlwaysApproved(approved);
}

QSet<QString> ManagerToolApprovals::approvedDirectories() const
{
    return readFile_.approvedDirectories();
}

void ManagerToolApprovals::setApprovedDirectories(const QSet<QString>& directories)
{
    readFile_.setApprovedDirectories(directories);
}

} // namespace vx
