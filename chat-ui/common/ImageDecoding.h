#pragma once

// Pictures (attached files, downloaded images) decoded on Qt's thread pool at the size they are
// shown, never on the GUI thread and never at full size when a smaller one will do.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

namespace vx::chatui {

enum class ImageFit {
    fill, // covers the box (the overflow is cut when drawn)
    fit,  // lies inside the box
};

// The size to decode an image of `natural` size at for `box`: scaled down (never up), aspect
// kept. An invalid natural size answers an invalid size (decode as it comes).
QSize decodingSize(QSize natural, QSize box, ImageFit fit);

// Decodes the file at `path` on the thread pool, scaled while decoding (within Qt's
// allocation limit), and calls `done` on the GUI thread with the picture (null when the file
// cannot be read as one). Nothing is called when `context` is gone by then.
void decodeImageInBackground(QObject* context, const QString& path, QSize box, ImageFit fit,
                             std::function<void(QImage)> done);
// The same for an image already in memory (a downloaded body).
void decodeImageInBackground(QObject* context, QByteArray bytes, QSize box, ImageFit fit, std::function<void(QImage)> done);

// How many decodings were started in this process (for tests that check a picture is decoded
// once).
int startedImageDecodings();

} // namespace vx::chatui
