#include "tests/documents/support/DocumentFixtures.h"

#include "documents/extraction/FileHandlers.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace vx;
using namespace vx::test;

namespace {

std::optional<QString> extractedText(const QString& path)
{
    const auto content = resultOf(StructuredDocumentHandler().extract(path));
    if (!content)
        return std::nullopt;
    const auto* text = std::get_if<ExtractedText>(&*content);
    EXPECT_TRUE(text);
    return text ? std::optional(text->text) : std::nullopt;
}

const QByteArray wordNamespace = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

QByteArray wordDocument(const QByteArray& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )" + wordNamespace + "><w:body>" + body
           + "</w:body></w:document>";
}

const QByteArray drawingNamespaces =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";

QByteArray slide(const QByteArray& paragraphs)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><p:sld )" + drawingNamespaces + "><p:cSld><p:spTree><p:sp><p:txBody>"
           + paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

const QByteArray officeNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")";

QByteArray openDocumentContent(const QByteArray& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )" + officeNamespaces
           + R"( office:version="1.2"><office:body>)" + body + "</office:body></office:document-content>";
}

const QByteArray billionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
 <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
 <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
 <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
 <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
 <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>)";

} // namespace

TEST(StructuredDocuments, WordprocessingML)
{
    QTemporaryDir folder;
    const QByteArray body = R"(
        <w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>
          <w:r><w:t>First</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve"> paragraph </w:t></w:r></w:p>
        <w:p><w:r><w:t>Second</w:t><w:br/><w:t>line</w:t></w:r><w:del><w:r><w:delText>deleted</w:delText></w:r></w:del>
          <w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>&amp; more</w:t></w:r></w:p>
        <w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
    const QString path = writeZip(folder, u"letter.docx"_qs, docxEntries(wordDocument(body)));
    EXPECT_EQ(extractedText(path), u"First\t paragraph \nSecond\nline& more\ncell\n"_qs);
}

TEST(StructuredDocuments, PresentationAndSpreadsheetML)
{
    QTemporaryDir folder;
    const QString slides =
        writeZip(folder, u"talk.pptx"_qs,
                 {
                     {u"ppt/slides/slide10.xml"_qs, slide("<a:p><a:r><a:t>Tenth</a:t></a:r></a:p>")},
                     {u"ppt/slides/slide2.xml"_qs,
                      slide("<a:p><a:r><a:t>Second</a:t></a:r><a:br/><a:r><a:t>slide</a:t></a:r></a:p>")},
                     {u"ppt/slides/slide1.xml"_qs,
                      slide("<a:p><a:r><a:t>Title</a:t></a:r></a:p><a:p><a:r><a:t>Sub</a:t></a:r></a:p>")},
                     {u"ppt/slides/_rels/slide1.xml.rels"_qs, "<Relationships/>"},
                 });
    EXPECT_EQ(extractedText(slides), u"Title\nSub\n\nSecond\nslide\n\nTenth\n"_qs) << "slides in number order";

    const QByteArray sheetNamespace = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const QString sheet = writeZip(
        folder, u"budget.xlsx"_qs,
        {
            {u"xl/sharedStrings.xml"_qs,
             R"(<sst )" + sheetNamespace
                 + R"(><si><t>Item</t></si><si><r><t>Co</t></r><r><t>st</t></r><rPh><t>phonetic</t></rPh></si></sst>)"},
            {u"xl/worksheets/sheet1.xml"_qs, R"(<worksheet )" + sheetNamespace + R"(><sheetData>
            <row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>
            <row r="2"><c r="A2" t="inlineStr"><is><t>Paper</t></is></c><c r="B2"><v>12.5</v></c></row>
            <row r="3"><c r="A3" t="s"><v>99</v></c></row></sheetData></worksheet>)"},
            {u"xl/worksheets/sheet2.xml"_qs,
             R"(<worksheet )" + sheetNamespace
                 + R"(><sheetData><row><c t="str"><v>Total</v></c></row></sheetData></worksheet>)"},
        });
    EXPECT_EQ(extractedText(sheet), u"Item\tCost\nPaper\t12.5\n\n\nTotal\n"_qs);
}

TEST(StructuredDocuments, OpenDocumentFormats)
{
    QTemporaryDir folder;
    const QString text = writeZip(folder, u"essay.odt"_qs,
                                  openDocumentEntries("application/vnd.oasis.opendocument.text", openDocumentContent(R"(
        <office:text><text:h text:outline-level="1">Heading</text:h>
        <text:p>One<text:s text:c="3"/>two<text:tab/>three<text:line-break/>four <text:span>span</text:span></text:p>
        <text:p>Note<office:annotation><text:p>hidden comment</text:p></office:annotation> after</text:p></office:text>)")));
    EXPECT_EQ(extractedText(text), u"Heading\nOne   two\tthree\nfour span\nNote after\n"_qs);

    const QString sheet =
        writeZip(folder, u"table.ods"_qs,
                 openDocumentEntries("application/vnd.oasis.opendocument.spreadsheet", openDocumentContent(R"(
        <office:spreadsheet><table:table table:name="Sheet1">
        <table:table-row><table:table-cell><text:p>Name</text:p></table:table-cell><table:table-cell><text:p>Age</text:p></table:table-cell></table:table-row>
        <table:table-row><table:table-cell><text:p>Ada</text:p></table:table-cell><table:table-cell><text:p>36</text:p></table:table-cell></table:table-row>
        </table:table></office:spreadsheet>)")));
    EXPECT_EQ(extractedText(sheet), u"Name \tAge \t\nAda \t36 \t\n"_qs);

    const QString slides =
        writeZip(folder, u"deck.odp"_qs,
                 openDocumentEntries("application/vnd.oasis.opendocument.presentation", openDocumentContent(R"(
        <office:presentation><draw:page draw:name="1"><draw:frame><draw:text-box><text:p>Welcome</text:p></draw:text-box></draw:frame></draw:page>
        <draw:page draw:name="2"><draw:frame><draw:text-box><text:p>Agenda</text:p></draw:text-box></draw:frame></draw:page></office:presentation>)")));
    EXPECT_EQ(extractedText(slides), u"Welcome\n\nAgenda\n\n"_qs);
}

TEST(StructuredDocuments, EpubInSpineOrder)
{
    QTemporaryDir folder;
    const QByteArray xhtml2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Chapter Two</title><style>p { color: red }</style></head>
<body><h1>Two</h1><p>Second   chapter,
  with&nbsp;a break.</p><script>var x = 1;</script><p>Last<br/>line</p></body></html>)";
    const QByteArray xhtml1 = R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>One</title></head><body><section><h1>One</h1><p>First chapter.</p></section></body></html>)";
    const QString book = writeZip(
        folder, u"novel.epub"_qs,
        {
            {u"mimetype"_qs, "application/epub+zip"},
            {u"META-INF/container.xml"_qs,
             R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)"},
            {u"OEBPS/content.opf"_qs,
             R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><manifest>
            <item id="c2" href="text/chapter%202.xhtml" media-type="application/xhtml+xml"/>
            <item id="c1" href="text/one.xhtml" media-type="application/xhtml+xml"/>
            <item id="css" href="style.css" media-type="text/css"/></manifest>
            <spine><itemref idref="c1"/><itemref idref="css"/><itemref idref="c2"/></spine></package>)"},
            {u"OEBPS/text/chapter 2.xhtml"_qs, xhtml2},
            {u"OEBPS/text/one.xhtml"_qs, xhtml1},
            {u"OEBPS/style.css"_qs, "p { margin: 0 }"},
        });
    EXPECT_EQ(extractedText(book),
              QStringLiteral("One\nFirst chapter.\n\nTwo\nSecond chapter, with\u00A0a break.\nLast\nline"));
}

TEST(StructuredDocuments, RichTextFormat)
{
    QTemporaryDir folder;
    const QByteArray rtf = R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Helvetica;}}{\colortbl;\red255\green0\blue0;}
{\*\generator Writer;}{\info{\title Secret title}}
\f0\pard Caf\'e9 costs \u8364? 3\par
Second\tab line with \{braces\} and \\backslash\line next {\*\unknowndestination skipped}{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link text}}\par
{\pict\pngblip 89504e47}\uc2\u26085\'93\'fa end})";
    const QString path = writeFile(folder, u"note.rtf"_qs, rtf);
    EXPECT_EQ(
        extractedText(path),
        QStringLiteral("Caf\u00E9 costs \u20AC 3\nSecond\tline with {braces} and \\backslash\nnext link text\n\u65E5 end"));

    const QString notRtf = writeFile(folder, u"fake.rtf"_qs, "plain text pretending");
    EXPECT_FALSE(extractedText(notRtf));
}

TEST(StructuredDocuments, AppleOnlyAndBrokenDocumentsGiveNothing)
{
    QTemporaryDir folder;
    const QString pages = writeZip(folder, u"letter.pages"_qs, {{u"Index/Document.iwa"_qs, "binary"}});
    EXPECT_FALSE(extractedText(pages));
    const QString notZip = writeFile(folder, u"broken.docx"_qs, "this is not a zip archive");
    EXPECT_FALSE(extractedText(notZip));
    const QString noBody = writeZip(folder, u"empty.docx"_qs, {{u"_rels/.rels"_qs, "<Relationships/>"}});
    EXPECT_FALSE(extractedText(noBody));
    const QString badXml = writeZip(folder, u"bad.docx"_qs, docxEntries("<w:document><w:body><w:p>"));
    EXPECT_FALSE(extractedText(badXml));
    const QString emptyText = writeZip(folder, u"blank.docx"_qs, docxEntries(wordDocument("<w:p/>")));
    EXPECT_EQ(extractedText(emptyText), u"\n"_qs) << "a readable document without text is an (empty) text";
}

TEST(StructuredDocuments, BombsAreRefused)
{
    QTemporaryDir folder;
    // 80 MB of text in one entry, a few hundred kilobytes packed.
    const QByteArray huge = wordDocument("<w:p><w:r><w:t>" + QByteArray(80 * 1024 * 1024, 'a') + "</w:t></w:r></w:p>");
    const QString bomb = writeZip(folder, u"bomb.docx"_qs, docxEntries(huge));
    EXPECT_FALSE(extractedText(bomb));

    ZipEntries many = docxEntries(wordDocument("<w:p><w:r><w:t>ok</w:t></w:r></w:p>"));
    for (int i = 0; i < 10'001; ++i)
        many.emplace_back(u"word/media/part%1.xml"_qs.arg(i), QByteArray());
    EXPECT_FALSE(extractedText(writeZip(folder, u"crowded.docx"_qs, many)));

    const QString laughs = writeZip(folder, u"laughs.docx"_qs, docxEntries(billionLaughs));
    EXPECT_FALSE(extractedText(laughs)) << "entity declarations are refused";
    const QByteArray decoy =
        R"(<?xml version="1.0"?><!-- <!DOCTYPE plain> --><!DOCTYPE w:document [<!ENTITY a "expanded">]><w:document )"
        + wordNamespace + "><w:body><w:p><w:r><w:t>&a;</w:t></w:r></w:p></w:body></w:document>";
    EXPECT_FALSE(extractedText(writeZip(folder, u"decoy.docx"_qs, docxEntries(decoy))));
    // In UTF-16 the declarations could not be looked for before parsing.
    const QString wide =
        QString::fromUtf8(wordDocument("<w:p><w:r><w:t>wide</w:t></w:r></w:p>")).replace(u"UTF-8"_qs, u"UTF-16"_qs);
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    EXPECT_FALSE(extractedText(writeZip(folder, u"wide.docx"_qs, docxEntries(utf16))));
    const QByteArray internalSubsetXhtml =
        R"(<?xml version="1.0"?><!DOCTYPE html [<!ENTITY x "expanded">]><html><body><p>&x;</p></body></html>)";
    const QString book = writeZip(
        folder, u"laughs.epub"_qs,
        {
            {u"META-INF/container.xml"_qs, R"(<container><rootfiles><rootfile full-path="c.opf"/></rootfiles></container>)"},
            {u"c.opf"_qs,
             R"(<package><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>)"},
            {u"a.xhtml"_qs, internalSubsetXhtml},
        });
    EXPECT_FALSE(extractedText(book));
}

// What a reader of each document sees, and only that: no tracked deletions, footnotes,
// speaker notes or alternate renderings of the same box; values as the cells show them; RTF
// text in the code page of its font.
TEST(StructuredDocuments, TheTextIsWhatTheReaderSees)
{
    QTemporaryDir folder;
    const QByteArray markup =
        R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" xmlns:v="urn:schemas-microsoft-com:vml")";
    const QByteArray sheetNamespace = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const QByteArray presentationNamespace =
        R"(xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0")";
    const auto word = [&](const QByteArray& body) {
        return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )" + wordNamespace + " " + markup
               + "><w:body>" + body + "</w:body></w:document>";
    };
    const auto workbook = [&](const QByteArray& styles, const QByteArray& cells, const QByteArray& book = {}) {
        ZipEntries entries = {
            {u"xl/styles.xml"_qs, "<styleSheet " + sheetNamespace + ">" + styles + "</styleSheet>"},
            {u"xl/sharedStrings.xml"_qs,
             "<sst " + sheetNamespace + R"(><si><t>Line_x000D__x000A_break and _x005F_x0041_ kept</t></si></sst>)"},
            {u"xl/worksheets/sheet1.xml"_qs,
             "<worksheet " + sheetNamespace + "><sheetData><row>" + cells + "</row></sheetData></worksheet>"},
        };
        if (!book.isEmpty())
            entries.emplace_back(u"xl/workbook.xml"_qs, "<workbook " + sheetNamespace + ">" + book + "</workbook>");
        return entries;
    };
    const QByteArray dateStyles =
        R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="dd/mm/yyyy\ hh:mm"/><numFmt numFmtId="165" formatCode="&quot;days:&quot;\ 0"/></numFmts>
        <cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="10"/></cellXfs>)";

    struct Row {
        const char* name;
        QString file;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"odt: tracked deletions, footnotes and comments are left out",
         writeZip(folder, u"changes.odt"_qs,
                  openDocumentEntries("application/vnd.oasis.opendocument.text", openDocumentContent(R"(
            <office:text><text:tracked-changes><text:changed-region text:id="c1"><text:deletion><office:change-info><dc:creator xmlns:dc="http://purl.org/dc/elements/1.1/">Ann</dc:creator></office:change-info>
            <text:p>removed sentence</text:p></text:deletion></text:changed-region></text:tracked-changes>
            <text:p>Kept<text:change text:change-id="c1"/> text with a note<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>the footnote body</text:p></text:note-body></text:note> in it.</text:p></office:text>)"))),
         u"Kept text with a note in it.\n"_qs},
        {"odp: speaker notes are left out",
         writeZip(
             folder, u"notes.odp"_qs,
             openDocumentEntries(
                 "application/vnd.oasis.opendocument.presentation",
                 openDocumentContent(
                     "<office:presentation><draw:page draw:name=\"1\"><draw:frame><draw:text-box><text:p>Slide "
                     "text</text:p></draw:text-box></draw:frame>"
                     "<presentation:notes "
                     + presentationNamespace
                     + "><draw:page-thumbnail draw:page-number=\"1\"/><draw:frame><draw:text-box><text:p>Say hello "
                       "<text:page-number>1</text:page-number></text:p></draw:text-box></draw:frame></presentation:notes>"
                       "</draw:page></office:presentation>"))),
         u"Slide text\n\n"_qs},
        {"docx: a text box comes out once, a non-breaking hyphen stays",
         writeZip(
             folder, u"box.docx"_qs,
             docxEntries(word(
                 R"(<w:p><w:r><w:t>Before</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wps:txbx><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing></mc:Choice>
            <mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>
            <w:p><w:r><w:t>e</w:t><w:noBreakHyphen/><w:t>mail</w:t></w:r></w:p>)"))),
         u"Before\nBoxed\n\ne-mail\n"_qs},
        {"pptx: a shape's alternate rendering comes out once",
         writeZip(
             folder, u"alt.pptx"_qs,
             {{u"ppt/slides/slide1.xml"_qs,
               slide(
                   R"(<a:p><a:r><a:t>Shown</a:t></a:r></a:p><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice Requires="x"><a:p><a:r><a:t>Once</a:t></a:r></a:p></mc:Choice><mc:Fallback><a:p><a:r><a:t>Once</a:t></a:r></a:p></mc:Fallback></mc:AlternateContent>)")}}),
         u"Shown\nOnce\n"_qs},
        {"xlsx: dates, times, booleans and escapes as the cells show them",
         writeZip(
             folder, u"cells.xlsx"_qs,
             workbook(
                 dateStyles,
                 R"(<c s="1"><v>45658</v></c><c s="2"><v>45658.5</v></c><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c s="3"><v>12</v></c><c s="4"><v>0.25</v></c><c t="s"><v>0</v></c><c t="inlineStr"><is><t>tab_x0009_here</t></is></c>)")),
         u"2025-01-01\t2025-01-01 12:00\tTRUE\tFALSE\t12\t0.25\tLine\r\nbreak and _x0041_ kept\ttab\there\n"_qs},
        {"xlsx: the 1904 date system",
         writeZip(folder, u"mac.xlsx"_qs,
                  workbook(dateStyles, R"(<c s="1"><v>0</v></c><c s="1"><v>366</v></c>)", R"(<workbookPr date1904="1"/>)")),
         u"1904-01-01\t1905-01-01\n"_qs},
        {"rtf: each font's character set",
         writeFile(
             folder, u"charsets.rtf"_qs,
             R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Calibri;}{\f1\fnil\fcharset204 Calibri;}{\f2\fnil\fcharset161 Arial;}{\f3\fnil\fcharset238 Arial;}}
\pard\f1\'cf\'f0\'e8\'e2\'e5\'f2 \f2\'e3\'e5\'e9\'e1 \f3\'9ee\'9d {\f1\'ec\'e8\'f0} \'f8 \f0 caf\'e9\par})"),
         QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442 \u03B3\u03B5\u03B9\u03B1 \u017Ee\u0165 \u043C\u0438\u0440 "
                        "\u0159 caf\u00E9\n")},
        {"rtf: footnotes out, an object's visible result in, long parameters swallowed",
         writeFile(folder, u"objects.rtf"_qs,
                   R"({\rtf1\ansi Text{\super\chftn}{\footnote\pard\plain{\super\chftn} The footnote.} goes on.\par
{\object\objemb{\*\objclass Excel.Sheet.8}\objw2000\objh300{\*\objdata 01050000020000000b000000}{\result{\rtlch Table result}}}\par
Big \fs123456789012345678901234567890 value\par})"),
         u"Text goes on.\nTable result\nBig value\n"_qs},
    };
    for (const Row& row : rows)
        EXPECT_EQ(extractedText(row.file), row.expected) << row.name;
}

// Standard error while `body` runs.
template <typename F>
QByteArray standardErrorOf(F body)
{
    QTemporaryFile capture;
    capture.open();
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

// Neither the .doc converter nor the XML parser writes a document's content on our standard
// error; an empty or fake .doc never reaches the converter.
TEST(StructuredDocuments, NothingOfADocumentReachesStandardError)
{
    QTemporaryDir folder;
    const QString empty = writeFile(folder, u"empty.doc"_qs, QByteArray());
    const QString fake = writeFile(folder, u"fake.doc"_qs, "Secret words in a plain file named .doc\n");
    const QString huge = writeZip(
        folder, u"huge.docx"_qs,
        docxEntries(wordDocument("<w:p><w:r><w:t>" + QByteArray(12 * 1024 * 1024, 'q') + " secret</w:t></w:r></w:p>")));
    std::optional<QString> emptyText, fakeText;
    const QByteArray written = standardErrorOf([&] {
        emptyText = extractedText(empty);
        fakeText = extractedText(fake);
        extractedText(huge);
    });
    EXPECT_FALSE(emptyText);
    EXPECT_FALSE(fakeText);
    EXPECT_FALSE(written.contains("qqqq")) << written.left(300).toStdString();
    EXPECT_FALSE(written.contains("Secret")) << written.left(300).toStdString();
}
