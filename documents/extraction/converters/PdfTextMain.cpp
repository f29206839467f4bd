// vextaro-pdf-text: prints the text of the PDF document on its standard input, page by page,
// for the document index. It runs as a child of the application under a deadline and a memory
// limit, so that no document can hold the application's threads or memory.
//
// Output, for each page in order: the length of its text in bytes (4 bytes, little-endian)
// and the text in UTF-8 (length 0 for a page without text). Exit status: 0 when every page
// was read, 2 when the input is not a PDF that can be opened, 3 when memory ran out (poppler
// itself aborts then, after "Out of memory" on standard error).
#include <poppler.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// The largest document the index takes (its handler refuses bigger files first).
constexpr std::size_t maxDocumentBytes = 50u * 1024 * 1024 + 1;

bool readAll(std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, std::size_t(got));
        if (bytes.size() > maxDocumentBytes)
            return false;
    }
}

bool writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool writePage(const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    const std::uint32_t size = std::uint32_t(length);
    const unsigned char header[4] = {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16),
                                     std::uint8_t(size >> 24)};
    return writeAll(reinterpret_cast<const char*>(header), 4) && writeAll(text ? text : "", length);
}

int run()
{
    std::string bytes;
    if (!readAll(bytes))
        return 2;
    GBytes* data = g_bytes_new_static(bytes.data(), bytes.size());
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);
    if (!document) {
        g_clear_error(&error);
        return 2;
    }
    const int count = poppler_document_get_n_pages(document);
    for (int index = 0; index < count; ++index) {
        PopplerPage* page = poppler_document_get_page(document, index);
        gchar* text = page ? poppler_page_get_text(page) : nullptr;
        if (page)
            g_object_unref(page);
        const bool written = writePage(text);
        g_free(text);
        if (!written)
            return 1;
    }
    g_object_unref(document);
    return 0;
}

} // namespace

int main()
{
    // Standard error goes to the application, which reads it for "Out of memory" and shows
    // nothing of it.
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return 3;
    }
}
