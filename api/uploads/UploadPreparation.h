#pragma once

// Preparing a file's bytes for upload: images scaled down and re-encoded, PDF documents
// redrawn, everything else as it is. Synchronous and possibly slow (image decoding, PDF
// drawing): callers run them off the GUI thread.

#include "api/uploads/PdfDocument.h"

#include <QByteArray>
#include <QImage>
#include <QMimeType>
#include <QUrl>

#include <optional>

namespace vx {

enum class BitmapFileType { jpeg, png };

// The type of a file by its name's extension; the generic "application/octet-stream" when the
// extension names none.
QMimeType uniformTypeOfFile(const QUrl& fileURL);

// Images: the first frame, scaled to a longest side of 2048 and encoded as JPEG at 0.85;
// PDF documents: redrawn with renderPdf. When either fails, a line says so on standard output
// and the file's bytes are used unchanged. Nothing when the file cannot be read.
std::optional<QByteArray> prepareUploadData(const QUrl& fileURL, const QMimeType& type);

// Scales the image down when its longer side is strictly greater than `longestSide` (each side
// times longestSide / longer side, truncated), then encodes it in `type` with the compression
// factor (0 to 1; JPEG only). A transparent image is drawn over white for JPEG. Nothing when
// the image cannot be encoded.
std::optional<QByteArray> encodeImage(const QImage& image, BitmapFileType type, double longestSide,
                                      double compressionFactor);

// The image scaled to width x height pixels with smooth interpolation; nothing when that size
// is empty or the scaled image cannot be made.
std::optional<QImage> resizeImage(const QImage& image, int width, int height);

} // namespace vx
