#pragma once

// The views of file, data and source parts: a file as an 88-point tile (a thumbnail for an
// image, a symbol and a label for any other file, which a tap downloads), the selection preview
// of a user message as a quote, and sources as pills.

#include "chat-ui/message/PartView.h"
#include "core/runtime/Timer.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace vx::chatui {

class QuoteView;

// By media type, case-sensitive, first match: "photo", "doc.text", "curlybraces",
// "doc.richtext", "video", "music.note", else "doc".
QString fileSymbolName(const QString& mediaType);
// The file name when the part has one, else the type label upper-cased (PNG, TXT, JSON, PDF,
// FILE).
QString fileLabel(const QString& mediaType, const std::optional<QString>& filename);
bool isImageMediaType(const QString& mediaType);
// The name the save dialog proposes: the file name's last path component, or "download".
QString proposedDownloadName(const std::optional<QString>& filename);

// A busy spinner that turns only while it is shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    ~ActivitySpinner() override;
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ScopedTimer timer_;
    int step_ = 0;
};

// The file's symbol over its label (at most two centred lines) on a faint fill; fonts follow
// the zoom level.
class FileIconTile : public QWidget {
    Q_OBJECT
public:
    FileIconTile(QString symbol, QString label, qreal cornerRadius, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    const QString& label() const { return label_; }
    // The label's lines as drawn.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString symbol_;
    QString label_;
    qreal cornerRadius_;
};

class FilePartView : public PartView {
    Q_OBJECT
public:
    static constexpr int tileSide = 88;
    enum class Content { thumbnail, loading, icon };

    explicit FilePartView(QWidget* parent = nullptr);
    void setPart(const MessagePart& part) override;

    Content content() const { return content_; }
    bool hasDownloadBadge() const;
    FileIconTile* iconTile() const { return iconTile_; }
    const QImage& thumbnail() const { return thumbnail_; }
    // What a click on the tile does: the preview for an image, the save dialog for any other file.
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showContent(Content content);

    QString mediaType_;
    std::optional<QString> filename_;
    QString url_;
    Content content_ = Content::icon;
    QImage thumbnail_;
    FileIconTile* iconTile_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    QWidget* overlay_ = nullptr;
    int loadGeneration_ = 0;
};

// The image of an image part, fitted, in a window-modal dialog at least 480 x 360; the icon tile
// when the image cannot be had. Escape or the window's close button closes it.
class ImagePreviewDialog : public QDialog {
    Q_OBJECT
public:
    ImagePreviewDialog(std::optional<QUrl> url, QString symbol, QString label, QWidget* parent);
    FilePartView::Content content() const { return content_; }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void growToImage();

    FilePartView::Content content_ = FilePartView::Content::icon;
    QImage image_;
    FileIconTile* iconTile_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
};

// Only the selection preview of a user message shows, as a quote; every other data part draws
// nothing and takes no room.
class DataPartView : public PartView {
    Q_OBJECT
public:
    explicit DataPartView(QWidget* parent = nullptr);
    void setPart(const MessagePart& part) override;
    QuoteView* quote() const { return quote_; }

private:
    QuoteView* quote_ = nullptr;
};

// A source link ("Source link", its title or else its URL) or a source document ("Source
// document", its title) as a pill; it opens nothing.
class SourcePartView : public PartView {
    Q_OBJECT
public:
    explicit SourcePartView(QWidget* parent = nullptr);
    void setPart(const MessagePart& part) override;
    QWidget* pill() const { return pill_; }

private:
    QWidget* pill_ = nullptr;
    QString shown_;
};

// Makes the view of file, data, source-url and source-document parts; nullptr for other kinds.
PartViewMaker filePartViewMaker();

} // namespace vx::chatui
