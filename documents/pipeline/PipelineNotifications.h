#pragma once

#include "api/operations/FileOperations.h"
#include "core/notifications/NotificationCenter.h"
#include "documents/records/DocumentRecords.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <vector>

// The six notifications that join the stages of the document pipeline, posted synchronously
// on the notification centre with no object. Observers run on the posting thread and only
// start a task on their own executor.
//
// | name              | posted by, thread                       | user info                                  |
// |-------------------|-----------------------------------------|--------------------------------------------|
// | foldersUpdated    | ScannerService::rescanAll, GUI          | directories: QList<QUrl> (the valid ones)  |
// | filesDiscovered   | ScannerService, GUI                     | urls: QList<QUrl>                          |
// | fileChanged       | ScannerService, GUI                     | url: QUrl, kind: "modified" / "deleted"    |
// | pauseStateChanged | PauseController, GUI                    | isManuallyPaused, shouldSavePower,         |
// |                   |                                         | powerSavingBypassed, isPaused: bool        |
// | fileProcessed     | DocumentProcessingQueue, its actor      | success: true, fileRecord: FileRecord; or  |
// |                   |                                         | success: false, url: QUrl, error: QString  |
// | uploadCompleted   | UploadService, its actor                | fulfilled, rejected: UploadVerdicts        |
namespace vx {

// The server's items of one answer to an embeddings upload, as received.
using UploadVerdicts = std::vector<Operations::V1_documentsUploadEmbeddings::DocumentVerdict>;

namespace documentNotifications {

inline const QString foldersUpdated = QStringLiteral("documents.foldersUpdated");
inline const QString filesDiscovered = QStringLiteral("documents.filesDiscovered");
inline const QString fileChanged = QStringLiteral("documents.fileChanged");
inline const QString pauseStateChanged = QStringLiteral("documents.pauseStateChanged");
inline const QString fileProcessed = QStringLiteral("documents.fileProcessed");
inline const QString uploadCompleted = QStringLiteral("documents.uploadCompleted");

namespace keys {
inline const QString directories = QStringLiteral("directories");
inline const QString urls = QStringLiteral("urls");
inline const QString url = QStringLiteral("url");
inline const QString kind = QStringLiteral("kind");
inline const QString isManuallyPaused = QStringLiteral("isManuallyPaused");
inline const QString shouldSavePower = QStringLiteral("shouldSavePower");
inline const QString powerSavingBypassed = QStringLiteral("powerSavingBypassed");
inline const QString isPaused = QStringLiteral("isPaused");
inline const QString success = QStringLiteral("success");
inline const QString fileRecord = QStringLiteral("fileRecord");
inline const QString error = QStringLiteral("error");
inline const QString fulfilled = QStringLiteral("fulfilled");
inline const QString rejected = QStringLiteral("rejected");
} // namespace keys

namespace kinds {
inline const QString created = QStringLiteral("created");
inline const QString modified = QStringLiteral("modified");
inline const QString deleted = QStringLiteral("deleted");
} // namespace kinds

// A notification's textual form for the pipeline's diagnostic lines:
// "{name = documents.fileChanged; userInfo = {kind = modified; url = file:///...}}".
QString describe(const Notification& notification);

// Typed reads of a user-info value: nothing when the key is missing or holds another type.
template <typename T>
std::optional<T> value(const QVariantMap& userInfo, const QString& key)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.cend() || found->metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return found->template value<T>();
}

} // namespace documentNotifications
} // namespace vx

Q_DECLARE_METATYPE(vx::FileRecord)
Q_DECLARE_METATYPE(vx::UploadVerdicts)
