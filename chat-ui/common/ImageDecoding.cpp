#include "chat-ui/common/ImageDecoding.h"

#include "core/runtime/Async.h"
#include "core/runtime/ThreadPool.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vx::chatui {
namespace {
std::atomic<int> imageDecodingStartCount{0};

QImage imageDecodeScaled(QImageReader& reader, QSize box, ImageFit fit)
{
    reader.setAutoTransform(true);
    QSize natural = reader.size();
    // The reader reports the stored size; a rotation from the metadata swaps the sides.
    if (natural.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        natural.transpose();
    const QSize scaled = decodingSize(natural, box, fit);
    if (scaled.isValid() && scaled != natural)
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats that cannot scale while decoding (or report no size) are scaled here, still off
    // the GUI thread.
    const QSize wanted = decodingSize(image.size(), box, fit);
    if (wanted.isValid() && wanted != image.size())
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Runs `decode` on the thread pool and hands its picture to `done` on the GUI thread while
// `receiver` lives.
QCoro::Task<void> imageDecodeAndDeliver(QPointer<QObject> receiver, std::function<QImage()> decode,
                                        std::function<void(QImage)> done)
{
    ++imageDecodingStartCount;
    QImage image = co_await runInPool(std::move(decode));
    if (receiver)
        done(std::move(image));
}
} // namespace

QSize decodingSize(QSize natural, QSize box, ImageFit fit)
{
    if (natural.isEmpty() || box.isEmpty())
        return {};
    const double sx = double(box.width()) / natural.width();
    const double sy = double(box.height()) / natural.height();
    const double factor = std::min(1.0, fit == ImageFit::fill ? std::max(sx, sy) : std::min(sx, sy));
    return QSize(std::max(1, int(std::lround(natural.width() * factor))),
                 std::max(1, int(std::lround(natural.height() * factor))));
}

void decodeImageInBackground(QObject* context, const QString& path, QSize box, ImageFit fit,
                             std::function<void(QImage)> done)
{
    detach(imageDecodeAndDeliver(
               context,
               [path, box, fit] {
                   QImageReader reader(path);
                   return imageDecodeScaled(reader, box, fit);
               },
               std::move(done)),
           "ImageDecoding");
}

void decodeImageInBackground(QObject* context, QByteArray bytes, QSize box, ImageFit fit, std::function<void(QImage)> done)
{
    detach(imageDecodeAndDeliver(
               context,
               [bytes = std::move(bytes), box, fit] {
                   QBuffer buffer;
                   buffer.setData(bytes);
                   buffer.open(QIODevice::ReadOnly);
                   QImageReader reader(&buffer);
                   return imageDecodeScaled(reader, box, fit);
               },
               std::move(done)),
           "ImageDecoding");
}

int startedImageDecodings()
{
    return imageDecodingStartCount.load();
}

} // namespace vx::chatui
