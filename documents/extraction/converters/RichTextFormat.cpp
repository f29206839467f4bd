#include "documents/extraction/converters/DocumentText.h"

#include <QHash>
#include <QSet>

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// A reader for the text of RTF documents: paragraphs, tabs, cells, the \u escapes, and the
// code page of each run's font (its \fcharset, else the document's ANSI code page); pictures,
// styles, fields' instructions, footnotes and other destinations are skipped, an object shows
// its visible result.
namespace vx::documentText {

namespace {

struct GroupState {
    bool skipped = false;
    bool inFontTable = false;
    int unicodeSkip = 1;
    int font = -1; // -1: the document's default font
};

const QSet<QByteArray>& skippedDestinations()
{
    static const QSet<QByteArray> names{"fonttbl",
                                        "colortbl",
                                        "stylesheet",
                                        "info",
                                        "pict",
                                        "header",
                                        "headerl",
                                        "headerr",
                                        "headerf",
                                        "footnote",
                                        "annotation",
                                        "ftnsep",
                                        "ftnsepc",
                                        "ftncn",
                                        "aftnsep",
                                        "aftnsepc",
                                        "aftncn",
                                        "objdata",
                                        "objclass",
                                        "objname",
                                        "objalias",
                                        "objsect",
                                        "objitem",
                                        "objtopic",
                                        "objtime",
                                        "objfile",
                                        "atnid",
                                        "atnauthor",
                                        "footer",
                                        "footerl",
                                        "footerr",
                                        "footerf",
                                        "listtable",
                                        "listoverridetable",
                                        "rsidtbl",
                                        "generator",
                                        "xmlnstbl",
                                        "themedata",
                                        "colorschememapping",
                                        "datastore",
                                        "latentstyles",
                                        "fldinst",
                                        "revtbl",
                                        "filetbl",
                                        "mmathPr",
                                        "pgdsctbl",
                                        "pntext",
                                        "pntxta",
                                        "pntxtb",
                                        "bkmkstart",
                                        "bkmkend",
                                        "field_instr",
                                        "nonshppict",
                                        "shpinst",
                                        "private",
                                        "userprops",
                                        "docvar",
                                        "listtext",
                                        "wgrffmtfilter",
                                        "fchars",
                                        "lchars",
                                        "operator",
                                        "author",
                                        "title",
                                        "subject",
                                        "keywords",
                                        "comment",
                                        "doccomm",
                                        "template",
                                        "company"};
    return names;
}

class Decoder {
public:
    explicit Decoder(int codePage) { setCodePage(codePage); }
    ~Decoder()
    {
        if (converter_)
            ucnv_close(converter_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int codePage() const { return codePage_; }

    void setCodePage(int codePage)
    {
        if (converter_ && codePage == codePage_)
            return;
        codePage_ = codePage;
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray name = converterName(codePage);
        UConverter* converter = ucnv_open(name.constData(), &status);
        if (U_FAILURE(status) || !converter) {
            status = U_ZERO_ERROR;
            converter = ucnv_open("windows-1252", &status);
        }
        if (converter_)
            ucnv_close(converter_);
        converter_ = converter;
    }

    QString decode(const QByteArray& bytes)
    {
        if (bytes.isEmpty() || !converter_)
            return {};
        std::vector<UChar> buffer(size_t(bytes.size()) * 2 + 4);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(converter_);
        const int32_t length = ucnv_toUChars(converter_, buffer.data(), int32_t(buffer.size()), bytes.constData(),
                                             int32_t(bytes.size()), &status);
        if (U_FAILURE(status))
            return QString::fromLatin1(bytes);
        return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
    }

private:
    static QByteArray converterName(int codePage)
    {
        switch (codePage) {
        case 65001:
            return "UTF-8";
        case 932:
            return "cp932";
        case 936:
            return "cp936";
        case 949:
            return "cp949";
        case 950:
            return "cp950";
        case 1361:
            return "ibm-1361";
        case 10000:
            return "macintosh";
        case 437:
            return "ibm-437";
        case 850:
            return "ibm-850";
        default:
            return "windows-" + QByteArray::number(codePage);
        }
    }

    UConverter* converter_ = nullptr;
    int codePage_ = 0;
};

// The code page of a font's character set (\fcharset), or nothing for the document's own.
std::optional<int> codePageOfCharset(qint64 charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return std::nullopt; // ANSI, default, symbol: the document's code page
    }
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> richTextFormat(const QByteArray& rtf)
{
    if (!rtf.startsWith("{\\rtf"))
        return std::nullopt;
    Decoder decoder(1252);
    int documentCodePage = 1252;
    int defaultFont = -1;
    int definedFont = -1;             // the font the font table is describing
    QHash<qint64, int> fontCodePages; // font number -> code page, from the font table
    QString out;
    QByteArray pending; // bytes in the document's code page, decoded together
    std::vector<GroupState> groups{GroupState{}};
    int fallbackToSkip = 0; // characters after a \u that stand in for it
    bool destinationStart = false;

    auto flush = [&] {
        out += decoder.decode(pending);
        pending.clear();
    };
    auto emitText = [&](QStringView text) {
        if (groups.back().skipped)
            return;
        flush();
        out += text;
    };
    // Bytes are decoded in the code page of the font in force where they stand.
    auto applyFont = [&] {
        const GroupState& group = groups.back();
        if (group.inFontTable)
            return;
        const int font = group.font >= 0 ? group.font : defaultFont;
        const int codePage = fontCodePages.value(font, documentCodePage);
        if (codePage != decoder.codePage()) {
            flush();
            decoder.setCodePage(codePage);
        }
    };
    auto emitByte = [&](char byte) {
        if (fallbackToSkip > 0) {
            --fallbackToSkip;
            return;
        }
        if (!groups.back().skipped)
            pending.append(byte);
    };

    const qsizetype size = rtf.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = rtf[i];
        if (c == '{') {
            if (groups.size() > 10'000)
                return std::nullopt;
            groups.push_back(groups.back());
            fallbackToSkip = 0;
            destinationStart = true;
            ++i;
            continue;
        }
        const bool atDestinationStart = std::exchange(destinationStart, false);
        if (c == '}') {
            if (groups.size() > 1) {
                groups.pop_back();
                applyFont();
            }
            fallbackToSkip = 0;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            emitByte(c);
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= size)
            break;
        const char next = rtf[i + 1];
        if (next == '\'') {
            const int high = i + 2 < size ? hexValue(rtf[i + 2]) : -1;
            const int low = i + 3 < size ? hexValue(rtf[i + 3]) : -1;
            if (high >= 0 && low >= 0)
                emitByte(char(high * 16 + low));
            i += 4;
            continue;
        }
        if (!isLetter(next)) {
            i += 2;
            if (fallbackToSkip > 0) {
                --fallbackToSkip;
                continue;
            }
            switch (next) {
            case '*':
                if (atDestinationStart)
                    groups.back().skipped = true;
                destinationStart = false;
                break;
            case '\\':
            case '{':
            case '}':
                emitByte(next);
                break;
            case '~':
                emitText(QString(QChar(0xA0)));
                break;
            case '_':
                emitText(u"-");
                break;
            case '\n':
            case '\r':
                emitText(u"\n");
                break;
            default: // "\-" (optional hyphen) and unknown symbols
                break;
            }
            // "\*" may be followed by the destination's word, which must not lose the flag.
            if (next == '*')
                destinationStart = atDestinationStart;
            continue;
        }
        qsizetype j = i + 1;
        while (j < size && isLetter(rtf[j]))
            ++j;
        const QByteArray word = rtf.mid(i + 1, std::min<qsizetype>(j - i - 1, 32));
        bool hasParameter = false;
        qint64 parameter = 0;
        bool negative = false;
        if (j < size && rtf[j] == '-') {
            negative = true;
            ++j;
        }
        // Every digit belongs to the parameter, however many there are; its value is capped.
        while (j < size && isDigit(rtf[j])) {
            hasParameter = true;
            parameter = std::min<qint64>(parameter * 10 + (rtf[j] - '0'), 1'000'000'000);
            ++j;
        }
        if (negative)
            parameter = -parameter;
        if (j < size && rtf[j] == ' ')
            ++j;
        i = j;

        if (word == "bin") {
            // Binary data of the given length follows.
            i += std::max<qint64>(0, parameter);
            continue;
        }
        if (atDestinationStart && skippedDestinations().contains(word)) {
            groups.back().skipped = true;
            groups.back().inFontTable = word == "fonttbl";
            continue;
        }
        if (groups.back().inFontTable) {
            // The font table names each font's character set.
            if (word == "f" && hasParameter)
                definedFont = int(parameter);
            else if (word == "fcharset" && hasParameter && definedFont >= 0) {
                if (const auto codePage = codePageOfCharset(parameter))
                    fontCodePages.insert(definedFont, *codePage);
            } else if (word == "cpg" && hasParameter && definedFont >= 0 && parameter > 0)
                fontCodePages.insert(definedFont, int(parameter));
            continue;
        }
        if (word == "u" && hasParameter) {
            const char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
            emitText(QStringView(&unit, 1));
            fallbackToSkip = groups.back().unicodeSkip;
            continue;
        }
        if (fallbackToSkip > 0) {
            --fallbackToSkip;
            continue;
        }
        if (word == "uc" && hasParameter) {
            groups.back().unicodeSkip = int(std::clamp<qint64>(parameter, 0, 10));
        } else if (word == "ansicpg" && hasParameter) {
            documentCodePage = int(parameter);
            applyFont();
        } else if (word == "deff" && hasParameter) {
            defaultFont = int(parameter);
            applyFont();
        } else if (word == "f" && hasParameter) {
            groups.back().font = int(parameter);
            applyFont();
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            emitText(u"\n");
        } else if (word == "tab" || word == "cell") {
            emitText(u"\t");
        } else if (word == "emdash") {
            emitText(u"\u2014");
        } else if (word == "endash") {
            emitText(u"\u2013");
        } else if (word == "bullet") {
            emitText(u"\u2022");
        } else if (word == "lquote") {
            emitText(u"\u2018");
        } else if (word == "rquote") {
            emitText(u"\u2019");
        } else if (word == "ldblquote") {
            emitText(u"\u201C");
        } else if (word == "rdblquote") {
            emitText(u"\u201D");
        }
    }
    flush();
    return out;
}

} // namespace vx::documentText
