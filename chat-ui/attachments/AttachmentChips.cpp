#include "chat-ui/attachments/AttachmentChips.h"

#include "chat-ui/common/ImageDecoding.h"
#include "chat-ui/common/Zoom.h"
#include "chat/attachments/UploadableAttachments.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vx::chatui {
namespace {
constexpr int chipRowSpacing = 6;
constexpr int chipRowPadding = 6;
constexpr int chipRowMaximumHeight = 96;
constexpr qreal chipTileRadius = 12;
constexpr int chipBadgeFadeMs = 250;

QString chipStatusText(const UploadStatus& status)
{
    switch (status.kind) {
    case UploadStatus::Kind::pending:
        return QCoreApplication::translate("vx::chatui::chipStatusText", "Waiting to upload");
    case UploadStatus::Kind::uploading:
        return QCoreApplication::translate("vx::chatui::chipStatusText", "Uploading");
    case UploadStatus::Kind::uploaded:
        return QCoreApplication::translate("vx::chatui::chipStatusText", "Uploaded");
    case UploadStatus::Kind::failed:
        return QCoreApplication::translate("vx::chatui::chipStatusText", "Upload failed");
    }
    return {};
}

// The chip's remove button: a black 0.5 circle of 18 with a bold white cross, padded 6.
class ChipRemoveButton : public QAbstractButton {
public:
    explicit ChipRemoveButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(6, 6, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::shade(0.5));
        painter.drawEllipse(circle);
        // The cross of a 10-point bold "xmark": about 6 points wide, strokes of 1.6.
        QPen pen(style::textPrimary(), 1.6, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QPointF c = circle.center();
        const qreal h = 2.9;
        painter.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        painter.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
    }
};

// Text cut to at most `lines` lines of `width`, the last one elided.
QStringList chipWrappedLines(const QString& text, const QFont& font, qreal width, int lines)
{
    QStringList result;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (result.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString piece = text.mid(line.textStart(), line.textLength());
        result.append(piece);
    }
    layout.endLayout();
    qsizetype used = 0;
    for (const QString& line : result)
        used += line.size();
    if (!result.isEmpty() && used < text.size()) {
        QFontMetricsF metrics(font);
        result.last() = metrics.elidedText(result.last() + text.mid(used), Qt::ElideRight, width);
    }
    for (QString& line : result)
        line = line.trimmed();
    return result;
}
} // namespace

// ---------------------------------------------------------------------------------------------

AttachmentChip::AttachmentChip(std::shared_ptr<UploadableAttachment> attachment, QWidget* parent)
    : QWidget(parent)
    , attachment_(std::move(attachment))
{
    setFixedSize(tileSide, tileSide);
    setAttribute(Qt::WA_Hover);
    removeButton_ = new ChipRemoveButton(this);
    removeButton_->move(tileSide - removeButton_->width(), 0);
    removeButton_->setAccessibleName(tr("Remove %1").arg(attachment_->name()));
    connect(removeButton_, &QAbstractButton::clicked, this, &AttachmentChip::removeRequested);

    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setDuration(chipBadgeFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { fadeBadges(); });

    const auto& type = attachment_->contentType();
    isPicture_ = type && conformsTo(*type, ContentKind::image);
    if (isPicture_) {
        // Decoded once, at the tile's size in device pixels, off the GUI thread.
        decoding_ = true;
        const qreal ratio = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
        const int side = int(std::ceil(tileSide * ratio));
        decodeImageInBackground(this, attachment_->url().toLocalFile(), QSize(side, side), ImageFit::fill,
                                [this, ratio](QImage image) {
                                    decoding_ = false;
                                    thumbnail_ = std::move(image);
                                    if (!thumbnail_.isNull()) {
                                        thumbnailPixmap_ = QPixmap::fromImage(thumbnail_);
                                        thumbnailPixmap_.setDevicePixelRatio(ratio);
                                        setCursor(Qt::PointingHandCursor);
                                    }
                                    update();
                                });
    }
    connect(attachment_.get(), &UploadableAttachment::statusChanged, this, &AttachmentChip::statusChanged);
    const auto kind = attachment_->status().kind;
    uploadingOpacity_ = kind == UploadStatus::Kind::uploading ? 1 : 0;
    failedOpacity_ = kind == UploadStatus::Kind::failed ? 1 : 0;
    statusChanged();
}

AttachmentChip::~AttachmentChip()
{
    if (preview_)
        preview_->close();
}

QSize AttachmentChip::sizeHint() const
{
    return QSize(tileSide, tileSide);
}

void AttachmentChip::statusChanged()
{
    const UploadStatus& status = attachment_->status();
    setToolTip(status.kind == UploadStatus::Kind::failed ? tr("Upload failed") : QString());
    setAccessibleName(tr("%1, %2").arg(attachment_->name(), chipStatusText(status)));
    const qreal uploadingTarget = status.kind == UploadStatus::Kind::uploading ? 1 : 0;
    const qreal failedTarget = status.kind == UploadStatus::Kind::failed ? 1 : 0;
    if (uploadingTarget != uploadingOpacity_ || failedTarget != failedOpacity_) {
        fade_->stop();
        fade_->setProperty("fromUploading", uploadingOpacity_);
        fade_->setProperty("fromFailed", failedOpacity_);
        fade_->setProperty("toUploading", uploadingTarget);
        fade_->setProperty("toFailed", failedTarget);
        fade_->start();
    }
    update();
}

void AttachmentChip::fadeBadges()
{
    const qreal t = fade_->currentValue().toReal();
    const auto mix = [t](qreal from, qreal to) { return from + (to - from) * t; };
    uploadingOpacity_ = mix(fade_->property("fromUploading").toReal(), fade_->property("toUploading").toReal());
    failedOpacity_ = mix(fade_->property("fromFailed").toReal(), fade_->property("toFailed").toReal());
    update();
}

void AttachmentChip::activate()
{
    // Only a chip that shows a picture opens the preview.
    if (thumbnail_.isNull() || preview_)
        return;
    preview_ = new AttachmentPreview(attachment_, thumbnail_, window());
    preview_->open();
}

bool AttachmentChip::event(QEvent* event)
{
    // Text sizes follow the zoom level; the tile does not.
    if (event->type() == zoomChangeEventType())
        update();
    return QWidget::event(event);
}

void AttachmentChip::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void AttachmentChip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        activate();
    event->accept();
}

void AttachmentChip::paintBadge(QPainter& painter, const QString& text, const QColor& fill, const QColor& shadow,
                                const QColor& textColor, qreal opacity)
{
    if (opacity <= 0)
        return;
    QFont font = zoomedFont(this, 12, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const qreal width = std::min<qreal>(tileSide - 16, metrics.horizontalAdvance(text) + 16);
    const QRectF badge((tileSide - width) / 2, tileSide - 8 - 24, width, 24);
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    // A soft shadow 4 below: a few widening translucent layers stand for the blur of 8.
    for (int i = 3; i >= 1; --i) {
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() / 3);
        painter.setBrush(layer);
        painter.drawRoundedRect(badge.translated(0, 4).adjusted(-i * 1.5, -i * 1.5, i * 1.5, i * 1.5), 6 + i, 6 + i);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(badge, 6, 6);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.restore();
}

void AttachmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, tileSide, tileSide);
    QPainterPath shape;
    shape.addRoundedRect(tile, chipTileRadius, chipTileRadius);

    painter.save();
    painter.setClipPath(shape);
    if (!thumbnailPixmap_.isNull()) {
        painter.fillRect(tile, style::shade(0.05));
        // The picture fills the square; the overflow is cut.
        const QSizeF size = thumbnailPixmap_.deviceIndependentSize();
        const QRectF target((tileSide - size.width()) / 2, (tileSide - size.height()) / 2, size.width(), size.height());
        painter.drawPixmap(target, thumbnailPixmap_, QRectF(thumbnailPixmap_.rect()));
    } else {
        painter.fillRect(tile, style::tint(0.2));
        const QColor secondary = style::textSecondary();
        const QPixmap symbol = symbols::tinted(QStringLiteral("doc"), 24 * zoomLevel(this), secondary, devicePixelRatioF());
        const QFont font = zoomedFont(this, 10);
        const QFontMetricsF metrics(font);
        const QStringList lines = chipWrappedLines(attachment_->name(), font, tileSide - 8, 2);
        const qreal symbolHeight = symbol.deviceIndependentSize().height();
        const qreal textHeight = lines.size() * metrics.lineSpacing();
        const qreal total = symbolHeight + 6 + textHeight;
        qreal y = (tileSide - total) / 2;
        painter.drawPixmap(QPointF((tileSide - symbol.deviceIndependentSize().width()) / 2, y), symbol);
        y += symbolHeight + 6;
        painter.setFont(font);
        painter.setPen(secondary);
        for (const QString& line : lines) {
            painter.drawText(QRectF(4, y, tileSide - 8, metrics.lineSpacing()), Qt::AlignCenter, line);
            y += metrics.lineSpacing();
        }
    }
    painter.restore();

    const bool failed = attachment_->status().kind == UploadStatus::Kind::failed;
    const QColor border = style::textSecondary(0.2);
    const qreal lineWidth = failed ? 2 : 1;
    painter.setPen(QPen(failed ? style::danger() : border, lineWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = lineWidth / 2;
    painter.drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), chipTileRadius - inset, chipTileRadius - inset);

    paintBadge(painter, QStringLiteral("0%"), style::raisedSurface(), style::shade(0.15), style::textPrimary(),
               uploadingOpacity_);
    paintBadge(painter, tr("Failed"), style::danger(), style::danger(0.15), style::textPrimary(), failedOpacity_);
}

// ---------------------------------------------------------------------------------------------

AttachmentChipRow::AttachmentChipRow(UploadableAttachmentCollection* uploads, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    content_ = new QWidget(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVisible(false);
    setCollection(uploads);
}

void AttachmentChipRow::setCollection(UploadableAttachmentCollection* uploads)
{
    if (uploads_ == uploads && uploads)
        return;
    if (uploads_)
        disconnect(uploads_, nullptr, this, nullptr);
    uploads_ = uploads;
    for (AttachmentChip* chip : chips_)
        delete chip;
    chips_.clear();
    offset_ = 0;
    if (uploads_)
        connect(uploads_, &UploadableAttachmentCollection::attachmentsChanged, this, &AttachmentChipRow::rebuild);
    rebuild();
}

std::vector<AttachmentChip*> AttachmentChipRow::chips() const
{
    return chips_;
}

void AttachmentChipRow::rebuild()
{
    // Chips are kept by attachment, so a picture is decoded once however the row changes.
    std::vector<AttachmentChip*> next;
    const auto members = uploads_ ? uploads_->attachments() : std::vector<UploadableAttachmentCollection::Member>{};
    for (const auto& member : members) {
        auto found =
            std::find_if(chips_.begin(), chips_.end(), [&](AttachmentChip* chip) { return chip->attachment() == member; });
        if (found != chips_.end()) {
            next.push_back(*found);
            chips_.erase(found);
            continue;
        }
        auto* chip = new AttachmentChip(member, content_);
        std::weak_ptr<UploadableAttachment> weak = member;
        connect(chip, &AttachmentChip::removeRequested, this, [this, weak] {
            if (auto attachment = weak.lock(); attachment && uploads_)
                uploads_->remove(*attachment);
        });
        chip->show();
        next.push_back(chip);
    }
    for (AttachmentChip* gone : chips_)
        gone->deleteLater();
    chips_ = std::move(next);
    const bool visible = !chips_.empty();
    if (isHidden() == visible)
        setVisible(visible);
    layoutChips();
    updateGeometry();
}

int AttachmentChipRow::contentWidth() const
{
    const int count = int(chips_.size());
    if (count == 0)
        return 0;
    return chipRowPadding * 2 + count * AttachmentChip::tileSide + (count - 1) * chipRowSpacing;
}

void AttachmentChipRow::layoutChips()
{
    const int contentHeight = AttachmentChip::tileSide + chipRowPadding * 2;
    const int width = std::max(contentWidth(), this->width());
    offset_ = std::clamp(offset_, 0, std::max(0, contentWidth() - this->width()));
    // The stack is 100 high in a row of at most 96: centred, so the chips keep their whole tile.
    content_->setGeometry(-offset_, (height() - contentHeight) / 2, width, contentHeight);
    int x = chipRowPadding;
    for (AttachmentChip* chip : chips_) {
        chip->move(x, chipRowPadding);
        x += AttachmentChip::tileSide + chipRowSpacing;
    }
}

void AttachmentChipRow::setScrollOffset(int offset)
{
    offset_ = offset;
    layoutChips();
}

QSize AttachmentChipRow::sizeHint() const
{
    return QSize(contentWidth(), chips_.empty() ? 0 : chipRowMaximumHeight);
}

QSize AttachmentChipRow::minimumSizeHint() const
{
    return QSize(0, chips_.empty() ? 0 : chipRowMaximumHeight);
}

void AttachmentChipRow::resizeEvent(QResizeEvent*)
{
    layoutChips();
}

void AttachmentChipRow::wheelEvent(QWheelEvent* event)
{
    // Either wheel direction scrolls the chips sideways.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
    const int before = offset_;
    setScrollOffset(offset_ - delta);
    if (offset_ != before)
        event->accept();
    else
        event->ignore();
}

void AttachmentChipRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = style::textSecondary(0.3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

// ---------------------------------------------------------------------------------------------

AttachmentPreview::AttachmentPreview(std::shared_ptr<UploadableAttachment> attachment, const QImage& placeholder,
                                     QWidget* parent)
    : QDialog(parent)
    , attachment_(std::move(attachment))
    , image_(placeholder)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(attachment_->name());
    setAccessibleName(attachment_->name());
    setMinimumSize(minimumImageWidth + 2 * padding, minimumImageHeight + 2 * padding);

    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() * 0.8 : QSize(1280, 960);
    const QSize box(std::max(available.width() - 2 * padding, minimumImageWidth),
                    std::max(available.height() - 2 * padding, minimumImageHeight));
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;

    // The opening size follows the thumbnail's shape until the full picture is in.
    const auto sizeFor = [box](QSize natural) {
        QSize fitted =
            natural.isEmpty() ? QSize(minimumImageWidth, minimumImageHeight) : natural.scaled(box, Qt::KeepAspectRatio);
        return fitted.expandedTo(QSize(minimumImageWidth, minimumImageHeight)) + QSize(2 * padding, 2 * padding);
    };
    resize(sizeFor(placeholder.size() * 4));

    decoding_ = true;
    decodeImageInBackground(this, attachment_->url().toLocalFile(), box * ratio, ImageFit::fit, [this](QImage image) {
        decoding_ = false;
        if (image.isNull()) {
            // The file stopped being a readable picture since the click.
            showingName_ = true;
            image_ = QImage();
        } else {
            image_ = std::move(image);
        }
        scaled_ = QPixmap();
        update();
    });
}

void AttachmentPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    if (showingName_) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(frame, Qt::AlignCenter | Qt::TextWrapAnywhere, attachment_->name());
        return;
    }
    if (image_.isNull())
        return;
    const QSizeF fitted = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (fitted * ratio).toSize();
    if (scaled_.isNull() || scaled_.size() != pixels) {
        scaled_ = QPixmap::fromImage(image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(target.topLeft(), scaled_);
}

} // namespace vx::chatui
