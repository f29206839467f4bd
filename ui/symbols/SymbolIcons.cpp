#include "ui/symbols/SymbolIcons.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSettings>
#include <QSvgRenderer>

#include <cmath>
#include <optional>

namespace vx::symbols {
namespace {

struct Symbol {
    const char* name;
    // A name of the freedesktop icon naming specification (or one the common themes share) of
    // the same meaning, or nullptr: then our own drawing is the symbol on every desktop.
    const char* themeName;
};

// One row per symbol the views use; each has icons/<name>.svg.
constexpr Symbol symbolTable[] = {
    // Arrows and chevrons.
    {"arrow.right", nullptr},
    {"arrow.up", nullptr},
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down.circle", nullptr},
    {"arrow.down.circle.fill", nullptr},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"chevron.up", "go-up"},
    {"chevron.down", "go-down"},
    // Marks and states.
    {"plus", "list-add"},
    {"plus.circle.fill", "list-add"},
    {"xmark", "window-close"},
    {"xmark.circle", nullptr},
    {"xmark.circle.fill", "window-close"},
    {"checkmark.circle", nullptr},
    {"checkmark.circle.fill", nullptr},
    {"checkmark.shield.fill", "security-high"},
    {"shield.lefthalf.filled", "security-medium"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"questionmark.circle", nullptr},
    {"nosign", "action-unavailable"},
    {"eye.slash", "view-conceal"},
    {"hand.raised", nullptr},
    // Media and power.
    {"play.circle.fill", "media-playback-start"},
    {"pause.circle.fill", "media-playback-pause"},
    {"playpause", nullptr},
    {"stop.fill", "media-playback-stop"},
    {"bolt.fill", "ac-adapter"},
    {"battery.50", "battery-good"},
    // Files and documents.
    {"doc", nullptr},
    {"doc.text", "text-x-generic"},
    {"doc.richtext", "x-office-document"},
    {"doc.badge.exclamationmark", nullptr},
    {"folder", "folder"},
    {"folder.fill", "folder"},
    {"folder.badge.gearshape", nullptr},
    {"trash", "user-trash"},
    {"trash.fill", "user-trash"},
    {"photo", "image-x-generic"},
    {"video", "video-x-generic"},
    {"music.note", "audio-x-generic"},
    {"curlybraces", nullptr},
    {"link", nullptr},
    {"paperclip", "mail-attachment"},
    // People and devices.
    {"person.crop.circle", "avatar-default"},
    {"person.crop.circle.fill", "avatar-default"},
    {"person.badge.key", nullptr},
    {"rectangle.portrait.and.arrow.forward", "system-log-out"},
    {"keyboard", "input-keyboard"},
    {"cursorarrow.click", nullptr},
    // Tools, text and screen.
    {"magnifyingglass", "edit-find"},
    {"pencil.and.outline", "document-edit"},
    {"hammer", nullptr},
    {"camera.viewfinder", nullptr},
    {"text.viewfinder", nullptr},
    {"text.append", nullptr},
    {"rectangle.and.text.magnifyingglass", nullptr},
    // The chat.
    {"bubble.left.and.bubble.right", nullptr},
    {"plus.message", nullptr},
    {"slider.horizontal.2.square", nullptr},
    {"ellipsis", nullptr},
    {"pip.enter", nullptr},
    {"pip.exit", nullptr},
};

const Symbol* findSymbol(const QString& name)
{
    for (const Symbol& symbol : symbolTable) {
        if (name == QLatin1String(symbol.name))
            return &symbol;
    }
    return nullptr;
}

QString bundledFile(const QString& symbol)
{
    return QStringLiteral(":/vextaro/symbols/icons/") + symbol + QStringLiteral(".svg");
}

// The icon theme as it is now: the key under which lookups and drawings are remembered.
QString themeKey()
{
    return QIcon::themeName() + u'\n' + QIcon::fallbackThemeName() + u'\n' + QIcon::themeSearchPaths().join(u'\n');
}

// The file of "<iconName>-symbolic" in the current theme, the themes it inherits, the
// fallback theme and hicolor, searched by exact name. Qt's own lookup is not used for this:
// it drops name parts after a dash until something matches, so "folder-symbolic" would
// bring the theme's full-colour "folder".
std::optional<QString> findSymbolicThemeFile(const QString& iconName)
{
    const QString fileName = iconName + QStringLiteral("-symbolic");
    QStringList pending = {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    QSet<QString> seen;
    while (!pending.isEmpty()) {
        const QString theme = pending.takeFirst();
        if (theme.isEmpty() || seen.contains(theme))
            continue;
        seen.insert(theme);
        // A theme may be spread over several search paths; the first index describes it.
        QStringList bases;
        QString index;
        for (const QString& path : QIcon::themeSearchPaths()) {
            const QString base = path + u'/' + theme;
            if (!QFileInfo(base).isDir())
                continue;
            bases.append(base);
            if (index.isEmpty() && QFileInfo(base + QStringLiteral("/index.theme")).isFile())
                index = base + QStringLiteral("/index.theme");
        }
        if (index.isEmpty())
            continue;
        QSettings settings(index, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Icon Theme"));
        const QStringList directories = settings.value(QStringLiteral("Directories")).toStringList()
                                        + settings.value(QStringLiteral("ScaledDirectories")).toStringList();
        for (const char* extension : {".svg", ".png"}) {
            for (const QString& base : bases) {
                for (const QString& directory : directories) {
                    const QString candidate = base + u'/' + directory + u'/' + fileName + QLatin1String(extension);
                    if (QFileInfo(candidate).isFile())
                        return candidate;
                }
            }
        }
        pending = settings.value(QStringLiteral("Inherits")).toStringList() + pending;
    }
    return std::nullopt;
}

std::optional<QString> symbolicThemeFile(const QString& iconName)
{
    static QHash<QString, std::optional<QString>> found;
    const QString key = themeKey() + u'\n' + iconName;
    const auto known = found.constFind(key);
    if (known != found.constEnd())
        return *known;
    return *found.insert(key, findSymbolicThemeFile(iconName));
}

// Draws a drawing file fitted into side × side pixels (aspect kept, centred); false when the
// file draws nothing.
bool drawFitted(QPainter& painter, const QString& file, int side)
{
    if (file.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(file);
        if (!renderer.isValid())
            return false;
        QSizeF natural = renderer.defaultSize();
        if (natural.isEmpty())
            natural = QSizeF(side, side);
        const QSizeF fitted = natural.scaled(side, side, Qt::KeepAspectRatio);
        renderer.render(&painter,
                        QRectF((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(), fitted.height()));
        return true;
    }
    const QImage image(file);
    if (image.isNull())
        return false;
    const QImage fitted = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QPointF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0), fitted);
    return true;
}

// The symbol's shape in side × side pixels, not yet tinted.
QImage shape(const QString& name, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const Symbol* symbol = findSymbol(name);
    if (!symbol)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (symbol->themeName) {
        if (const auto file = symbolicThemeFile(QString::fromLatin1(symbol->themeName));
            file && drawFitted(painter, *file, side))
            return image;
    }
    drawFitted(painter, bundledFile(name), side);
    return image;
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor color, QColor selectedColor)
        : symbol_(std::move(symbol))
        , color_(std::move(color))
        , selectedColor_(std::move(selectedColor))
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = mode == QIcon::Selected && selectedColor_.isValid() ? selectedColor_ : color_;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        return tinted(symbol_, qMin(size.width(), size.height()), color);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        const QSizeF logical = drawn.deviceIndependentSize();
        painter->drawPixmap(
            QPointF(rect.x() + (rect.width() - logical.width()) / 2, rect.y() + (rect.height() - logical.height()) / 2),
            drawn);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, color_, selectedColor_); }
    QString key() const override { return QStringLiteral("vx.symbol"); }
    QString iconName() override { return symbol_; }
    bool isNull() override { return false; }

private:
    QString symbol_;
    QColor color_;
    QColor selectedColor_;
};

} // namespace

const QStringList& names()
{
    static const QStringList all = [] {
        QStringList list;
        for (const Symbol& symbol : symbolTable)
            list.append(QString::fromLatin1(symbol.name));
        return list;
    }();
    return all;
}

QString themeIconName(const QString& symbol)
{
    const Symbol* found = findSymbol(symbol);
    return found && found->themeName ? QString::fromLatin1(found->themeName) : QString();
}

QPixmap tinted(const QString& symbol, qreal size, const QColor& color, qreal devicePixelRatio)
{
    const int side = std::max(1, int(std::ceil(size * devicePixelRatio)));
    const QString key =
        QStringLiteral("vx.symbol\n%1\n%2\n%3\n%4\n").arg(symbol).arg(side).arg(color.rgba(), 0, 16).arg(devicePixelRatio)
        + themeKey();
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image = shape(symbol, side);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
        painter.end();
        pixmap = QPixmap::fromImage(std::move(image));
        pixmap.setDevicePixelRatio(devicePixelRatio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QIcon icon(const QString& symbol, const QColor& color, const QColor& selectedColor)
{
    return QIcon(new SymbolIconEngine(symbol, color, selectedColor));
}

} // namespace vx::symbols
