#include "api/uploads/UploadPreparation.h"

#include "core/runtime/Log.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vx {
namespace {

bool isImage(const QMimeType& type)
{
    if (type.name().startsWith(QLatin1StringView("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& name) { return name.startsWith(QLatin1StringView("image/")); });
}

bool isPDF(const QMimeType& type)
{
    return type.inherits(QStringLiteral("application/pdf"));
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// 72 dots per inch: one pixel per point.
constexpr int pointDotsPerMeter = 2835;

} // namespace

QMimeType uniformTypeOfFile(const QUrl& fileURL)
{
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileURL.toLocalFile(), QMimeDatabase::MatchExtension);
    return type.isValid() ? type : database.mimeTypeForName(QStringLiteral("application/octet-stream"));
}

std::optional<QByteArray> prepareUploadData(const QUrl& fileURL, const QMimeType& type)
{
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : QString();
    if (path.isEmpty())
        return std::nullopt;

    if (isImage(type)) {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QImage image = reader.read(); // the first frame only
        if (image.isNull()) {
            log::trace(log::uploadsDiagnostics, QStringLiteral("Failed to load image, returning binary data"));
        } else if (auto bytes = encodeImage(image, BitmapFileType::jpeg, 2048, 0.85)) {
            return bytes;
        } else {
            log::trace(log::uploadsDiagnostics, QStringLiteral("Failed to process image, returning binary data"));
        }
    } else if (isPDF(type)) {
        const std::optional<PdfDocument> document = PdfDocument::open(path);
        if (!document) {
            log::trace(log::uploadsDiagnostics, QStringLiteral("Failed to load PDF, returning binary data"));
        } else if (auto bytes = renderPdf(*document)) {
            return bytes;
        } else {
            log::trace(log::uploadsDiagnostics, QStringLiteral("Failed to process PDF, returning binary data"));
        }
    }
    return readWholeFile(path);
}

std::optional<QByteArray> encodeImage(const QImage& image, BitmapFileType type, double longestSide, double compressionFactor)
{
    if (image.isNull())
        return std::nullopt;
    QImage output = image;
    const int width = image.width();
    const int height = image.height();
    const int longer = std::max(width, height);
    if (longer > longestSide) {
        const double scale = longestSide / longer;
        const auto scaledWidth = static_cast<int>(std::trunc(width * scale));
        const auto scaledHeight = static_cast<int>(std::trunc(scale * height));
        if (auto scaled = resizeImage(image, scaledWidth, scaledHeight))
            output = std::move(*scaled);
    }

    QByteArray format = "png";
    int quality = -1;
    if (type == BitmapFileType::jpeg) {
        format = "jpeg";
        quality = static_cast<int>(std::lround(std::clamp(compressionFactor, 0.0, 1.0) * 100));
        if (output.hasAlphaChannel()) {
            // JPEG has no transparency: what shows through is white, not whatever colour the
            // transparent pixels happen to hold.
            QImage opaque(output.size(), QImage::Format_RGB32);
            opaque.setColorSpace(output.colorSpace());
            opaque.fill(Qt::white);
            QPainter painter(&opaque);
            painter.drawImage(0, 0, output);
            painter.end();
            output = std::move(opaque);
        }
    }
    output.setDotsPerMeterX(pointDotsPerMeter);
    output.setDotsPerMeterY(pointDotsPerMeter);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(output))
        return std::nullopt;
    return bytes;
}

std::optional<QImage> resizeImage(const QImage& image, int width, int height)
{
    if (width <= 0 || height <= 0 || image.isNull())
        return std::nullopt;
    QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return std::nullopt;
    return scaled;
}

} // namespace vx
