// The Qwen3 tokenizer's speed: building it from tokenizer.json, and encoding a 10 MB
// mixed-language text (English, German, Chinese, Japanese, Arabic, Russian, code, numbers,
// emoji), whole and in document-sized chunks.
//
//   build/bench/embeddings/tokenizer/embeddings_tokenizer_bench
//   build/bench/embeddings/tokenizer/embeddings_tokenizer_bench --write-text=/tmp/mixed.txt
// The second form writes the text and exits, for npm-reference-bench.js.
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/JsonCoding.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

QByteArray readGzip(const char* path)
{
    gzFile file = gzopen(path, "rb");
    if (!file)
        throw std::runtime_error(std::string("cannot open ") + path);
    QByteArray bytes;
    char buffer[1 << 16];
    int read = 0;
    while ((read = gzread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, read);
    gzclose(file);
    return bytes;
}

QByteArray readFile(const char* path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot open ") + path);
    return file.readAll();
}

const QByteArray& tokenizerFile()
{
    static const QByteArray bytes = readGzip(VX_TOKENIZER_FIXTURES "/qwen3/tokenizer.json.gz");
    return bytes;
}

const QByteArray& configurationFile()
{
    static const QByteArray bytes = readFile(VX_TOKENIZER_FIXTURES "/qwen3/tokenizer_config.json");
    return bytes;
}

const vx::Tokenizer& tokenizer()
{
    static const vx::Tokenizer instance(vx::json::parse(configurationFile()), vx::json::parse(tokenizerFile()));
    return instance;
}

// ---- The text ---------------------------------------------------------------------------------

constexpr std::array english = {
    "the",
    "of",
    "and",
    "to",
    "in",
    "is",
    "that",
    "for",
    "it",
    "as",
    "was",
    "with",
    "be",
    "by",
    "on",
    "not",
    "he",
    "this",
    "are",
    "or",
    "his",
    "from",
    "at",
    "which",
    "but",
    "have",
    "an",
    "had",
    "they",
    "you",
    "were",
    "their",
    "one",
    "all",
    "we",
    "can",
    "her",
    "has",
    "there",
    "been",
    "if",
    "more",
    "when",
    "will",
    "would",
    "who",
    "so",
    "no",
    "document",
    "embedding",
    "model",
    "search",
    "folder",
    "index",
    "chunk",
    "vector",
    "report",
    "quarterly",
    "revenue",
    "meeting",
    "schedule",
    "project",
    "deadline",
    "customer",
    "invoice",
    "contract",
    "analysis",
    "performance",
    "improvement",
    "architecture",
    "implementation",
    "tokenizer",
    "throughput",
    "language",
    "international",
    "responsibility",
    "characteristics",
    "notwithstanding",
    "approximately",
    "It's",
    "don't",
    "we'll",
    "they've",
    "I'm",
    "Wednesday",
    "September",
    "London",
    "Microsoft",
    "GitHub",
    "PostgreSQL",
};
constexpr std::array german = {
    "der",
    "die",
    "und",
    "über",
    "Größe",
    "Straße",
    "Maßnahme",
    "Übersicht",
    "Änderung",
    "Öffnungszeiten",
    "müssen",
    "können",
    "für",
    "Bestätigung",
    "Geschäftsführer",
    "Qualitätssicherung",
    "Lösung",
    "Prüfung",
    "Gebühren",
    "Fußgängerzone",
    "Bundesländer",
    "Kündigungsfrist",
    "Zuständigkeit",
    "schön",
    "natürlich",
    "gegenüber",
    "Rechtsanwaltskanzlei",
    "Datenschutzgrundverordnung",
    "Vereinbarung",
    "Unterstützung",
    "während",
    "außerdem",
};
constexpr std::array russian = {
    "и",         "в",         "не",           "на",         "что",          "документ",
    "поиск",     "модель",    "система",      "вектор",     "данные",       "отчёт",
    "проект",    "встреча",   "пользователь", "приложение", "безопасность", "производительность",
    "настройки", "результат",
};
constexpr std::array arabic = {
    "في",      "من",    "على",     "إلى",    "أن",       "هذا",     "التي",    "الذي",     "مع",       "كان",
    "المستند", "البحث", "النموذج", "النظام", "البيانات", "التقرير", "المشروع", "الاجتماع", "المستخدم", "التطبيق",
};
// Characters, drawn one to three at a time.
constexpr std::string_view chinese =
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能"
    "好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进"
    "把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使"
    "教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件"
    "安表原车白应路期叫死常提感金何更反合放做系计";
constexpr std::string_view japanese =
    "のにはをたがでてとしれさあるいうかなもこすりおよくまやらきつ日本語文書検索東京大阪会議資料報告予定確認変更対応"
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンデータベースシステム";
constexpr std::array code = {
    "for (int i = 0; i < n; ++i) {\n    total += values[i];\n}\n",
    "def embed(texts):\n    return [model.encode(t) for t in texts]\n",
    "const result = await fetch(`${base}/api/v1/items?page=${page}`);\n",
    "SELECT id, path, sha256 FROM files WHERE uploaded_at IS NULL ORDER BY id;\n",
    "if err != nil {\n\treturn fmt.Errorf(\"open %s: %w\", path, err)\n}\n",
    "    <div class=\"card\"><span>{{ item.title }}</span></div>\n",
};
constexpr std::array emoji = {"😀", "👍🏽", "👨‍👩‍👧‍👦", "🏳️‍🌈", "🇩🇪", "❤️", "🚀", "✅",
                              "🎉", "1️⃣"};

class TextGenerator {
public:
    explicit TextGenerator(std::uint32_t seed) : random_(seed) {}

    std::string generate(std::size_t size)
    {
        std::string text;
        text.reserve(size + 4096);
        while (text.size() < size)
            paragraph(text);
        return text;
    }

private:
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(random_); }
    std::size_t below(std::size_t n) { return std::size_t(uniform() * double(n)) % n; }
    // Frequent words more often, as in real text.
    std::size_t skewed(std::size_t n)
    {
        const double u = uniform();
        return std::size_t(u * u * u * double(n)) % n;
    }

    template <std::size_t N>
    void words(std::string& text, const std::array<const char*, N>& list, std::size_t count, bool capitalizeFirst)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                text += ' ';
            std::string word = list[skewed(N)];
            if (i == 0 && capitalizeFirst && !word.empty() && word[0] >= 'a' && word[0] <= 'z')
                word[0] = char(word[0] - 32);
            text += word;
            if (uniform() < 0.08)
                text += ',';
        }
    }

    // Characters of a string of UTF-8 characters, in runs without spaces.
    void characters(std::string& text, std::string_view alphabet, std::size_t count)
    {
        std::vector<std::string_view> characters;
        for (std::size_t i = 0; i < alphabet.size();) {
            std::size_t length = 1;
            const auto lead = static_cast<unsigned char>(alphabet[i]);
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            characters.push_back(alphabet.substr(i, length));
            i += length;
        }
        for (std::size_t i = 0; i < count; ++i)
            text += characters[skewed(characters.size())];
    }

    void sentence(std::string& text)
    {
        const double kind = uniform();
        if (kind < 0.40) {
            words(text, english, 6 + below(14), true);
            text += uniform() < 0.8 ? ". " : "? ";
        } else if (kind < 0.55) {
            words(text, german, 5 + below(10), true);
            text += ". ";
        } else if (kind < 0.68) {
            characters(text, chinese, 10 + below(30));
            text += "。";
        } else if (kind < 0.78) {
            characters(text, japanese, 10 + below(30));
            text += "。";
        } else if (kind < 0.83) {
            words(text, arabic, 5 + below(10), false);
            text += ". ";
        } else if (kind < 0.88) {
            words(text, russian, 5 + below(10), true);
            text += ". ";
        } else if (kind < 0.93) {
            text += '\n';
            text += code[below(code.size())];
        } else if (kind < 0.97) {
            text += std::to_string(random_() % 100000);
            text += uniform() < 0.5 ? "." : ",";
            text += std::to_string(random_() % 1000);
            text += " ";
            text += emoji[below(emoji.size())];
            text += " ";
        } else {
            text += uniform() < 0.5 ? "\n\n" : "\t  ";
        }
    }

    void paragraph(std::string& text)
    {
        const std::size_t count = 3 + below(8);
        for (std::size_t i = 0; i < count; ++i)
            sentence(text);
        text += "\n\n";
    }

    std::mt19937 random_;
};

const std::string& mixedText()
{
    static const std::string text = TextGenerator(20240601).generate(10 * 1000 * 1000);
    return text;
}

// ---- Benchmarks -------------------------------------------------------------------------------

void BM_ParseTokenizerJSON(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::json::parse(tokenizerFile()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * tokenizerFile().size());
}
BENCHMARK(BM_ParseTokenizerJSON)->Unit(benchmark::kMillisecond);

void BM_BuildTokenizerFromParsedJSON(benchmark::State& state)
{
    const vx::Json configuration = vx::json::parse(configurationFile());
    const vx::Json data = vx::json::parse(tokenizerFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_unique<vx::Tokenizer>(configuration, data));
}
BENCHMARK(BM_BuildTokenizerFromParsedJSON)->Unit(benchmark::kMillisecond);

// The whole text in one call; the pre-token cache is warm after the first iteration.
void BM_EncodeMixedText(benchmark::State& state)
{
    const std::string& text = mixedText();
    std::size_t tokens = 0;
    for (auto _ : state)
        tokens = tokenizer().encode(std::string_view(text)).size();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["tokens"] = double(tokens);
}
BENCHMARK(BM_EncodeMixedText)->Unit(benchmark::kMillisecond)->MinTime(3);

// Chunks of about 2,000 bytes, cut at a space, as the document indexer sends them.
void BM_EncodeMixedTextInChunks(benchmark::State& state)
{
    const std::string& text = mixedText();
    std::vector<std::string_view> chunks;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + 2000);
        while (end < text.size() && text[end] != ' ')
            ++end;
        chunks.push_back(std::string_view(text).substr(start, end - start));
        start = end;
    }
    for (auto _ : state) {
        for (const std::string_view chunk : chunks)
            benchmark::DoNotOptimize(tokenizer().encode(chunk));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_EncodeMixedTextInChunks)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    constexpr std::string_view writeOption = "--write-text=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(writeOption)) {
            const std::string path(argument.substr(writeOption.size()));
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (!file || std::fwrite(mixedText().data(), 1, mixedText().size(), file) != mixedText().size()) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::fclose(file);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
