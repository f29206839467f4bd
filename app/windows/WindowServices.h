#pragma once

// The application's side of what the onboarding and settings windows take: the readiness
// gate over the configuration, the shell's error alert, the look they borrow, the file tools'
// standing approvals read and written through the tools' own approval managers, and the alert
// with the address of a sign-in page no browser opened.

#include "onboarding/ShellSeams.h"
#include "platform/webauth/WebAuthSession.h"
#include "settings/SettingsSeams.h"

namespace vx {

class ConfigurationManager;
class WindowRegistry;
class FileDiscoveryRequestManager;
class ReadFileRequestManager;

class ConfigurationReadinessGate final : public ReadinessGate {
    Q_OBJECT
public:
    explicit ConfigurationReadinessGate(ConfigurationManager& configuration, QObject* parent = nullptr);
    bool isReady() const override;
    bool walkthroughCompleted() const override;
    void setWalkthroughCompleted(bool completed) override;

private:
    ConfigurationManager& configuration_;
};

class DialogErrorAlerts final : public ErrorAlerts {
public:
    void showErrorAlert(const QString& title, const QString& description, QWidget* parent) override;
};

ShellLook shellLook();

// A sign-in or sign-out page the desktop could not open: an alert over the onboarding or
// settings window, whichever shows, gives the user the page's address to open by hand, for as
// long as the browser session waits for it.
WebAuthenticator::PageNotOpenedHandler pageNotOpenedAlert(WindowRegistry& windows);

class ManagerToolApprovals final : public ToolApprovals {
    Q_OBJECT
public:
    ManagerToolApprovals(FileDiscoveryRequestManager& discovery, ReadFileRequestManager& readFile,
                         QObject* parent = nullptr);
    bool alwaysApproved() const override;
    void setAlwaysApproved(bool approved) override;
    QSet<QString> approvedDirectories() const override;
    void setApprovedDirectories(const QSet<QString>& directories) override;

private:
    FileDiscoveryRequestManager& discovery_;
    ReadFileRequestManager& readFile_;
};

} // namespace vx
