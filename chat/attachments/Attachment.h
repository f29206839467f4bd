#pragma once

// Files attached to the message being composed: one file read once from its URL and known by
// the identity the file system gives it, and the limits a collection of them is held to.

#include "core/runtime/Error.h"

#include <QMimeType>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace vx {

// Who a file is on Linux: its device and inode, and its birth time where the file system
// records one (else its last status change). Copying a file or saving it anew under the same
// path gives a new identity; two identities are the same file only when all three are equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::size_t qHash(const FileIdentity& identity, std::size_t seed = 0) noexcept;

// The kinds of content a policy may allow, read from the shared MIME database.
enum class ContentKind { image, audio, audiovisualContent, movie, video, text, pdf };

// The kind's name as the refusal lists it ("image", "PDF document", ...).
QString contentKindDescription(ContentKind kind);
// Whether a MIME type (or one of its ancestors) is of the kind.
bool conformsTo(const QMimeType& type, ContentKind kind);

// One attached file, read once; nothing in it changes afterwards.
class Attachment {
public:
    // Reads the file at a local URL. Throws when the file cannot be examined.
    explicit Attachment(const QUrl& url);
    virtual ~Attachment() = default;

    const QUrl& url() const { return url_; }
    const QString& name() const { return name_; }
    qint64 size() const { return size_; }
    // The file's content type; absent when the MIME database does not recognise it.
    const std::optional<QMimeType>& contentType() const { return contentType_; }
    std::optional<QString> mimeType() const;
    const FileIdentity& identity() const { return identity_; }

    // The same file: equal identities.
    bool isSameFile(const Attachment& other) const { return identity_ == other.identity_; }

private:
    QUrl url_;
    QString name_;
    qint64 size_ = 0;
    std::optional<QMimeType> contentType_;
    FileIdentity identity_;
};

// How many files, how large each and all together, and of which kinds.
struct AttachmentPolicy {
    int totalCount = 0;
    qint64 totalMaxBytes = 0;
    qint64 fileMaxBytes = 0;
    std::vector<ContentKind> fileTypes;

    // The composer's: 6 files, 50 MB each, 100 MB in all; images, sound, video, text and PDF.
    static AttachmentPolicy composer();
};

// A file that the policy refuses, with the limit that it broke.
class AttachmentPolicyError : public Error {
public:
    enum class Case { fileTooLarge, typeNotAllowed, tooManyAttachments, totalTooLarge };

    AttachmentPolicyError(Case kind, const AttachmentPolicy& policy);

    Case kind() const noexcept { return case_; }
    const AttachmentPolicy& policy() const noexcept { return policy_; }

private:
    Case case_;
    AttachmentPolicy policy_;
};

// A byte count in megabytes (1 MB = 1,000,000 bytes): "50 MB", "1.5 MB".
QString formatMegabytes(qint64 bytes);

// Checks a new file against the policy and the files already held, in this order: its size,
// its kind, the count, the total. Throws AttachmentPolicyError. A file already held is
// counted once more.
void validateAttachment(const AttachmentPolicy& policy, const Attachment& candidate,
                        const std::vector<const Attachment*>& members);

} // namespace vx
