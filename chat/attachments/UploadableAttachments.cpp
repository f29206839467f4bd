#include "chat/attachments/UploadableAttachments.h"

#include "api/uploads/Upload.h"
#include "core/runtime/Async.h"
#include "core/runtime/Executor.h"

#include <QImageReader>

namespace vx {

FileUploader defaultFileUploader()
{
    return [](QUrl fileURL) { return API::Upload::uploadFile(std::move(fileURL)); };
}

UploadableAttachment::UploadableAttachment(const QUrl& url, QObject* parent) : QObject(parent), Attachment(url) {}

std::optional<QImage> UploadableAttachment::previewImage() const
{
    if (!contentType() || !conformsTo(*contentType(), ContentKind::image))
        return std::nullopt;
    QImageReader reader(url().toLocalFile());
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void UploadableAttachment::setStatus(UploadStatus status)
{
    status_ = std::move(status);
    Q_EMIT statusChanged();
}

QCoro::Task<void> UploadableAttachment::uploadIfPending(FileUploader uploader)
{
    if (status_.kind != UploadStatus::Kind::pending)
        co_return;
    setStatus(UploadStatus::uploading(0));
    try {
        QUrl uploaded = co_await uploader(url());
        setStatus(UploadStatus::uploaded(std::move(uploaded)));
    } catch (...) {
        setStatus(UploadStatus::failed(std::current_exception(), true));
    }
}

UploadableAttachmentCollection::UploadableAttachmentCollection(AttachmentPolicy policy, FileUploader uploader,
                                                               QObject* parent)
    : QObject(parent)
    , policy_(std::move(policy))
    , uploader_(std::move(uploader))
{
}

void UploadableAttachmentCollection::clearErrors()
{
    errors_.clear();
    Q_EMIT errorsChanged();
}

void UploadableAttachmentCollection::record(const QUrl& url, AttachmentPolicyError error)
{
    for (auto& entry : errors_) {
        if (entry.first == url) {
            entry.second = std::move(error);
            return;
        }
    }
    errors_.emplace_back(url, std::move(error));
}

void UploadableAttachmentCollection::add(const QList<QUrl>& urls)
{
    clearErrors();
    bool refused = false;
    for (const QUrl& url : urls) {
        Member attachment;
        try {
            attachment = std::make_shared<UploadableAttachment>(url);
        } catch (const std::exception&) {
            continue;
        }
        std::vector<const Attachment*> members;
        members.reserve(attachments_.size());
        for (const auto& member : attachments_)
            members.push_back(member.get());
        try {
            validateAttachment(policy_, *attachment, members);
        } catch (const AttachmentPolicyError& error) {
            record(url, error);
            refused = true;
            continue;
        }
        const bool present = std::any_of(attachments_.begin(), attachments_.end(),
                                         [&](const Member& member) { return member->isSameFile(*attachment); });
        if (present)
            continue;
        attachments_.push_back(attachment);
        connect(attachment.get(), &UploadableAttachment::statusChanged, this,
                &UploadableAttachmentCollection::uploadStatusChanged);
        Q_EMIT attachmentsChanged();
        // The upload holds its attachment, so removing it from the collection does not stop it.
        Executor::main().post([attachment, uploader = uploader_] {
            detach(
                attachment, [uploader](UploadableAttachment& held) { return held.uploadIfPending(uploader); },
                "UploadableAttachment");
        });
    }
    if (refused)
        Q_EMIT errorsChanged();
}

void UploadableAttachmentCollection::remove(const UploadableAttachment& attachment)
{
    removeIf([&](const UploadableAttachment& member) { return member.isSameFile(attachment); });
}

void UploadableAttachmentCollection::removeIf(const std::function<bool(const UploadableAttachment&)>& drop)
{
    const auto end = std::remove_if(attachments_.begin(), attachments_.end(), [&](const Member& member) {
        if (!drop(*member))
            return false;
        disconnect(member.get(), nullptr, this, nullptr);
        return true;
    });
    if (end == attachments_.end())
        return;
    attachments_.erase(end, attachments_.end());
    Q_EMIT attachmentsChanged();
}

bool UploadableAttachmentCollection::hasUploadInProgress() const
{
    return std::any_of(attachments_.begin(), attachments_.end(),
                       [](const Member& member) { return member->status().kind == UploadStatus::Kind::uploading; });
}

} // namespace vx
