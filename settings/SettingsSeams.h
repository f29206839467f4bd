#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vx {

class Preferences;

// The standing approvals of the file tools that the File Access tab shows: the file-discovery
// manager's always-approved flag and the read-file manager's approved folders. The tools own
// them; the tab only reads and writes them. On the GUI thread.
class ToolApprovals : public QObject {
    Q_OBJECT
public:
    static constexpr char alwaysApprovedKey[] = "FileDiscoveryRequestManager.AlwaysApproved";
    static constexpr char approvedDirectoriesKey[] = "ReadFileRequestManager.ApprovedDirectories";

    using QObject::QObject;

    virtual bool alwaysApproved() const = 0;
    virtual void setAlwaysApproved(bool approved) = 0;
    virtual QSet<QString> approvedDirectories() const = 0;
    virtual void setApprovedDirectories(const QSet<QString>& directories) = 0;

Q_SIGNALS:
    void alwaysApprovedChanged();
    void approvedDirectoriesChanged();
};

// The two approvals read and written straight in the preferences, under the tools' keys;
// it notifies its own writes.
class PreferencesToolApprovals final : public ToolApprovals {
    Q_OBJECT
public:
    explicit PreferencesToolApprovals(Preferences& preferences, QObject* parent = nullptr);

    bool alwaysApproved() const override;
    void setAlwaysApproved(bool approved) override;
    QSet<QString> approvedDirectories() const override;
    void setApprovedDirectories(const QSet<QString>& directories) override;

private:
    Preferences& preferences_;
};

// The desktop's folder chooser: one existing folder, no folder creation. `done` gets the
// chosen folder's absolute path, or nothing when the user cancelled.
class FolderChooser {
public:
    struct Request {
        QString prompt;  // the accept button's text; empty: the dialog's own
        QString message; // the dialog's title; empty: the dialog's own
        // Modal to `parent`'s window; otherwise the call returns at once and `done` comes later.
        bool modal = true;
    };
    virtual ~FolderChooser() = default;
    virtual void chooseFolder(QWidget* parent, const Request& request, std::function<void(std::optional<QString>)> done) = 0;
};

// QFileDialog.
class DialogFolderChooser final : public FolderChooser {
public:
    void chooseFolder(QWidget* parent, const Request& request, std::function<void(std::optional<QString>)> done) override;
};

} // namespace vx
