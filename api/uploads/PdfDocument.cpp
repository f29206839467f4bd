#include "api/uploads/PdfDocument.h"

#include <QFile>
#include <QFileInfo>

#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

namespace vx {

struct PdfDocument::Handle {
    PopplerDocument* document = nullptr;

    explicit Handle(PopplerDocument* opened) : document(opened) {}
    ~Handle() { g_object_unref(document); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

PdfDocument::PdfDocument(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::optional<PdfDocument> PdfDocument::open(const QString& path)
{
    const QByteArray localPath = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(localPath.constData(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!document) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return PdfDocument(std::make_unique<Handle>(document));
}

int PdfDocument::pageCount() const
{
    return poppler_document_get_n_pages(handle_->document);
}

namespace {

cairo_status_t appendToBuffer(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<QByteArray> renderPdf(const PdfDocument& document)
{
    QByteArray output;
    // The size is set again for every page before anything is drawn on it.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&appendToBuffer, &output, 612, 792);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* context = cairo_create(surface);
    int drawn = 0;
    const int count = document.pageCount();
    for (int index = 0; index < count; ++index) {
        PopplerPage* page = poppler_document_get_page(document.handle().document, index);
        if (!page)
            continue;
        double width = 0;
        double height = 0;
        poppler_page_get_size(page, &width, &height);
        cairo_pdf_surface_set_size(surface, width, height);
        cairo_save(context);
        poppler_page_render_for_printing(page, context);
        cairo_restore(context);
        cairo_show_page(context);
        g_object_unref(page);
        ++drawn;
    }
    cairo_destroy(context);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS || drawn == 0)
        return std::nullopt;
    return output;
}

} // namespace vx
