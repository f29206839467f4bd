#include "documents/pipeline/PipelineNotifications.h"

#include <QStringList>

namespace vx::documentNotifications {

namespace {

QString describeValue(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (type == QMetaType::fromType<QUrl>())
        return value.toUrl().toString(QUrl::FullyEncoded);
    if (type == QMetaType::fromType<QList<QUrl>>()) {
        QStringList items;
        for (const QUrl& url : value.value<QList<QUrl>>())
            items.append(url.toString(QUrl::FullyEncoded));
        return QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    if (type == QMetaType::fromType<FileRecord>()) {
        const auto record = value.value<FileRecord>();
        return QStringLiteral("FileRecord(path: %1, hash: %2, size: %3)").arg(record.path, record.hash).arg(record.size);
    }
    if (type == QMetaType::fromType<UploadVerdicts>()) {
        QStringList items;
        for (const auto& verdict : value.value<UploadVerdicts>())
            items.append(QStringLiteral("{fileHash = %1; filePath = %2}").arg(verdict.fileHash, verdict.filePath));
        return QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(type.name());
}

} // namespace

QString describe(const Notification& notification)
{
    QStringList entries;
    // QVariantMap iterates in key order, so the text does not depend on how it was built.
    for (auto it = notification.userInfo.cbegin(); it != notification.userInfo.cend(); ++it)
        entries.append(it.key() + QStringLiteral(" = ") + describeValue(it.value()));
    return QStringLiteral("{name = %1; userInfo = {%2}}").arg(notification.name, entries.join(QStringLiteral("; ")));
}

} // namespace vx::documentNotifications
