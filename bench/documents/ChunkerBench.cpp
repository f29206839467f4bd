// chunkText over 50 MB (UTF-8) of text that mixes Latin, Cyrillic, Greek, Arabic, CJK,
// Devanagari, combining marks, emoji sequences and CR LF / LF line breaks: bytes per second.
// BM_GraphemeWalk is the floor: one bare pass of ICU's character break iterator over the same
// text; the "ratio" counter of BM_ChunkText is its time over that pass's, from the same run,
// and "of floor" its inverse (the chunker's speed as a fraction of the bare pass's). Each
// measurement follows one untimed run, and freed memory stays with the allocator (as in the
// database benchmark): the chunks of 50 MB are some 60 MB of new strings, and on a virtual
// machine the first touch of each page can cost more than the chunking itself.
#include "documents/chunking/Chunker.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <random>

namespace {

const QString& mixedText()
{
    static const QString text = [] {
        const QStringList pieces{
            QStringLiteral("The committee reviewed the annual budget and approved it. "),
            QStringLiteral("Комитет рассмотрел годовой бюджет и утвердил его. "),
            QStringLiteral("Η επιτροπή ενέκρινε τον ετήσιο προϋπολογισμό! "),
            QStringLiteral("راجعت اللجنة الميزانية السنوية ووافقت عليها. "),
            QStringLiteral("委员会审查了年度预算并批准了它。"),
            QStringLiteral("委員会は年間予算を審査し、承認しました。"),
            QStringLiteral("समिति ने वार्षिक बजट की समीक्षा की और उसे मंजूरी दी। "),
            QStringLiteral("Cafe\u0301 cre\u0300me bru\u0302le\u0301e? "),
            QString::fromUtf8("Family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 wave "
                              "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD flag \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA. "),
            QStringLiteral("\r\n"),
            QStringLiteral("\n"),
        };
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
        QString out;
        qsizetype utf8Bytes = 0;
        while (utf8Bytes < 50 * 1000 * 1000) {
            const QString& piece = pieces[pick(random)];
            out += piece;
            utf8Bytes += piece.toUtf8().size();
        }
        return out;
    }();
    return text;
}

double walkSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Characters of `text` by ICU's root character break iterator, and nothing else.
qint64 bareGraphemeCount(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    breaks->setText(utext, status);
    qint64 count = 0;
    while (breaks->next() != icu::BreakIterator::DONE)
        ++count;
    breaks.reset();
    utext_close(utext);
    return count;
}

void BM_GraphemeWalk(benchmark::State& state)
{
    const QString& text = mixedText();
    const qint64 bytes = text.toUtf8().size();
    benchmark::DoNotOptimize(bareGraphemeCount(text));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareGraphemeCount(text));
        total += secondsSince(start);
    }
    walkSeconds = total / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_GraphemeWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChunkText(benchmark::State& state)
{
    const QString& text = mixedText();
    const qint64 bytes = text.toUtf8().size();
    size_t chunks = 0;
    double total = 0;
    benchmark::DoNotOptimize(vx::chunking::chunkText(text));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = vx::chunking::chunkText(text);
        total += secondsSince(start);
        chunks = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["chunks"] = double(chunks);
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["ratio"] = walkSeconds > 0 ? total / double(state.iterations()) / walkSeconds : 0;
    state.counters["of floor"] = total > 0 ? walkSeconds * double(state.iterations()) / total : 0;
}
BENCHMARK(BM_ChunkText)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
