#include "chat/attachments/Attachment.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QLocale>
#include <QMimeDatabase>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vx {

std::size_t qHash(const FileIdentity& identity, std::size_t seed) noexcept
{
    return qHashMulti(seed, identity.device, identity.inode, identity.seconds, identity.nanoseconds);
}

QString contentKindDescription(ContentKind kind)
{
    switch (kind) {
    case ContentKind::image:
        return QStringLiteral("image");
    case ContentKind::audio:
        return QStringLiteral("audio");
    case ContentKind::audiovisualContent:
        return QStringLiteral("audiovisual content");
    case ContentKind::movie:
        return QStringLiteral("movie");
    case ContentKind::video:
        return QStringLiteral("video");
    case ContentKind::text:
        return QStringLiteral("text");
    case ContentKind::pdf:
        return QStringLiteral("PDF document");
    }
    return {};
}

namespace {

bool mimeNameIsOfKind(const QString& name, ContentKind kind)
{
    switch (kind) {
    case ContentKind::image:
        return name.startsWith(QLatin1String("image/"));
    case ContentKind::audio:
        return name.startsWith(QLatin1String("audio/"));
    case ContentKind::audiovisualContent:
        return name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("audio/"));
    case ContentKind::movie:
    case ContentKind::video:
        return name.startsWith(QLatin1String("video/"));
    case ContentKind::text:
        return name.startsWith(QLatin1String("text/"));
    case ContentKind::pdf:
        return name == QLatin1String("application/pdf");
    }
    return false;
}

} // namespace

bool conformsTo(const QMimeType& type, ContentKind kind)
{
    if (mimeNameIsOfKind(type.name(), kind))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [kind](const QString& name) { return mimeNameIsOfKind(name, kind); });
}

Attachment::Attachment(const QUrl& url) : url_(url)
{
    if (!url.isLocalFile())
        throw Error(QStringLiteral("Only local files can be attached."));
    const QString path = url.toLocalFile();
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        throw PosixError(errno);
    if (!S_ISREG(status.stx_mode))
        throw Error(QStringLiteral("Only files can be attached."));
    const bool hasBirthTime = (status.stx_mask & STATX_BTIME) != 0;
    const auto& time = hasBirthTime ? status.stx_btime : status.stx_ctime;
    identity_ = FileIdentity{std::uint64_t(makedev(status.stx_dev_major, status.stx_dev_minor)), status.stx_ino, time.tv_sec,
                             time.tv_nsec};
    size_ = qint64(status.stx_size);
    name_ = QFileInfo(path).fileName();
    if (name_.isEmpty())
        name_ = url.fileName();
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path);
    if (type.isValid() && !type.isDefault())
        contentType_ = type;
}

std::optional<QString> Attachment::mimeType() const
{
    if (!contentType_)
        return std::nullopt;
    return contentType_->name();
}

AttachmentPolicy AttachmentPolicy::composer()
{
    return AttachmentPolicy{6,
                            100'000'000,
                            50'000'000,
                            {ContentKind::image, ContentKind::audio, ContentKind::audiovisualContent, ContentKind::movie,
                             ContentKind::video, ContentKind::text, ContentKind::pdf}};
}

QString formatMegabytes(qint64 bytes)
{
    const double megabytes = double(bytes) / 1'000'000.0;
    const double rounded = std::round(megabytes * 10.0) / 10.0;
    const QLocale locale;
    if (rounded == std::floor(rounded))
        return locale.toString(qint64(rounded)) + QStringLiteral(" MB");
    return locale.toString(rounded, 'f', 1) + QStringLiteral(" MB");
}

namespace {

QString policyErrorText(AttachmentPolicyError::Case kind, const AttachmentPolicy& policy)
{
    switch (kind) {
    case AttachmentPolicyError::Case::fileTooLarge:
        return QStringLiteral("File is too large (max ") + formatMegabytes(policy.fileMaxBytes) + QStringLiteral(")");
    case AttachmentPolicyError::Case::typeNotAllowed: {
        QStringList names;
        for (ContentKind kind : policy.fileTypes)
            names.append(contentKindDescription(kind));
        return QStringLiteral("File type not allowed (allowed: ") + names.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    case AttachmentPolicyError::Case::tooManyAttachments:
        return QStringLiteral("Too many files (max ") + QString::number(policy.totalCount) + QStringLiteral(")");
    case AttachmentPolicyError::Case::totalTooLarge:
        return QStringLiteral("Total size exceeds limit (max ") + formatMegabytes(policy.totalMaxBytes)
               + QStringLiteral(")");
    }
    return {};
}

} // namespace

AttachmentPolicyError::AttachmentPolicyError(Case kind, const AttachmentPolicy& policy)
    : Error(policyErrorText(kind, policy))
    , case_(kind)
    , policy_(policy)
{
}

void validateAttachment(const AttachmentPolicy& policy, const Attachment& candidate,
                        const std::vector<const Attachment*>& members)
{
    using Case = AttachmentPolicyError::Case;
    if (candidate.size() > policy.fileMaxBytes)
        throw AttachmentPolicyError(Case::fileTooLarge, policy);
    if (const auto& type = candidate.contentType()) {
        const bool allowed = std::any_of(policy.fileTypes.begin(), policy.fileTypes.end(),
                                         [&](ContentKind kind) { return conformsTo(*type, kind); });
        if (!allowed)
            throw AttachmentPolicyError(Case::typeNotAllowed, policy);
    }
    if (qint64(members.size()) + 1 > policy.totalCount)
        throw AttachmentPolicyError(Case::tooManyAttachments, policy);
    qint64 total = candidate.size();
    for (const Attachment* member : members)
        total += member->size();
    if (total > policy.totalMaxBytes)
        throw AttachmentPolicyError(Case::totalTooLarge, policy);
}

} // namespace vx
