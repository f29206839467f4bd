#pragma once

#include "core/runtime/Timer.h"
#include "documents/processing/Embedder.h"
#include "settings/window/SettingsServices.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vx {

class FolderChooser;

// One document that could not be indexed, as the failed-files list shows it.
struct FailedFileEntry {
    QUrl url;
    QString errorMessage;
    TimePoint timestamp;
};

// The failures newest first; equal times keep their order.
QList<FailedFileEntry> sortedNewestFirst(QList<FailedFileEntry> failures);

// The groups of the indexed-folders card, each only when it has folders: "Custom" (chosen
// folders that are neither recommended nor cloud folders), "Cloud Storage" and
// "Recommended" (the user's standard folders), each sorted by path.
struct FolderGroup {
    QString title;
    QList<QUrl> folders;
    bool isDefault = false;
};
QList<FolderGroup> folderGroups(const QList<QUrl>& chosen, const QList<QUrl>& recommended, const QList<QUrl>& cloud);

// The list of documents that could not be indexed, with "Retry All"; shown as a sheet.
class FailedFilesSheet : public QDialog {
    Q_OBJECT
public:
    FailedFilesSheet(const QList<FailedFileEntry>& failures, std::function<void()> onRetryAll, QWidget* parent);
    int rowCount() const { return rows_; }

private:
    int rows_ = 0;
};

// The Documents tab: indexing's pause state, its counters (refreshed every 2 seconds while
// the tab is shown), the documents that could not be indexed, and the indexed folders.
class DocumentsTab : public QWidget {
    Q_OBJECT
public:
    DocumentsTab(DocumentsServices& services, FolderChooser& chooser, QWidget* parent = nullptr);
    ~DocumentsTab() override;

    struct Counters {
        int queued = 0, indexed = 0, skipped = 0;
    };
    // What the processing card says of the document model: nothing while it is at hand.
    struct ModelNotice {
        EmbeddingModelStatus status;
        bool filesWait = false; // the model could not be had: files wait for the next try
        bool isShown() const
        {
            using State = EmbeddingModelStatus::State;
            return filesWait || status.state == State::downloading || status.state == State::loading;
        }
    };
    ModelNotice modelNotice() const { return modelNotice_; }
    Counters counters() const { return counters_; }
    const QList<FailedFileEntry>& failedFiles() const { return failedFiles_; }
    FailedFilesSheet* failedFilesSheet() const { return sheet_; }
    bool isRefreshing() const { return timer_.isActive(); }

    // The Skipped tile's action: loads the failures and shows them when there are any.
    void showFailedFiles();
    void presentFolderPicker();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend struct DocumentsTabTasks;
    void rebuildPauseCard();
    void rebuildProcessingCard();
    void rebuildDirectoriesCard();
    void refresh();
    void loadFailedFiles(bool thenShow);
    void setShowingFailedFiles(bool showing);

    DocumentsServices& services_;
    FolderChooser& chooser_;
    ScopedTimer timer_;
    bool refreshRunning_ = false;
    Counters counters_;
    ModelNotice modelNotice_;
    QList<FailedFileEntry> failedFiles_;
    QPointer<FailedFilesSheet> sheet_;
    QVBoxLayout* pauseHolder_;
    QVBoxLayout* processingHolder_;
    QVBoxLayout* directoriesHolder_;
    QWidget* pauseCard_ = nullptr;
    QWidget* processingCard_ = nullptr;
    QWidget* directoriesCard_ = nullptr;
};

} // namespace vx
