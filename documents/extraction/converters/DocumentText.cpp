#include "documents/extraction/converters/DocumentText.h"

#include "documents/extraction/converters/ZipArchive.h"

#include <QDate>
#include <QTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vx {

namespace {

QString fromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// Whether the document declares entities (only a DTD's internal subset can). Documents of
// these formats never do; refusing them keeps entity expansion (a "billion laughs") out.
bool declaresEntities(const QByteArray& xml)
{
    return xml.contains("<!ENTITY");
}

// Whether the document starts the way an XML document in UTF-8 or another ASCII-compatible
// encoding does, so that the byte scan above sees its declarations (these formats use UTF-8).
bool isAsciiCompatible(const QByteArray& xml)
{
    QByteArrayView rest(xml);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    for (const char c : rest) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return false;
}

// libxml2 writes its errors, with the document's text around them, to standard error unless
// told otherwise; nothing of a document may reach our output.
void ignoreGenericError(void*, const char*, ...) {}
void ignoreStructuredError(void*, xmlErrorPtr) {}

} // namespace

bool walkXml(const QByteArray& xml, const XmlEvents& events)
{
    if (!isAsciiCompatible(xml) || declaresEntities(xml))
        return false;
    // Per thread in libxml2, so set on every walk (walks run on several threads).
    xmlSetGenericErrorFunc(nullptr, &ignoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, &ignoreStructuredError);
    // No XML_PARSE_NOENT (entities stay unexpanded), no DTD loading or attribute defaults,
    // no network.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.constData(), int(xml.size()), nullptr, nullptr, options);
    if (!reader)
        return false;
    xmlTextReaderSetStructuredErrorHandler(reader, &ignoreStructuredError, nullptr);
    bool ok = true;
    int status;
    XmlEvents::Attributes attributes;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT: {
            const QString name = fromXml(xmlTextReaderConstLocalName(reader));
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            attributes.clear();
            if (events.start && xmlTextReaderHasAttributes(reader) == 1) {
                while (xmlTextReaderMoveToNextAttribute(reader) == 1)
                    attributes.emplace_back(fromXml(xmlTextReaderConstLocalName(reader)),
                                            fromXml(xmlTextReaderConstValue(reader)));
                xmlTextReaderMoveToElement(reader);
            }
            if (events.start)
                events.start(name, attributes);
            if (empty && events.end)
                events.end(name);
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            if (events.end)
                events.end(fromXml(xmlTextReaderConstLocalName(reader)));
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            if (events.text)
                events.text(fromXml(xmlTextReaderConstValue(reader)));
            break;
        case XML_READER_TYPE_ENTITY_REFERENCE:
            if (events.entity)
                events.entity(fromXml(xmlTextReaderConstName(reader)));
            break;
        default:
            break;
        }
        if (!ok)
            break;
    }
    if (status < 0)
        ok = false;
    xmlFreeTextReader(reader);
    return ok;
}

namespace documentText {

namespace {

QString attribute(const XmlEvents::Attributes& attributes, QStringView name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return {};
}

// Entries named prefix + number + suffix, in the order of their numbers.
QStringList numberedEntries(const ZipArchive& archive, const QString& prefix, const QString& suffix)
{
    std::map<qint64, QString> found;
    for (const QString& name : archive.names()) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        bool ok = false;
        const qint64 number =
            QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size()).toLongLong(&ok);
        if (ok)
            found.emplace(number, name);
    }
    QStringList names;
    for (const auto& entry : found)
        names.append(entry.second);
    return names;
}

// Relationship targets by type suffix, from a part's .rels (resolved against `base`).
QString relationshipTarget(ZipArchive& archive, const QString& relsName, QStringView typeSuffix, const QString& base)
{
    const auto rels = archive.read(relsName);
    if (!rels)
        return {};
    QString target;
    XmlEvents events;
    events.start = [&](QStringView name, const XmlEvents::Attributes& attributes) {
        if (name == u"Relationship" && target.isEmpty() && attribute(attributes, u"Type").endsWith(typeSuffix))
            target = attribute(attributes, u"Target");
    };
    if (!walkXml(*rels, events) || target.isEmpty())
        return {};
    if (target.startsWith(u'/'))
        return target.mid(1);
    return base + target;
}

// Office Open XML body text: runs' text in paragraphs, with tabs and breaks inside runs. Of an
// alternate content block only the preferred choice is read (the fallback repeats it, a text
// box's text for instance); a text box starts on a line of its own.
struct RunText {
    QString out;
    int inText = 0;
    int inRun = 0;
    int inFallback = 0;
    QStringView textElement;
    QStringView runElement;
    QStringView paragraphElement;

    RunText(QStringView text, QStringView run, QStringView paragraph)
        : textElement(text)
        , runElement(run)
        , paragraphElement(paragraph)
    {
    }

    XmlEvents events()
    {
        XmlEvents events;
        events.start = [this](QStringView name, const XmlEvents::Attributes&) {
            if (name == u"Fallback")
                ++inFallback;
            else if (inFallback)
                return;
            else if (name == textElement)
                ++inText;
            else if (name == runElement)
                ++inRun;
            else if (inRun && name == u"tab")
                out += u'\t';
            else if (inRun && name == u"noBreakHyphen")
                out += u'-';
            else if (name == u"br" || name == u"cr") // in a run (Word) or a paragraph (slides)
                out += u'\n';
            else if (name == u"txbxContent" && !out.isEmpty() && !out.endsWith(u'\n'))
                out += u'\n';
        };
        events.end = [this](QStringView name) {
            if (name == u"Fallback")
                inFallback = std::max(0, inFallback - 1);
            else if (inFallback)
                return;
            else if (name == textElement)
                inText = std::max(0, inText - 1);
            else if (name == runElement)
                inRun = std::max(0, inRun - 1);
            else if (name == paragraphElement)
                out += u'\n';
        };
        events.text = [this](QStringView text) {
            if (inText && !inFallback)
                out += text;
        };
        return events;
    }
};

} // namespace

std::optional<QString> wordprocessingML(ZipArchive& archive)
{
    QString main = relationshipTarget(archive, QStringLiteral("_rels/.rels"), u"/officeDocument", QString());
    if (main.isEmpty() || !archive.contains(main))
        main = QStringLiteral("word/document.xml");
    const auto xml = archive.read(main);
    if (!xml)
        return std::nullopt;
    RunText reader(u"t", u"r", u"p");
    if (!walkXml(*xml, reader.events()))
        return std::nullopt;
    return reader.out;
}

std::optional<QString> presentationML(ZipArchive& archive)
{
    QString out;
    for (const QString& slide : numberedEntries(archive, QStringLiteral("ppt/slides/slide"), QStringLiteral(".xml"))) {
        const auto xml = archive.read(slide);
        if (!xml)
            return std::nullopt;
        RunText reader(u"t", u"r", u"p");
        if (!walkXml(*xml, reader.events()))
            return std::nullopt;
        if (!out.isEmpty())
            out += u'\n';
        out += reader.out;
    }
    if (archive.refused())
        return std::nullopt;
    return out;
}

namespace {

// Excel writes characters that XML cannot carry as "_xHHHH_" (the UTF-16 unit HHHH); "_x005F_"
// is the underscore itself, so "_x005F_x0041_" reads "_x0041_".
QString unescapedSpreadsheetText(const QString& text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort unit = QStringView(text).sliced(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(unit);
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// How a cell's number is shown: as itself, or as a date and time by its number format.
struct DateForm {
    bool date = false;
    bool time = false;
    bool seconds = false;
};

DateForm dateFormOfCode(const QString& code)
{
    // Quoted text, escaped characters, colours and conditions say nothing about dates; elapsed
    // time ([h], [mm]) does.
    QString letters;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is literal, or a width or fill
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i);
            if (close < 0)
                break;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's'))
                letters += inner[0];
            i = close;
        } else if (c == u';') {
            break; // the first section decides
        } else {
            letters += c.toLower();
        }
    }
    DateForm form;
    form.date = letters.contains(u'y') || letters.contains(u'd');
    form.time = letters.contains(u'h') || letters.contains(u's');
    form.seconds = letters.contains(u's');
    if (!form.date && !form.time && letters.contains(u'm') && !letters.contains(u'0') && !letters.contains(u'#'))
        form.date = true; // "mmm" alone: a month
    return form;
}

// The built-in number formats that show dates and times.
DateForm builtInDateForm(int id)
{
    switch (id) {
    case 14:
    case 15:
    case 16:
    case 17:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 35:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
        return {true, false, false};
    case 18:
    case 20:
    case 32:
    case 33:
    case 55:
    case 56:
        return {false, true, false};
    case 19:
    case 21:
    case 45:
    case 46:
    case 47:
        return {false, true, true};
    case 22:
        return {true, true, false};
    default:
        return {};
    }
}

QString shownAsDate(const QString& value, const DateForm& form, bool date1904)
{
    bool ok = false;
    const double serial = value.trimmed().toDouble(&ok);
    // Excel's own range of dates: up to 9999-12-31.
    if (!ok || serial < 0 || serial >= 2958466)
        return value;
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // 1900 system: serial 1 is 1900-01-01 and serial 60 the 29 February 1900 Excel believes in.
    const QDate base = date1904 ? QDate(1904, 1, 1) : (days >= 61 ? QDate(1899, 12, 30) : QDate(1899, 12, 31));
    const QDate date = base.addDays(days);
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    QStringList parts;
    if (form.date || !form.time)
        parts << date.toString(QStringLiteral("yyyy-MM-dd"));
    if (form.time)
        parts << time.toString(form.seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return parts.join(u' ');
}

// The date forms of the workbook's cell styles (by style index), and its date system.
struct WorkbookDates {
    std::vector<DateForm> styles;
    bool date1904 = false;
};

std::optional<WorkbookDates> workbookDates(ZipArchive& archive)
{
    WorkbookDates dates;
    if (archive.contains(QStringLiteral("xl/workbook.xml"))) {
        const auto xml = archive.read(QStringLiteral("xl/workbook.xml"));
        if (!xml)
            return std::nullopt;
        XmlEvents events;
        events.start = [&](QStringView name, const XmlEvents::Attributes& attributes) {
            if (name == u"workbookPr") {
                const QString value = attribute(attributes, u"date1904");
                dates.date1904 = value == u"1" || value == u"true";
            }
        };
        if (!walkXml(*xml, events))
            return std::nullopt;
    }
    if (archive.contains(QStringLiteral("xl/styles.xml"))) {
        const auto xml = archive.read(QStringLiteral("xl/styles.xml"));
        if (!xml)
            return std::nullopt;
        QHash<int, QString> customCodes;
        std::vector<int> formatIds;
        int inCellFormats = 0;
        XmlEvents events;
        events.start = [&](QStringView name, const XmlEvents::Attributes& attributes) {
            if (name == u"numFmt") {
                customCodes.insert(attribute(attributes, u"numFmtId").toInt(), attribute(attributes, u"formatCode"));
            } else if (name == u"cellXfs") {
                ++inCellFormats;
            } else if (inCellFormats && name == u"xf") {
                formatIds.push_back(attribute(attributes, u"numFmtId").toInt());
            }
        };
        events.end = [&](QStringView name) {
            if (name == u"cellXfs")
                inCellFormats = std::max(0, inCellFormats - 1);
        };
        if (!walkXml(*xml, events))
            return std::nullopt;
        for (const int id : formatIds) {
            const auto custom = customCodes.constFind(id);
            dates.styles.push_back(custom != customCodes.cend() ? dateFormOfCode(*custom) : builtInDateForm(id));
        }
    }
    return dates;
}

} // namespace

std::optional<QString> spreadsheetML(ZipArchive& archive)
{
    QStringList shared;
    if (archive.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        const auto xml = archive.read(QStringLiteral("xl/sharedStrings.xml"));
        if (!xml)
            return std::nullopt;
        int inItem = 0;
        int inText = 0;
        int inPhonetic = 0;
        XmlEvents events;
        events.start = [&](QStringView name, const XmlEvents::Attributes&) {
            if (name == u"si") {
                ++inItem;
                shared.append(QString());
            } else if (name == u"t") {
                ++inText;
            } else if (name == u"rPh") {
                ++inPhonetic;
            }
        };
        events.end = [&](QStringView name) {
            if (name == u"si")
                --inItem;
            else if (name == u"t")
                --inText;
            else if (name == u"rPh")
                --inPhonetic;
        };
        events.text = [&](QStringView text) {
            if (inItem > 0 && inText > 0 && inPhonetic == 0 && !shared.isEmpty())
                shared.last() += text;
        };
        if (!walkXml(*xml, events))
            return std::nullopt;
        for (QString& text : shared)
            text = unescapedSpreadsheetText(text);
    }
    const std::optional<WorkbookDates> dates = workbookDates(archive);
    if (!dates)
        return std::nullopt;
    QString out;
    for (const QString& sheet : numberedEntries(archive, QStringLiteral("xl/worksheets/sheet"), QStringLiteral(".xml"))) {
        const auto xml = archive.read(sheet);
        if (!xml)
            return std::nullopt;
        if (!out.isEmpty())
            out += u'\n';
        QString cellType;
        QString cellStyle;
        QString value;
        int inValue = 0;
        int inInline = 0;
        bool firstCell = true;
        XmlEvents events;
        events.start = [&](QStringView name, const XmlEvents::Attributes& attributes) {
            if (name == u"row") {
                firstCell = true;
            } else if (name == u"c") {
                cellType = attribute(attributes, u"t");
                cellStyle = attribute(attributes, u"s");
                value.clear();
            } else if (name == u"v") {
                ++inValue;
            } else if (name == u"is") {
                ++inInline;
            }
        };
        events.end = [&](QStringView name) {
            if (name == u"v") {
                --inValue;
            } else if (name == u"is") {
                --inInline;
            } else if (name == u"c") {
                QString cell = value;
                if (cellType == u"s") {
                    bool ok = false;
                    const qsizetype index = value.trimmed().toLongLong(&ok);
                    cell = ok && index >= 0 && index < shared.size() ? shared[index] : QString();
                } else if (cellType == u"inlineStr") {
                    cell = unescapedSpreadsheetText(value);
                } else if (cellType == u"b") {
                    cell = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (cellType.isEmpty() || cellType == u"n") {
                    bool ok = false;
                    const int style = cellStyle.toInt(&ok);
                    if (ok && style >= 0 && size_t(style) < dates->styles.size()) {
                        const DateForm& form = dates->styles[size_t(style)];
                        if (form.date || form.time)
                            cell = shownAsDate(value, form, dates->date1904);
                    }
                }
                if (!firstCell)
                    out += u'\t';
                firstCell = false;
                out += cell;
            } else if (name == u"row") {
                out += u'\n';
            }
        };
        events.text = [&](QStringView text) {
            if (inValue > 0 || inInline > 0)
                value += text;
        };
        if (!walkXml(*xml, events))
            return std::nullopt;
    }
    if (archive.refused())
        return std::nullopt;
    return out;
}

std::optional<QString> openDocument(ZipArchive& archive)
{
    const auto xml = archive.read(QStringLiteral("content.xml"));
    if (!xml)
        return std::nullopt;
    QString out;
    int inParagraph = 0;
    int inCell = 0;
    int skipped = 0;
    // Left out as a reader of the document sees it: comments, the tracked changes' record
    // (deleted text waiting for acceptance), footnotes and endnotes (citation and body), and
    // the speaker notes of slides.
    const auto isLeftOut = [](QStringView name) {
        return name == u"annotation" || name == u"tracked-changes" || name == u"note" || name == u"notes";
    };
    XmlEvents events;
    events.start = [&](QStringView name, const XmlEvents::Attributes& attributes) {
        if (isLeftOut(name)) {
            ++skipped;
        } else if (skipped) {
            return;
        } else if (name == u"p" || name == u"h") {
            ++inParagraph;
        } else if (name == u"table-cell") {
            ++inCell;
        } else if (inParagraph && name == u"s") {
            bool ok = false;
            const int count = attribute(attributes, u"c").toInt(&ok);
            out += QString(ok ? std::clamp(count, 1, 1000) : 1, u' ');
        } else if (inParagraph && name == u"tab") {
            out += u'\t';
        } else if (inParagraph && name == u"line-break") {
            out += u'\n';
        }
    };
    events.end = [&](QStringView name) {
        if (isLeftOut(name)) {
            skipped = std::max(0, skipped - 1);
        } else if (skipped) {
            return;
        } else if (name == u"p" || name == u"h") {
            inParagraph = std::max(0, inParagraph - 1);
            out += inCell ? u' ' : u'\n';
        } else if (name == u"table-cell") {
            inCell = std::max(0, inCell - 1);
            out += u'\t';
        } else if (name == u"table-row") {
            out += u'\n';
        } else if (name == u"page") {
            out += u'\n';
        }
    };
    events.text = [&](QStringView text) {
        if (inParagraph && !skipped)
            out += text;
    };
    if (!walkXml(*xml, events))
        return std::nullopt;
    return out;
}

namespace {

const QSet<QString>& blockElements()
{
    static const QSet<QString> names{u"p"_qs,       u"div"_qs,        u"h1"_qs,    u"h2"_qs,     u"h3"_qs,         u"h4"_qs,
                                     u"h5"_qs,      u"h6"_qs,         u"li"_qs,    u"tr"_qs,     u"blockquote"_qs, u"pre"_qs,
                                     u"section"_qs, u"article"_qs,    u"aside"_qs, u"header"_qs, u"footer"_qs,     u"dd"_qs,
                                     u"dt"_qs,      u"figcaption"_qs, u"table"_qs, u"ul"_qs,     u"ol"_qs,         u"dl"_qs,
                                     u"hr"_qs,      u"nav"_qs,        u"title"_qs};
    return names;
}

QString htmlEntity(QStringView name)
{
    static const QHash<QString, QString> entities{
        {u"nbsp"_qs, QString(QChar(0xA0))},
        {u"mdash"_qs, QString(QChar(0x2014))},
        {u"ndash"_qs, QString(QChar(0x2013))},
        {u"hellip"_qs, QString(QChar(0x2026))},
        {u"lsquo"_qs, QString(QChar(0x2018))},
        {u"rsquo"_qs, QString(QChar(0x2019))},
        {u"ldquo"_qs, QString(QChar(0x201C))},
        {u"rdquo"_qs, QString(QChar(0x201D))},
        {u"copy"_qs, QString(QChar(0xA9))},
        {u"reg"_qs, QString(QChar(0xAE))},
        {u"shy"_qs, QString()},
        {u"laquo"_qs, QString(QChar(0xAB))},
        {u"raquo"_qs, QString(QChar(0xBB))},
        {u"eacute"_qs, QString(QChar(0xE9))},
        {u"egrave"_qs, QString(QChar(0xE8))},
        {u"auml"_qs, QString(QChar(0xE4))},
        {u"ouml"_qs, QString(QChar(0xF6))},
        {u"uuml"_qs, QString(QChar(0xFC))},
        {u"szlig"_qs, QString(QChar(0xDF))},
        {u"bull"_qs, QString(QChar(0x2022))},
        {u"middot"_qs, QString(QChar(0xB7))},
        {u"times"_qs, QString(QChar(0xD7))},
        {u"euro"_qs, QString(QChar(0x20AC))},
        {u"pound"_qs, QString(QChar(0xA3))},
    };
    return entities.value(name.toString());
}

// The readable text of one XHTML document: the body's text with whitespace collapsed as a
// browser would, a line per block, scripts and styles left out.
std::optional<QString> xhtmlText(const QByteArray& xml)
{
    QString out;
    int inBody = 0;
    int skipped = 0;
    int preformatted = 0;
    auto newline = [&] {
        while (out.endsWith(u' '))
            out.chop(1);
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out += u'\n';
    };
    XmlEvents events;
    events.start = [&](QStringView name, const XmlEvents::Attributes&) {
        if (name == u"body")
            ++inBody;
        else if (name == u"script" || name == u"style" || name == u"head")
            ++skipped;
        else if (name == u"pre")
            ++preformatted;
        if (name == u"br")
            newline();
        else if (blockElements().contains(name.toString()))
            newline();
    };
    events.end = [&](QStringView name) {
        if (name == u"body")
            --inBody;
        else if (name == u"script" || name == u"style" || name == u"head")
            --skipped;
        else if (name == u"pre")
            --preformatted;
        if (name != u"br" && blockElements().contains(name.toString()))
            newline();
    };
    auto append = [&](QStringView text) {
        if (inBody <= 0 || skipped > 0)
            return;
        if (preformatted > 0) {
            out += text;
            return;
        }
        for (const QChar c : text) {
            if (c == u' ' || c == u'\n' || c == u'\t' || c == u'\r') {
                if (!out.isEmpty() && !out.endsWith(u' ') && !out.endsWith(u'\n'))
                    out += u' ';
            } else {
                out += c;
            }
        }
    };
    events.text = append;
    events.entity = [&](QStringView name) { append(htmlEntity(name)); };
    if (!walkXml(xml, events))
        return std::nullopt;
    while (out.endsWith(u' ') || out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

QString folderOf(const QString& entry)
{
    const qsizetype slash = entry.lastIndexOf(u'/');
    return slash < 0 ? QString() : entry.left(slash + 1);
}

// A relative reference inside the archive, resolved against `folder`.
QString resolved(const QString& folder, const QString& href)
{
    QString path = folder + QUrl::fromPercentEncoding(href.section(u'#', 0, 0).toUtf8());
    QStringList parts;
    for (const QString& part : path.split(u'/')) {
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (!part.isEmpty() && part != u".") {
            parts.append(part);
        }
    }
    return parts.join(u'/');
}

} // namespace

std::optional<QString> epub(ZipArchive& archive)
{
    const auto container = archive.read(QStringLiteral("META-INF/container.xml"));
    if (!container)
        return std::nullopt;
    QString packagePath;
    XmlEvents events;
    events.start = [&](QStringView name, const XmlEvents::Attributes& attributes) {
        if (name == u"rootfile" && packagePath.isEmpty())
            packagePath = attribute(attributes, u"full-path");
    };
    if (!walkXml(*container, events) || packagePath.isEmpty())
        return std::nullopt;
    const auto package = archive.read(packagePath);
    if (!package)
        return std::nullopt;
    QHash<QString, std::pair<QString, QString>> manifest; // id -> (href, media type)
    QStringList spine;
    XmlEvents packageEvents;
    packageEvents.start = [&](QStringView name, const XmlEvents::Attributes& attributes) {
        if (name == u"item")
            manifest.insert(attribute(attributes, u"id"),
                            {attribute(attributes, u"href"), attribute(attributes, u"media-type")});
        else if (name == u"itemref")
            spine.append(attribute(attributes, u"idref"));
    };
    if (!walkXml(*package, packageEvents))
        return std::nullopt;
    const QString folder = folderOf(packagePath);
    QString out;
    for (const QString& id : spine) {
        const auto item = manifest.constFind(id);
        if (item == manifest.cend() || !item->second.contains(u"html"))
            continue;
        const auto xml = archive.read(resolved(folder, item->first));
        if (!xml) {
            if (archive.refused())
                return std::nullopt;
            continue;
        }
        const auto text = xhtmlText(*xml);
        if (!text)
            return std::nullopt;
        if (text->isEmpty())
            continue;
        if (!out.isEmpty())
            out += u"\n\n";
        out += *text;
    }
    return out;
}

} // namespace documentText

} // namespace vx
