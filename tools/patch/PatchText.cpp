// The patch text: its format, the tolerant match and the replacement. Plain text work, no
// accessibility.

#include "tools/patch/PatchManager.h"


#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace vx::patch {

namespace {

QString patchErrorText(PatchError::Kind kind, const QString& cause)
{
    switch (kind) {
    case PatchError::Kind::ApplicationFailed:
        return QStringLiteral("Failed to replace the element's value with the new value: ") + cause;
    case PatchError::Kind::ElementNotFound:
        return QStringLiteral("The target UI element could not be found. It may have disappeared since.");
    case PatchError::Kind::ElementValueReadFailure:
        return QStringLiteral("The target UI element's value could not be read. It may have disappeared since.");
    case PatchError::Kind::InvalidFormat:
        return QStringLiteral("The patch format is invalid. Expected SEARCH/REPLACE blocks.");
    case PatchError::Kind::SearchBlockNotFound:
        return QStringLiteral("Could not find the SEARCH block in the original text. It may have changed since.");
    }
    return {};
}

bool isPatchLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isPatchHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

template <typename Pred>
QString patchTrimmed(const QString& text, Pred pred)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && pred(text[begin]))
        ++begin;
    while (end > begin && pred(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString patchNormalizedLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString patchFoldedQuotes(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == 0x201C || u == 0x201D)
            c = u'"';
        else if (u == 0x2018 || u == 0x2019)
            c = u'\'';
    }
    return text;
}

// A text in canonical decomposition, cut at grapheme boundaries, with the offset of every
// boundary in both the decomposed and the original text so a match maps back exactly.
struct PatchIndexedText {
    QString original;
    QString decomposed;
    std::vector<qsizetype> decomposedBoundaries;
    std::vector<qsizetype> originalBoundaries;

    explicit PatchIndexedText(QString text, bool fold) : original(std::move(text))
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, original);
        qsizetype start = 0;
        decomposedBoundaries.push_back(0);
        originalBoundaries.push_back(0);
        while (start < original.size()) {
            qsizetype next = finder.toNextBoundary();
            if (next <= start)
                next = original.size();
            QString cluster = original.mid(start, next - start).normalized(QString::NormalizationForm_D);
            decomposed += fold ? patchFoldedQuotes(std::move(cluster)) : cluster;
            decomposedBoundaries.push_back(decomposed.size());
            originalBoundaries.push_back(next);
            start = next;
        }
    }

    std::optional<std::size_t> boundary(qsizetype decomposedOffset) const
    {
        const auto it = std::lower_bound(decomposedBoundaries.begin(), decomposedBoundaries.end(), decomposedOffset);
        if (it == decomposedBoundaries.end() || *it != decomposedOffset)
            return std::nullopt;
        return std::size_t(it - decomposedBoundaries.begin());
    }

    // The first occurrence of `needle` (already decomposed) from original offset `from`
    // that starts and ends on grapheme boundaries, as a range of the original text.
    std::optional<std::pair<qsizetype, qsizetype>> find(const QString& needle, qsizetype from = 0) const
    {
        if (needle.isEmpty())
            return std::nullopt;
        const auto first = std::lower_bound(originalBoundaries.begin(), originalBoundaries.end(), from);
        if (first == originalBoundaries.end())
            return std::nullopt;
        qsizetype position = decomposedBoundaries[std::size_t(first - originalBoundaries.begin())];
        while (true) {
            position = decomposed.indexOf(needle, position);
            if (position < 0)
                return std::nullopt;
            const auto begin = boundary(position);
            const auto end = boundary(position + needle.size());
            if (begin && end)
                return std::make_pair(originalBoundaries[*begin], originalBoundaries[*end]);
            ++position;
        }
    }
};

QString patchDecomposed(const QString& text, bool fold)
{
    QString decomposed = text.normalized(QString::NormalizationForm_D);
    return fold ? patchFoldedQuotes(std::move(decomposed)) : decomposed;
}

std::optional<QString> patchFindMatch(const QString& value, const QString& search, bool fold)
{
    const PatchIndexedText indexed(value, fold);
    const auto range = indexed.find(patchDecomposed(search, fold));
    if (!range)
        return std::nullopt;
    return value.mid(range->first, range->second - range->first);
}

std::optional<QString> patchFindLineWindow(const QString& value, const QString& search)
{
    QStringList searchLines;
    for (const QString& line : search.split(u'\n')) {
        const QString trimmed = patchTrimmed(line, isPatchHorizontalSpace);
        if (!trimmed.isEmpty())
            searchLines.push_back(patchDecomposed(trimmed, true));
    }
    if (searchLines.isEmpty())
        return std::nullopt;
    const QStringList valueLines = value.split(u'\n');
    QStringList compared;
    compared.reserve(valueLines.size());
    for (const QString& line : valueLines)
        compared.push_back(patchTrimmed(patchDecomposed(line, true), isPatchHorizontalSpace));
    const qsizetype k = searchLines.size();
    const qsizetype n = valueLines.size();
    for (qsizetype start = 0; start + k <= n; ++start) {
        bool equal = true;
        for (qsizetype i = 0; i < k && equal; ++i)
            equal = compared[start + i] == searchLines[i];
        if (equal)
            return valueLines.mid(start, k).join(u'\n');
    }
    return std::nullopt;
}

} // namespace

PatchError::PatchError(Kind kind, const QString& cause) : Error(patchErrorText(kind, cause)), kind_(kind) {}

ParsedPatch parse(const QString& patchText)
{
    const QString text = patchNormalizedLineEnds(patchText);
    static const QString searchMarker = QStringLiteral("<<<<<<< SEARCH");
    static const QString separator = QStringLiteral("=======");
    static const QString replaceMarker = QStringLiteral(">>>>>>> REPLACE");
    const qsizetype searchAt = text.indexOf(searchMarker);
    const qsizetype separatorAt = text.indexOf(separator);
    const qsizetype replaceAt = text.indexOf(replaceMarker);
    if (searchAt < 0 || separatorAt < 0 || replaceAt < 0)
        throw PatchError(PatchError::Kind::InvalidFormat);
    const qsizetype searchStart = searchAt + searchMarker.size() + 1;
    const qsizetype replaceStart = separatorAt + separator.size() + 1;
    // A marker that ends the text has no character after it to skip.
    if (searchStart > text.size() || replaceStart > text.size())
        throw PatchError(PatchError::Kind::InvalidFormat);
    if (searchStart >= separatorAt || replaceStart >= replaceAt)
        throw PatchError(PatchError::Kind::InvalidFormat);
    return ParsedPatch{patchTrimmed(text.mid(searchStart, separatorAt - searchStart), isPatchLineEnd),
                       patchTrimmed(text.mid(replaceStart, replaceAt - replaceStart), isPatchLineEnd)};
}

ParsedPatch matchPatch(const QString& rawValue, const QString& patch)
{
    const QString value = patchNormalizedLineEnds(rawValue);
    const ParsedPatch parsed = parse(patch);
    std::optional<QString> match = patchFindMatch(value, parsed.search, false);
    if (!match)
        match = patchFindMatch(value, parsed.search, true);
    if (!match) {
        const QString trimmed = parsed.search.trimmed();
        if (!trimmed.isEmpty())
            match = patchFindMatch(value, trimmed, false);
    }
    if (!match)
        match = patchFindLineWindow(value, parsed.search);
    if (!match)
        throw PatchError(PatchError::Kind::SearchBlockNotFound);
    return ParsedPatch{*match, parsed.replace};
}

QString replaceAll(const QString& rawValue, const ParsedPatch& patch)
{
    const QString value = patchNormalizedLineEnds(rawValue);
    const PatchIndexedText indexed(value, false);
    const QString needle = patchDecomposed(patch.search, false);
    QString result;
    qsizetype copied = 0;
    while (auto range = indexed.find(needle, copied)) {
        result += QStringView(value).mid(copied, range->first - copied);
        result += patch.replace;
        copied = range->second;
    }
    result += QStringView(value).mid(copied);
    return result;
}

} // namespace vx::patch
