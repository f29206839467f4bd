#include "ui/symbols/SymbolIcons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>

namespace vx::symbols {
namespace {

struct SymbolSource {
    const char* themeName;
    QStyle::StandardPixmap standard;
};

// One place that says which theme icon stands for which symbol.
const QHash<QString, SymbolSource>& symbolTable()
{
    static const QHash<QString, SymbolSource> table = {
        {QStringLiteral("arrow.right"), {"go-next", QStyle::SP_ArrowRight}},
        {QStringLiteral("chevron.left"), {"go-previous", QStyle::SP_ArrowLeft}},
        {QStringLiteral("chevron.right"), {"go-next", QStyle::SP_ArrowRight}},
        {QStringLiteral("arrow.clockwise"), {"view-refresh", QStyle::SP_BrowserReload}},
        {QStringLiteral("xmark.circle.fill"), {"window-close", QStyle::SP_TitleBarCloseButton}},
        {QStringLiteral("questionmark.circle"), {"help-about", QStyle::SP_MessageBoxQuestion}},
        {QStringLiteral("checkmark.circle.fill"), {"emblem-default", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("checkmark.circle"), {"emblem-default", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("checkmark.shield.fill"), {"security-high", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("shield.lefthalf.filled"), {"security-medium", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("text.viewfinder"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("cursorarrow.click"), {"input-mouse", QStyle::SP_ArrowUp}},
        {QStringLiteral("eye.slash"), {"view-hidden", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("playpause"), {"media-playback-pause", QStyle::SP_MediaPause}},
        {QStringLiteral("bubble.left.and.bubble.right"), {"mail-message", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("rectangle.and.text.magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("text.append"), {"format-justify-left", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("person.badge.key"), {"dialog-password", QStyle::SP_DialogYesButton}},
        {QStringLiteral("person.crop.circle"), {"user-identity", QStyle::SP_DirHomeIcon}},
        {QStringLiteral("person.crop.circle.fill"), {"user-identity", QStyle::SP_DirHomeIcon}},
        {QStringLiteral("rectangle.portrait.and.arrow.forward"), {"system-log-out", QStyle::SP_DialogCloseButton}},
        {QStringLiteral("hand.raised"), {"security-high", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("doc.text"), {"text-x-generic", QStyle::SP_FileIcon}},
        {QStringLiteral("folder.badge.gearshape"), {"folder", QStyle::SP_DirIcon}},
        {QStringLiteral("keyboard"), {"input-keyboard", QStyle::SP_ComputerIcon}},
        {QStringLiteral("magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("folder"), {"folder", QStyle::SP_DirIcon}},
        {QStringLiteral("folder.fill"), {"folder", QStyle::SP_DirIcon}},
        {QStringLiteral("trash"), {"edit-delete", QStyle::SP_TrashIcon}},
        {QStringLiteral("trash.fill"), {"edit-delete", QStyle::SP_TrashIcon}},
        {QStringLiteral("plus"), {"list-add", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("plus.circle.fill"), {"list-add", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("nosign"), {"action-unavailable", QStyle::SP_BrowserStop}},
        {QStringLiteral("pause.circle.fill"), {"media-playback-pause", QStyle::SP_MediaPause}},
        {QStringLiteral("play.circle.fill"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("bolt.fill"), {"battery-full-charging", QStyle::SP_MediaPlay}},
        {QStringLiteral("battery.50"), {"battery-good", QStyle::SP_MediaPause}},
        {QStringLiteral("exclamationmark.triangle"), {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("exclamationmark.circle.fill"), {"dialog-error", QStyle::SP_MessageBoxCritical}},
        {QStringLiteral("doc.badge.exclamationmark"), {"dialog-error", QStyle::SP_MessageBoxCritical}},
    };
    return table;
}

QIcon drawnMark()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    return QIcon(pixmap);
}

} // namespace

QIcon icon(const QString& symbol)
{
    const auto found = symbolTable().constFind(symbol);
    if (found == symbolTable().constEnd())
        return drawnMark();
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(found->themeName));
    if (!themed.isNull())
        return themed;
    if (qApp) {
        const QIcon standard = QApplication::style()->standardIcon(found->standard);
        if (!standard.isNull())
            return standard;
    }
    return drawnMark();
}

QPixmap tinted(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap source = icon(symbol).pixmap(QSize(pixels, pixels));
    if (source.isNull()) {
        source = QPixmap(pixels, pixels);
        source.fill(Qt::transparent);
    }
    QPixmap result(source.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace vx::symbols
