#pragma once

// The composer's attachments as a row of square chips: a thumbnail or a file symbol with the
// name, the upload state, a remove button; clicking an image opens a larger preview.

#include "chat/attachments/UploadableAttachments.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QVariantAnimation;
class QAbstractButton;

namespace vx::chatui {

class AttachmentPreview;

// One attachment: an 88 × 88 tile with its remove button over the top trailing corner.
class AttachmentChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSide = 88;

    AttachmentChip(std::shared_ptr<UploadableAttachment> attachment, QWidget* parent = nullptr);
    ~AttachmentChip() override;

    const std::shared_ptr<UploadableAttachment>& attachment() const { return attachment_; }
    // The decoded thumbnail (null until decoded, and for files that are no pictures).
    const QImage& thumbnail() const { return thumbnail_; }
    bool isDecodingThumbnail() const { return decoding_; }
    QAbstractButton* removeButton() const { return removeButton_; }
    // The open preview, if any.
    AttachmentPreview* preview() const { return preview_; }
    // Opens the preview when the chip shows a picture; what a click on the tile does.
    void activate();

    // The opacities of the two badges (0 gone, 1 shown), fading towards their status.
    qreal uploadingBadgeOpacity() const { return uploadingOpacity_; }
    qreal failedBadgeOpacity() const { return failedOpacity_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void statusChanged();
    void fadeBadges();
    void paintBadge(QPainter& painter, const QString& text, const QColor& fill, const QColor& shadow,
                    const QColor& textColor, qreal opacity);

    std::shared_ptr<UploadableAttachment> attachment_;
    bool isPicture_ = false;
    bool decoding_ = false;
    QImage thumbnail_;
    QPixmap thumbnailPixmap_;
    QAbstractButton* removeButton_ = nullptr;
    QPointer<AttachmentPreview> preview_;
    qreal uploadingOpacity_ = 0;
    qreal failedOpacity_ = 0;
    QVariantAnimation* fade_ = nullptr;
    bool pressed_ = false;
};

// The row over a collection: nothing at all while it is empty; otherwise the chips in the
// collection's order on a faintly tinted rounded panel, scrolled sideways without a bar.
class AttachmentChipRow : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentChipRow(UploadableAttachmentCollection* uploads = nullptr, QWidget* parent = nullptr);

    // Shows another collection (the composer's input was replaced).
    void setCollection(UploadableAttachmentCollection* uploads);
    UploadableAttachmentCollection* collection() const { return uploads_; }

    std::vector<AttachmentChip*> chips() const;
    // How far the chips are scrolled to the left.
    int scrollOffset() const { return offset_; }
    void setScrollOffset(int offset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();
    void layoutChips();
    int contentWidth() const;

    QPointer<UploadableAttachmentCollection> uploads_;
    QWidget* content_ = nullptr;
    std::vector<AttachmentChip*> chips_;
    int offset_ = 0;
};

// The larger picture of an image attachment in a window-modal dialog; Escape or the window's
// close button closes it. Shows the file's name when the file can no longer be read as a
// picture.
class AttachmentPreview : public QDialog {
    Q_OBJECT
public:
    // `placeholder`: what to show until the full picture is decoded (the thumbnail).
    AttachmentPreview(std::shared_ptr<UploadableAttachment> attachment, const QImage& placeholder, QWidget* parent);

    const QImage& image() const { return image_; }
    bool isShowingName() const { return showingName_; }
    bool isDecoding() const { return decoding_; }

    static constexpr int minimumImageWidth = 480;
    static constexpr int minimumImageHeight = 360;
    static constexpr int padding = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<UploadableAttachment> attachment_;
    QImage image_;
    // The picture at the size last drawn, so a repaint does not scale it again.
    QPixmap scaled_;
    bool showingName_ = false;
    bool decoding_ = false;
};

} // namespace vx::chatui
