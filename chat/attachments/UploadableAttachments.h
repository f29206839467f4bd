#pragma once

// The composer's attachments: each file is uploaded as soon as it is added, so that the
// message can refer to it by the address the server gave it.

#include "chat/attachments/Attachment.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vx {

// Uploads one local file and answers its address on the server (API::Upload::uploadFile
// unless a test gives another).
using FileUploader = std::function<QCoro::Task<QUrl>(QUrl fileURL)>;
FileUploader defaultFileUploader();

struct UploadStatus {
    enum class Kind { pending, uploading, uploaded, failed };
    Kind kind = Kind::pending;
    double progress = 0;      // uploading
    QUrl url;                 // uploaded
    std::exception_ptr error; // failed
    bool retryable = false;   // failed

    static UploadStatus uploading(double progress) { return {Kind::uploading, progress, {}, nullptr, false}; }
    static UploadStatus uploaded(QUrl url) { return {Kind::uploaded, 0, std::move(url), nullptr, false}; }
    static UploadStatus failed(std::exception_ptr error, bool retryable)
    {
        return {Kind::failed, 0, {}, std::move(error), retryable};
    }
};

// An attachment with its upload status. GUI thread only.
class UploadableAttachment : public QObject, public Attachment {
    Q_OBJECT

public:
    explicit UploadableAttachment(const QUrl& url, QObject* parent = nullptr);

    const UploadStatus& status() const { return status_; }

    // For an image, the picture read from the file now (nothing when it cannot be read);
    // nothing for any other kind. Not cached.
    std::optional<QImage> previewImage() const;

    // Uploads the file when it has not been started yet. Start it with detach(attachment, ...),
    // which holds the attachment to the end, whoever else lets go of it.
    QCoro::Task<void> uploadIfPending(FileUploader uploader);

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(UploadStatus status);
    UploadStatus status_;
};

// The attachments of one composer under its policy, with the refusals of the last adding.
// GUI thread only.
class UploadableAttachmentCollection : public QObject {
    Q_OBJECT

public:
    using Member = std::shared_ptr<UploadableAttachment>;
    using Refusals = std::vector<std::pair<QUrl, AttachmentPolicyError>>;

    explicit UploadableAttachmentCollection(AttachmentPolicy policy, FileUploader uploader = defaultFileUploader(),
                                            QObject* parent = nullptr);

    const AttachmentPolicy& policy() const { return policy_; }
    // In the order they were added.
    const std::vector<Member>& attachments() const { return attachments_; }
    // The files the last adding refused, in order; one entry per URL.
    const Refusals& errors() const { return errors_; }
    void clearErrors();

    // Adds local files in order: a file that cannot be read is skipped, one the policy
    // refuses goes to errors(), the same file again is dropped; each new one starts its
    // upload on the next turn of the event loop. Other URLs are never fetched.
    void add(const QList<QUrl>& urls);
    // Removes the member for the same file; its upload goes on unseen.
    void remove(const UploadableAttachment& attachment);
    // Removes the members for which `drop` holds.
    void removeIf(const std::function<bool(const UploadableAttachment&)>& drop);

    // Whether a member's upload is running.
    bool hasUploadInProgress() const;

Q_SIGNALS:
    void attachmentsChanged();
    void errorsChanged();
    // A member's status changed.
    void uploadStatusChanged();

private:
    void record(const QUrl& url, AttachmentPolicyError error);

    AttachmentPolicy policy_;
    FileUploader uploader_;
    std::vector<Member> attachments_;
    Refusals errors_;
};

} // namespace vx
