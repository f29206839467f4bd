#include "chat-ui/files/FilePartViews.h"

#include "chat-ui/common/QuoteView.h"
#include "chat-ui/common/SourcePillView.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/files/PlainFetch.h"
#include "core/runtime/Scheduler.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vx::chatui {
namespace {

constexpr qreal fileTileRadius = 12;
constexpr qreal fileSymbolPoints = 28;
constexpr qreal fileLabelPoints = 14;
constexpr qreal fileBadgePoints = 10;
constexpr int fileBadgeHeight = 24;
constexpr int fileBadgeInset = 8;

// Up to `maximumLines` lines of `text` wrapped to `width`, the last one elided when more is left.
QStringList fileLabelLines(const QString& text, const QFont& font, qreal width, int maximumLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maximumLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The download badge: material card with a soft shadow, the symbol and "Download".
void paintDownloadBadge(QPainter& painter, const QWidget* widget, const QRectF& tile)
{
    const QFont font = zoomedFont(widget, fileBadgePoints, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal symbolSide = fileBadgePoints * zoomLevel(widget);
    const QString text = QCoreApplication::translate("vx::chatui::paintDownloadBadge", "Download");
    const qreal width = 8 + symbolSide + 4 + metrics.horizontalAdvance(text) + 8;
    const QRectF badge(tile.center().x() - width / 2, tile.bottom() - fileBadgeInset - fileBadgeHeight, width,
                       fileBadgeHeight);

    // The shadow (black 0.15, radius 8, 4 down) as a few widening translucent outlines.
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int ring = 8; ring >= 1; ring -= 1) {
        painter.setBrush(style::shade(0.15 / 8.0));
        const QRectF spread = badge.translated(0, 4).adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0);
        painter.drawRoundedRect(spread, 6 + ring / 2.0, 6 + ring / 2.0);
    }
    painter.setBrush(style::materialFill());
    painter.drawRoundedRect(badge, 6, 6);
    painter.restore();

    const QRectF content = badge.adjusted(8, 4, -8, -4);
    const QPixmap symbol = symbols::tinted(QStringLiteral("arrow.down.circle.fill"), symbolSide, style::textPrimary(),
                                           widget->devicePixelRatioF());
    painter.drawPixmap(QRectF(content.left(), content.center().y() - symbolSide / 2, symbolSide, symbolSide), symbol,
                       QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    painter.setFont(font);
    painter.setPen(style::textPrimary());
    painter.drawText(
        QRectF(content.left() + symbolSide + 4, content.top(), metrics.horizontalAdvance(text) + 1, content.height()),
        Qt::AlignVCenter | Qt::AlignLeft, text);
}

// The tile's outline and, for a file that is not an image, the badge; above the tile's content
// and transparent for the pointer.
class FileTileOverlay : public QWidget {
public:
    explicit FileTileOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool badge = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(style::textSecondary(0.2), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile, fileTileRadius, fileTileRadius);
        if (badge)
            paintDownloadBadge(painter, this, QRectF(rect()));
    }
};

// The fitted image of the preview.
void paintFittedImage(QPainter& painter, const QImage& image, const QRectF& area)
{
    const QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace

QString fileSymbolName(const QString& mediaType)
{
    if (mediaType.startsWith(u"image/"))
        return QStringLiteral("photo");
    if (mediaType.startsWith(u"text/"))
        return QStringLiteral("doc.text");
    if (mediaType == u"application/json")
        return QStringLiteral("curlybraces");
    if (mediaType == u"application/pdf")
        return QStringLiteral("doc.richtext");
    if (mediaType.startsWith(u"video/"))
        return QStringLiteral("video");
    if (mediaType.startsWith(u"audio/"))
        return QStringLiteral("music.note");
    return QStringLiteral("doc");
}

QString fileLabel(const QString& mediaType, const std::optional<QString>& filename)
{
    if (filename)
        return *filename;
    QString label;
    if (mediaType.startsWith(u"image/"))
        label = QString(mediaType).remove(QStringLiteral("image/"));
    else if (mediaType.startsWith(u"text/"))
        label = QStringLiteral("TXT");
    else if (mediaType == u"application/json")
        label = QStringLiteral("JSON");
    else if (mediaType == u"application/pdf")
        label = QStringLiteral("PDF");
    else
        label = QCoreApplication::translate("vx::chatui::fileLabel", "File");
    return label.toUpper();
}

bool isImageMediaType(const QString& mediaType)
{
    return mediaType.startsWith(u"image/");
}

QString proposedDownloadName(const std::optional<QString>& filename)
{
    if (!filename)
        return QStringLiteral("download");
    // Only a name: a server's "../x" or "/etc/x" must not pick the folder.
    QString name = filename->section(u'/', -1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("download");
    return name;
}

// ActivitySpinner

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(tr("Loading"));
}

ActivitySpinner::~ActivitySpinner() = default;

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!timer_.isActive()) {
        QPointer<ActivitySpinner> self(this);
        timer_ = Scheduler::system().scheduleRepeating(Milliseconds(80), [self] {
            if (self) {
                self->step_ = (self->step_ + 1) % 8;
                self->update();
            }
        });
    }
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_ = ScopedTimer();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal radius = std::min<qreal>(side, 20) / 2;
    painter.translate(rect().center());
    for (int spoke = 0; spoke < 8; ++spoke) {
        const int age = (step_ - spoke + 8) % 8;
        painter.setPen(QPen(style::textSecondary(1.0 - age * 0.11), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius));
        painter.rotate(45);
    }
}

// FileIconTile

FileIconTile::FileIconTile(QString symbol, QString label, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , symbol_(std::move(symbol))
    , label_(std::move(label))
    , cornerRadius_(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QStringList FileIconTile::shownLines() const
{
    return fileLabelLines(label_, zoomedFont(this, fileLabelPoints), std::max(1, width() - 8), 2);
}

bool FileIconTile::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType())
        update();
    return QWidget::event(event);
}

void FileIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::textSecondary(0.08));
    painter.drawRoundedRect(rect(), cornerRadius_, cornerRadius_);

    const qreal zoom = zoomLevel(this);
    const qreal symbolSide = fileSymbolPoints * zoom;
    const QFont font = zoomedFont(this, fileLabelPoints);
    const QFontMetricsF metrics(font);
    const QStringList lines = shownLines();
    const qreal height = symbolSide + 6 + lines.size() * metrics.height();
    qreal y = (this->height() - height) / 2;
    const QPixmap symbol = symbols::tinted(symbol_, symbolSide, style::textSecondary(), devicePixelRatioF());
    painter.drawPixmap(QRectF((width() - symbolSide) / 2, y, symbolSide, symbolSide), symbol,
                       QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    y += symbolSide + 6;
    painter.setFont(font);
    painter.setPen(style::textSecondary());
    for (const QString& line : lines) {
        painter.drawText(QRectF(4, y, width() - 8, metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

// FilePartView

FilePartView::FilePartView(QWidget* parent) : PartView(parent)
{
    setFixedSize(tileSide, tileSide);
    setCursor(Qt::PointingHandCursor);
    spinner_ = new ActivitySpinner(this);
    spinner_->setGeometry(rect());
    spinner_->hide();
    overlay_ = new FileTileOverlay(this);
    overlay_->setGeometry(rect());
}

bool FilePartView::hasDownloadBadge() const
{
    return static_cast<FileTileOverlay*>(overlay_)->badge;
}

void FilePartView::setPart(const MessagePart& part)
{
    const auto* file = part.getIf<ChatMessagePartKind::file>();
    if (!file)
        return;
    if (iconTile_ && file->mediaType == mediaType_ && file->filename == filename_ && file->url == url_)
        return;
    mediaType_ = file->mediaType;
    filename_ = file->filename;
    url_ = file->url;
    const QString label = fileLabel(mediaType_, filename_);
    delete iconTile_;
    iconTile_ = new FileIconTile(fileSymbolName(mediaType_), label, fileTileRadius, this);
    iconTile_->setGeometry(rect());
    static_cast<FileTileOverlay*>(overlay_)->badge = !isImageMediaType(mediaType_);
    setAccessibleName(label);
    setAccessibleDescription(isImageMediaType(mediaType_) ? tr("Image") : tr("Download"));

    thumbnail_ = QImage();
    const int generation = ++loadGeneration_;
    const std::optional<QUrl> url = fileServerUrl(url_);
    if (!isImageMediaType(mediaType_) || !url) {
        showContent(Content::icon);
        return;
    }
    showContent(Content::loading);
    const QSize cover = QSize(tileSide, tileSide) * devicePixelRatioF();
    QPointer<FilePartView> self(this);
    loadPlainImage(
        *url, this,
        [self, generation](QImage image) {
            if (!self || generation != self->loadGeneration_)
                return;
            self->thumbnail_ = std::move(image);
            self->showContent(self->thumbnail_.isNull() ? Content::icon : Content::thumbnail);
        },
        cover);
}

void FilePartView::showContent(Content content)
{
    content_ = content;
    if (iconTile_)
        iconTile_->setVisible(content == Content::icon);
    spinner_->setVisible(content == Content::loading);
    overlay_->raise();
    update();
}

bool FilePartView::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType())
        update();
    return PartView::event(event);
}

void FilePartView::paintEvent(QPaintEvent*)
{
    if (content_ != Content::thumbnail || thumbnail_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), fileTileRadius, fileTileRadius);
    painter.setClipPath(clip);
    painter.fillRect(rect(), style::shade(0.05));
    // Filled and cropped: the image covers the tile, centred.
    const QSizeF covered = QSizeF(thumbnail_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(
        QRectF((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(), covered.height()),
        thumbnail_);
}

void FilePartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    PartView::mouseReleaseEvent(event);
}

void FilePartView::tap()
{
    const std::optional<QUrl> url = fileServerUrl(url_);
    if (isImageMediaType(mediaType_)) {
        auto* preview = new ImagePreviewDialog(url, fileSymbolName(mediaType_), fileLabel(mediaType_, filename_), window());
        preview->open();
        return;
    }
    if (!url)
        return;
    // Free-standing: the chat stays usable while the user picks a place.
    auto* dialog = new QFileDialog(window());
    dialog->setObjectName(QStringLiteral("fileDownloadDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(proposedDownloadName(filename_));
    const QUrl source = *url;
    connect(dialog, &QFileDialog::fileSelected, dialog, [source](const QString& path) {
        if (!path.isEmpty())
            PlainDownload::start(source, path);
    });
    dialog->show();
}

// ImagePreviewDialog

ImagePreviewDialog::ImagePreviewDialog(std::optional<QUrl> url, QString symbol, QString label, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("imagePreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(label);
    setPalette(style::darkPalette());
    setMinimumSize(480, 360);
    auto* layout = new QVBoxLayout(this);
    iconTile_ = new FileIconTile(std::move(symbol), label, fileTileRadius, this);
    spinner_ = new ActivitySpinner(this);
    layout->addWidget(iconTile_);
    layout->addWidget(spinner_);
    if (!url) {
        spinner_->hide();
        return;
    }
    iconTile_->hide();
    content_ = FilePartView::Content::loading;
    // Never larger than the screen needs.
    QSize fit(2560, 2560);
    if (QScreen* screen = parent ? parent->screen() : nullptr)
        fit = screen->availableSize() * screen->devicePixelRatio();
    QPointer<ImagePreviewDialog> self(this);
    loadPlainImage(
        *url, this,
        [self](QImage image) {
            if (!self)
                return;
            self->spinner_->hide();
            self->image_ = std::move(image);
            self->content_ = self->image_.isNull() ? FilePartView::Content::icon : FilePartView::Content::thumbnail;
            self->iconTile_->setVisible(self->image_.isNull());
            if (!self->image_.isNull())
                self->growToImage();
            self->update();
        },
        QSize(), fit);
}

void ImagePreviewDialog::growToImage()
{
    // As large as the image needs, within most of the screen; never below the minimum.
    const QMargins margins = layout()->contentsMargins();
    QSize wanted = image_.deviceIndependentSize().toSize().grownBy(margins);
    if (QScreen* screen = this->screen())
        wanted = wanted.boundedTo(screen->availableSize() * 0.8);
    resize(wanted.expandedTo(minimumSize()));
}

void ImagePreviewDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (image_.isNull())
        return;
    QPainter painter(this);
    paintFittedImage(painter, image_, QRectF(contentsRect()).marginsRemoved(layout()->contentsMargins()));
}

// DataPartView

DataPartView::DataPartView(QWidget* parent) : PartView(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void DataPartView::setPart(const MessagePart& part)
{
    const auto* data = part.getIf<ChatMessagePartKind::data>();
    const auto* preview = data ? data->data.getIf<Components::Schemas::DataSelectionContextPreview>() : nullptr;
    if (!preview) {
        delete quote_;
        quote_ = nullptr;
        hide();
        return;
    }
    if (!quote_) {
        quote_ = new QuoteView(preview->data.preview, nullptr, this);
        layout()->addWidget(quote_);
    } else if (quote_->text() != preview->data.preview) {
        quote_->setText(preview->data.preview);
    }
    show();
}

// SourcePartView

SourcePartView::SourcePartView(QWidget* parent) : PartView(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
}

void SourcePartView::setPart(const MessagePart& part)
{
    QString symbol;
    QString text;
    QString label;
    if (const auto* link = part.getIf<ChatMessagePartKind::sourceURL>()) {
        symbol = QStringLiteral("link");
        text = link->title.value_or(link->url);
        label = tr("Source link");
    } else if (const auto* document = part.getIf<ChatMessagePartKind::sourceDocument>()) {
        symbol = QStringLiteral("doc.text");
        text = document->title;
        label = tr("Source document");
    } else {
        return;
    }
    const QString shown = symbol + u'\n' + label + u'\n' + text;
    if (pill_ && shown == shown_)
        return;
    shown_ = shown;
    delete pill_;
    pill_ = new SourcePillView(symbol, text, label, this);
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, pill_);
}

PartViewMaker filePartViewMaker()
{
    return [](const MessagePart& part, QWidget* parent) -> PartView* {
        PartView* view = nullptr;
        switch (part.kind()) {
        case ChatMessagePartKind::file:
            view = new FilePartView(parent);
            break;
        case ChatMessagePartKind::data:
            view = new DataPartView(parent);
            break;
        case ChatMessagePartKind::sourceURL:
        case ChatMessagePartKind::sourceDocument:
            view = new SourcePartView(parent);
            break;
        default:
            return nullptr;
        }
        view->setPart(part);
        return view;
    };
}

} // namespace vx::chatui
