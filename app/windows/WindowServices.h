#pragma once

// The application's side of what the onboarding and settings windows take: the readiness
// gate over the configuration, the shell's error alert, the look they borrow, and the file
// tools' standing approvals read and written through the tools' own approval managers.

#include "onboarding/ShellSeams.h"
#include "settings/SettingsSeams.h"

namespace vx {

class ConfigurationManager;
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
