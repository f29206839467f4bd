#include "shell/apps/AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace vx {
namespace {

// Icons named with an extension ("editor.png") still name a theme icon.
QString themeName(QString name)
{
    for (const char* extension : {".png", ".svg", ".svgz", ".xpm"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) {
            name.chop(qsizetype(qstrlen(extension)));
            break;
        }
    }
    return name;
}

QIcon drawnApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal margin = size / 8.0;
        const QRectF frame(margin, margin, size - 2 * margin, size - 2 * margin);
        painter.setPen(QPen(QColor(0x55, 0x5b, 0x66), qMax(1.0, size / 16.0)));
        painter.setBrush(QColor(0xe8, 0xea, 0xed));
        painter.drawRoundedRect(frame, size / 8.0, size / 8.0);
        painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), frame.height() / 4), QColor(0x55, 0x5b, 0x66));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

QIcon appIcon(const DesktopEntry& entry, const QList<QImage>& windowIcons)
{
    QIcon fromWindow;
    for (const QImage& image : windowIcons) {
        if (!image.isNull())
            fromWindow.addPixmap(QPixmap::fromImage(image));
    }
    if (!fromWindow.isNull())
        return fromWindow;

    if (QDir::isAbsolutePath(entry.icon)) {
        // Decoded as an image only, and only from a regular file.
        if (QFileInfo(entry.icon).isFile()) {
            QImageReader reader(entry.icon);
            if (const QImage image = reader.read(); !image.isNull())
                return QIcon(QPixmap::fromImage(image));
        }
    } else if (!entry.icon.isEmpty() && !entry.icon.contains(u'/')) {
        const QString name = themeName(entry.icon);
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return genericApplicationIcon();
}

QIcon genericApplicationIcon()
{
    const QString name = QStringLiteral("application-x-executable");
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    static const QIcon drawn = drawnApplicationIcon();
    return drawn;
}

} // namespace vx
