#include "documents/extraction/FileHandlers.h"

#include "documents/extraction/RegularFile.h"
#include "documents/text/UnicodeText.h"

#include <poppler.h>

#include <mutex>

namespace vx {

namespace {

// poppler sets up its global state on the first document it opens; opening is serialised so
// that two first documents on two threads do not race there.
std::mutex& openingLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<QStringList> pageTexts(QByteArray bytes)
{
    auto* owned = new QByteArray(std::move(bytes));
    GBytes* data = g_bytes_new_with_free_func(owned->constData(), gsize(owned->size()),
                                              [](gpointer array) { delete static_cast<QByteArray*>(array); }, owned);
    GError* error = nullptr;
    PopplerDocument* document = nullptr;
    {
        std::lock_guard guard(openingLock());
        document = poppler_document_new_from_bytes(data, nullptr, &error);
    }
    g_bytes_unref(data);
    if (!document) {
        g_clear_error(&error);
        return std::nullopt;
    }
    QStringList pages;
    const int count = poppler_document_get_n_pages(document);
    for (int index = 0; index < count; ++index) {
        PopplerPage* page = poppler_document_get_page(document, index);
        if (!page)
            continue;
        gchar* text = poppler_page_get_text(page);
        g_object_unref(page);
        if (!text)
            continue;
        QString pageText = QString::fromUtf8(text);
        g_free(text);
        if (!text::isBlank(pageText))
            pages.append(std::move(pageText));
    }
    g_object_unref(document);
    return pages;
}

} // namespace

QCoro::Task<std::optional<ExtractedContent>> PdfHandler::extract(QString path) const
{
    std::optional<ExtractedContent> result;
    if (auto file = RegularFile::open(path)) {
        if (auto bytes = file->readAll(maxFileSize())) {
            auto pages = pageTexts(std::move(*bytes));
            if (pages && !pages->isEmpty())
                result = ExtractedPages{std::move(*pages)};
        }
    }
    co_return result;
}

} // namespace vx
