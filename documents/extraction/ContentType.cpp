#include "documents/extraction/ContentType.h"

#include "documents/extraction/RegularFile.h"

#include <QFileInfo>

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <initializer_list>
#include <vector>

namespace vx {

namespace {

struct Declaration {
    const char16_t* identifier;
    std::initializer_list<const char16_t*> parents;
    std::initializer_list<const char16_t*> extensions;
    std::initializer_list<const char*> mimeTypes;
};

// Identifiers follow the system ones where a system names the type; the few types no system
// names get ours ("com.vextaro.Vextaro.*"). Extensions are matched without regard to case.
const Declaration declarations[] = {
    {u"public.item", {}, {}, {}},
    {u"public.data", {u"public.item"}, {}, {"application/octet-stream"}},
    {u"public.content", {u"public.item"}, {}, {}},
    {u"public.composite-content", {u"public.content"}, {}, {}},
    {u"public.archive", {u"public.data"}, {}, {}},
    {u"public.zip-archive", {u"public.archive"}, {u"zip"}, {"application/zip"}},
    {u"public.text", {u"public.data", u"public.content"}, {}, {}},
    {u"public.plain-text", {u"public.text"}, {u"txt", u"text"}, {"text/plain"}},
    {u"net.daringfireball.markdown", {u"public.plain-text"}, {u"md", u"markdown"}, {"text/markdown", "text/x-markdown"}},

    // Text that is not prose: refused by the plain-text handler.
    {u"public.log", {u"public.plain-text"}, {u"log"}, {"text/x-log"}},
    {u"public.json", {u"public.text"}, {u"json"}, {"application/json"}},
    {u"public.yaml", {u"public.text"}, {u"yaml", u"yml"}, {"application/yaml", "application/x-yaml"}},
    {u"com.vextaro.Vextaro.diff", {u"public.plain-text"}, {u"diff"}, {"text/x-diff"}},
    {u"com.vextaro.Vextaro.patch", {u"public.plain-text"}, {u"patch"}, {"text/x-patch"}},
    {u"com.vextaro.Vextaro.lock", {u"public.plain-text"}, {u"lock"}, {}},
    {u"public.xml", {u"public.text"}, {u"xml"}, {"application/xml", "text/xml"}},
    {u"public.html", {u"public.text"}, {u"html", u"htm"}, {"text/html"}},
    {u"public.delimited-values-text", {u"public.text"}, {}, {}},
    {u"public.comma-separated-values-text", {u"public.delimited-values-text"}, {u"csv"}, {"text/csv"}},
    {u"public.tab-separated-values-text", {u"public.delimited-values-text"}, {u"tsv"}, {"text/tab-separated-values"}},

    {u"public.source-code",
     {u"public.plain-text"},
     {u"rs",     u"go",    u"kt",     u"kts",    u"ts",  u"tsx", u"jsx", u"cs",  u"scala", u"lua", u"dart", u"r",    u"jl",
      u"hs",     u"ml",    u"clj",    u"ex",     u"exs", u"erl", u"vb",  u"fs",  u"sql",   u"css", u"scss", u"less", u"vue",
      u"svelte", u"cmake", u"gradle", u"groovy", u"zig", u"nim", u"d",   u"pas", u"f90",   u"tcl", u"proto"},
     {}},
    {u"public.c-source", {u"public.source-code"}, {u"c"}, {"text/x-csrc"}},
    {u"public.c-header", {u"public.source-code"}, {u"h"}, {"text/x-chdr"}},
    {u"public.c-plus-plus-source", {u"public.source-code"}, {u"cpp", u"cc", u"cxx", u"c++"}, {"text/x-c++src"}},
    {u"public.c-plus-plus-header", {u"public.source-code"}, {u"hpp", u"hh", u"hxx", u"h++"}, {"text/x-c++hdr"}},
    {u"public.objective-c-source", {u"public.source-code"}, {u"m"}, {"text/x-objcsrc"}},
    {u"public.objective-c-plus-plus-source", {u"public.source-code"}, {u"mm"}, {}},
    {u"public.swift-source", {u"public.source-code"}, {u"swift"}, {}},
    {u"public.assembly-source", {u"public.source-code"}, {u"s", u"asm"}, {}},
    {u"com.sun.java-source", {u"public.source-code"}, {u"java"}, {"text/x-java"}},
    {u"public.script", {u"public.source-code"}, {}, {}},
    {u"public.shell-script",
     {u"public.script"},
     {u"sh", u"bash", u"zsh", u"ksh", u"csh", u"fish"},
     {"application/x-shellscript"}},
    {u"public.python-script", {u"public.script"}, {u"py", u"pyw"}, {"text/x-python", "text/x-python3"}},
    {u"public.ruby-script", {u"public.script"}, {u"rb"}, {"application/x-ruby"}},
    {u"public.perl-script", {u"public.script"}, {u"pl", u"pm"}, {"application/x-perl"}},
    {u"public.php-script", {u"public.script"}, {u"php"}, {"application/x-php"}},
    {u"com.netscape.javascript-source",
     {u"public.script"},
     {u"js", u"mjs", u"cjs"},
     {"application/javascript", "text/javascript"}},

    {u"com.adobe.pdf", {u"public.data", u"public.composite-content"}, {u"pdf"}, {"application/pdf"}},
    {u"org.idpf.epub-container", {u"public.zip-archive", u"public.composite-content"}, {u"epub"}, {"application/epub+zip"}},
    {u"public.rtf", {u"public.text"}, {u"rtf"}, {"application/rtf", "text/rtf"}},
    {u"com.apple.package", {u"public.item"}, {}, {}},
    {u"com.apple.rtfd", {u"com.apple.package", u"public.composite-content"}, {u"rtfd"}, {}},
    {u"com.apple.flat-rtfd", {u"public.data", u"public.composite-content"}, {}, {}},
    {u"com.apple.iwork.pages.sffpages", {u"public.composite-content"}, {u"pages"}, {}},
    {u"com.microsoft.word.doc", {u"public.data", u"public.composite-content"}, {u"doc"}, {"application/msword"}},
    {u"org.openxmlformats.wordprocessingml.document",
     {u"public.zip-archive", u"public.composite-content"},
     {u"docx"},
     {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
    {u"org.oasis-open.opendocument.text",
     {u"public.zip-archive", u"public.composite-content"},
     {u"odt"},
     {"application/vnd.oasis.opendocument.text"}},
    {u"public.spreadsheet", {u"public.content"}, {}, {}},
    {u"org.openxmlformats.spreadsheetml.sheet",
     {u"public.zip-archive", u"public.spreadsheet"},
     {u"xlsx"},
     {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
    {u"org.oasis-open.opendocument.spreadsheet",
     {u"public.zip-archive", u"public.spreadsheet"},
     {u"ods"},
     {"application/vnd.oasis.opendocument.spreadsheet"}},
    {u"public.presentation", {u"public.composite-content"}, {}, {}},
    {u"org.openxmlformats.presentationml.presentation",
     {u"public.zip-archive", u"public.presentation"},
     {u"pptx"},
     {"application/vnd.openxmlformats-officedocument.presentationml.presentation"}},
    {u"org.oasis-open.opendocument.presentation",
     {u"public.zip-archive", u"public.presentation"},
     {u"odp"},
     {"application/vnd.oasis.opendocument.presentation"}},
};

struct Table {
    QHash<QString, QStringList> parents;
    QHash<QString, QString> byExtension;
    QHash<QString, QString> byMimeType;

    Table()
    {
        for (const Declaration& declaration : declarations) {
            const QString identifier = QString::fromUtf16(declaration.identifier);
            QStringList list;
            for (const char16_t* parent : declaration.parents)
                list.append(QString::fromUtf16(parent));
            parents.insert(identifier, list);
            for (const char16_t* extension : declaration.extensions)
                byExtension.insert(QString::fromUtf16(extension), identifier);
            for (const char* mimeType : declaration.mimeTypes)
                byMimeType.insert(QString::fromLatin1(mimeType), identifier);
        }
    }
};

const Table& table()
{
    static const Table instance;
    return instance;
}

} // namespace

std::optional<ContentType> ContentType::withIdentifier(QStringView identifier)
{
    const QString key = identifier.toString();
    if (!table().parents.contains(key))
        return std::nullopt;
    return ContentType(key);
}

std::optional<ContentType> ContentType::forFilenameExtension(QStringView extension)
{
    const auto found = table().byExtension.constFind(extension.toString().toLower());
    if (found == table().byExtension.cend())
        return std::nullopt;
    return ContentType(*found);
}

ContentType ContentType::foreign(QString identifier)
{
    return ContentType(std::move(identifier));
}

bool ContentType::conforms(const ContentType& other) const
{
    if (identifier_ == other.identifier_)
        return true;
    const auto& parents = table().parents;
    // Undeclared types stand directly below public.data.
    QStringList pending = parents.value(identifier_, {QString::fromUtf16(contentTypes::data)});
    QStringList seen;
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        if (current == other.identifier_)
            return true;
        if (seen.contains(current))
            continue;
        seen.append(current);
        pending.append(parents.value(current));
    }
    return false;
}

ContentType contentTypeForFile(const QString& fileName, QByteArrayView head)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot > 0 && dot + 1 < fileName.size()) {
        if (auto declared = ContentType::forFilenameExtension(QStringView(fileName).mid(dot + 1)))
            return *declared;
    }
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFileNameAndData(fileName, head.toByteArray());
    if (!mime.isValid() || mime.isDefault())
        return ContentType::foreign(QString::fromUtf16(contentTypes::data));
    QStringList names = mime.aliases();
    names.prepend(mime.name());
    for (const QString& name : names) {
        const auto found = table().byMimeType.constFind(name);
        if (found != table().byMimeType.cend())
            return *ContentType::withIdentifier(*found);
    }
    return ContentType::foreign(mime.name());
}

std::optional<ContentType> contentTypeOfFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot + 1 < name.size()) {
        if (auto declared = ContentType::forFilenameExtension(QStringView(name).mid(dot + 1)))
            return declared;
    }
    auto file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    const auto head = file->read(contentSniffLength);
    if (!head)
        return std::nullopt;
    return contentTypeForFile(name, *head);
}

} // namespace vx
