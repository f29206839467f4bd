#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace vx {

// A file's content type, named by a uniform type identifier ("com.adobe.pdf",
// "public.plain-text") and placed in a conformance tree: markdown conforms to plain text,
// which conforms to text, which conforms to data. The table behind it is ours (see
// documents/README.md); types it does not declare are "foreign": named by their MIME type and
// conforming only to public.data.
class ContentType {
public:
    // A declared type by its identifier; nothing for an identifier the table does not declare.
    static std::optional<ContentType> withIdentifier(QStringView identifier);
    // The declared type of a file-name extension (without the dot, any letter case).
    static std::optional<ContentType> forFilenameExtension(QStringView extension);
    // A type the table does not declare (from the MIME database).
    static ContentType foreign(QString identifier);

    const QString& identifier() const { return identifier_; }
    // Equal to `other` or a descendant of it.
    bool conforms(const ContentType& other) const;

    friend bool operator==(const ContentType& a, const ContentType& b) { return a.identifier_ == b.identifier_; }

private:
    explicit ContentType(QString identifier) : identifier_(std::move(identifier)) {}
    QString identifier_;
};

// The content type of a file: the extension of its name when the table knows it; otherwise
// the MIME database's opinion from the name and the first bytes (`head`). A file with no
// known extension and no recognisable type is public.data.
ContentType contentTypeForFile(const QString& fileName, QByteArrayView head);

// How many leading bytes contentTypeForFile looks at.
constexpr qsizetype contentSniffLength = 16384;

// The content type of the file at `path` (its name, and its first bytes when the extension
// is not a known one); nothing when the file would have to be read and cannot be: missing,
// unreadable, or not a regular file.
std::optional<ContentType> contentTypeOfFile(const QString& path);

namespace contentTypes {
// Identifiers the handlers name.
inline constexpr char16_t data[] = u"public.data";
inline constexpr char16_t text[] = u"public.text";
inline constexpr char16_t plainText[] = u"public.plain-text";
inline constexpr char16_t log[] = u"public.log";
inline constexpr char16_t json[] = u"public.json";
inline constexpr char16_t yaml[] = u"public.yaml";
inline constexpr char16_t sourceCode[] = u"public.source-code";
inline constexpr char16_t pdf[] = u"com.adobe.pdf";
inline constexpr char16_t epub[] = u"org.idpf.epub-container";
inline constexpr char16_t flatRTFD[] = u"com.apple.flat-rtfd";
inline constexpr char16_t presentation[] = u"public.presentation";
inline constexpr char16_t rtf[] = u"public.rtf";
inline constexpr char16_t rtfd[] = u"com.apple.rtfd";
inline constexpr char16_t spreadsheet[] = u"public.spreadsheet";
inline constexpr char16_t pages[] = u"com.apple.iwork.pages.sffpages";
inline constexpr char16_t wordDoc[] = u"com.microsoft.word.doc";
inline constexpr char16_t wordDocx[] = u"org.openxmlformats.wordprocessingml.document";
inline constexpr char16_t openDocumentText[] = u"org.oasis-open.opendocument.text";
inline constexpr char16_t openDocumentSpreadsheet[] = u"org.oasis-open.opendocument.spreadsheet";
inline constexpr char16_t openDocumentPresentation[] = u"org.oasis-open.opendocument.presentation";
inline constexpr char16_t excelXlsx[] = u"org.openxmlformats.spreadsheetml.sheet";
inline constexpr char16_t powerPointPptx[] = u"org.openxmlformats.presentationml.presentation";
} // namespace contentTypes

} // namespace vx
