#pragma once

#include "documents/extraction/FileHandlers.h"
#include "documents/records/DocumentRecords.h"

#include <QString>
#include <QStringView>

#include <vector>

// Cutting extracted text into the pieces that are embedded one by one, and the test that
// turns away content without prose. Every length here counts user-perceived characters.
// Pure functions: any thread.
namespace vx::chunking {

inline constexpr qint64 windowLength = 4096;
inline constexpr qint64 windowStep = 3482;
inline constexpr qint64 sentenceLookBack = 100;
inline constexpr qint64 maxPageLength = 8195;
inline constexpr qint64 minMeanPageQuarter = 50;
inline constexpr qint64 minMeaningfulLength = 50;

// Pages stay page chunks when they suit embedding; otherwise they are joined with "\n\n" and
// cut like one text.
std::vector<ChunkedContents> chunkContent(const ExtractedContent& content);
// Overlapping windows of 4,096 characters every 3,482, each but the last ended at a sentence
// end within 100 characters, trimmed; blank windows are dropped and take no number.
std::vector<ChunkedContents> chunkText(QStringView text);
bool usePageChunks(const std::vector<ChunkedContents>& candidates);
// The character position after the last ".", "!", "?" or lone line feed in the `lookBack`
// characters before `end` (and after any whitespace that follows it, up to `lookBack`
// characters past `end`); `end` itself when there is none.
qint64 adjustToSentenceEnd(QStringView text, qint64 end, qint64 lookBack = sentenceLookBack);

bool isMeaningfulContent(const ExtractedContent& content);
// At least 50 characters after trimming, and either a recognisable language or sentence-like.
bool isMeaningfulText(QStringView text);
// A sentence terminator, ten or more space-separated words, and more than 70 % letters,
// numbers and whitespace.
bool heuristicTextCheck(QStringView text);
// The dominant language's code ("en"), or nothing when none is recognised.
std::optional<QString> dominantLanguage(QStringView text);

} // namespace vx::chunking
