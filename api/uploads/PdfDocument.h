#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vx {

// A PDF file opened for reading its pages (poppler). Used on one thread at a time.
class PdfDocument {
public:
    // Nothing when the file cannot be read or is not a PDF this reader can open (a password
    // protected one, for instance).
    static std::optional<PdfDocument> open(const QString& path);

    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    int pageCount() const;

    struct Handle;
    const Handle& handle() const { return *handle_; }

private:
    explicit PdfDocument(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// The document redrawn into a new PDF, one page per page of the source at the size the page
// shows (its crop box, which is the media box unless the file narrows it), kept as vector
// drawing. Nothing when the new PDF cannot be made or no page could be drawn.
std::optional<QByteArray> renderPdf(const PdfDocument& document);

} // namespace vx
