// The document model's forward pass at its real shape (Qwen3 0.6B: width 1024, 28 layers, MLP
// 3072, 16 query and 8 key/value heads of 128, 151,936 tokens) with random 4-bit weights in
// groups of 64, on 2 chunks of 512 tokens (VX_BENCH_CHUNKS=n for another count):
// - BM_Qwen3Forward: tokens/s and achieved GFLOP/s of the pass (the best of three after one
//   untimed pass, as a long indexing run sees it), and the peak resident memory;
// - BM_Qwen3ForwardMemory/n: the peak resident memory of one pass over n chunks: the batch runs
//   in groups of about 2,048 tokens, so past four chunks only the returned hidden states grow
//   (2 MB a chunk);
// - BM_SgemmReference: OpenBLAS sgemm with its own threads, as many as the array layer uses,
//   at the MLP's shape for 4,096 tokens, in GFLOP/s (the best of three runs);
// - BM_TorchForward/float32 and /bfloat16: the same architecture in torch (Debian's
//   python3-torch through /usr/bin/python3) on the same weights dequantised, on the same
//   thread count, under inference_mode; skipped when torch is missing;
// - BM_RunnerEmbed: EmbeddingRunner::embed on texts of about 512 tokens with the real Qwen3
//   tokenizer, tokens/s end to end.
// The table of ratios against torch is printed at the end. On a shared machine pin the cores and
// report what a user's machine does, without this workplace's OpenBLAS pins:
//   env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE taskset -c 4-7 build/bench/embeddings/models/embeddings_models_bench

#include "embeddings/array/Ops.h"
#include "embeddings/array/Parallel.h"
#include "embeddings/array/Safetensors.h"
#include "embeddings/loading/ModelContainer.h"
#include "embeddings/models/QwenModels.h"
#include "embeddings/runner/EmbeddingRunner.h"
#include "embeddings/runner/ModelPool.h"
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/JsonCoding.h"

#include <benchmark/benchmark.h>
#include <cblas.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace vx::embeddings {
namespace {

const std::int64_t chunks = [] {
    const char* given = std::getenv("VX_BENCH_CHUNKS");
    return given ? std::max<std::int64_t>(1, std::atoll(given)) : 2;
}();
// Timed runs of each measurement; the best counts, since other work on the machine only ever
// makes a run slower.
constexpr int repeats = 3;
constexpr std::int64_t chunkTokens = 512;
// Rows of token ids made: enough for the memory runs too.
const std::int64_t idRows = std::max<std::int64_t>(chunks, 16);

const Json& configuration()
{
    static const Json json = {{"hidden_size", 1024},        {"num_hidden_layers", 28},
                              {"intermediate_size", 3072},  {"num_attention_heads", 16},
                              {"num_key_value_heads", 8},   {"head_dim", 128},
                              {"rms_norm_eps", 1e-6},       {"vocab_size", 151936},
                              {"rope_theta", 1000000.0},    {"max_position_embeddings", 32768},
                              {"tie_word_embeddings", true}};
    return json;
}

// Floating-point operations of one pass over `batch` rows of `length` tokens.
double forwardFlops(std::int64_t batch, std::int64_t length)
{
    const double hidden = 1024, inter = 3072, heads = 16, kv = 8, head = 128, layers = 28;
    const double projections = hidden * heads * head + 2 * hidden * kv * head + heads * head * hidden + 3 * hidden * inter;
    // Causal attention: each query sees (position + 1) keys, for q·k and for p·v.
    const double attention = 2.0 * 2.0 * heads * head * double(length + 1) / 2.0;
    return double(batch * length) * layers * (2.0 * projections + attention);
}

struct Fixture {
    std::shared_ptr<Qwen3Model> model;
    ArrayMap weights; // what the model holds, for the torch comparison
    Array ids;
};

Fixture& fixture()
{
    static Fixture* built = [] {
        auto* f = new Fixture;
        f->model = std::make_shared<Qwen3Model>(json::decode<Qwen3Configuration>(configuration()));
        nn::quantize(*f->model, 64, 4);
        std::mt19937 generator(7);
        std::uniform_real_distribution<float> scale(0.002f, 0.004f);
        std::uniform_real_distribution<float> bias(-0.03f, -0.015f);
        for (const auto& [name, slot] : f->model->parameters()) {
            Array value = Array::empty(slot->shape(), slot->dtype());
            if (slot->dtype() == DType::uint32) {
                auto* out = value.mutableData<std::uint32_t>();
                for (std::int64_t i = 0; i < value.size(); ++i)
                    out[i] = std::uint32_t(generator());
            } else {
                auto* out = value.mutableData<float>();
                const bool isScale = name.size() > 7 && name.compare(name.size() - 7, 7, ".scales") == 0;
                const bool isBias = name.size() > 7 && name.compare(name.size() - 7, 7, ".biases") == 0;
                for (std::int64_t i = 0; i < value.size(); ++i)
                    out[i] = isScale ? scale(generator) : isBias ? bias(generator) : 1.0f;
            }
            f->weights.emplace(name, value);
        }
        nn::update(*f->model, f->weights);
        std::uniform_int_distribution<std::int32_t> token(0, 151642);
        std::vector<std::int32_t> ids(std::size_t(idRows * chunkTokens));
        for (auto& id : ids)
            id = token(generator);
        f->ids = Array::from(ids, {idRows, chunkTokens});
        return f;
    }();
    return *built;
}

// The resident-memory high-water mark of this process, reset by resetPeakResident().
double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Results {
    double oursSeconds = 0;
    double oursGflops = 0;
    double sgemmGflops = 0;
    double torchSeconds[2] = {0, 0}; // float32, bfloat16
    double torchPeakMegabytes[2] = {0, 0};
    double peakMegabytes = 0;
    std::vector<std::pair<std::int64_t, double>> peakByBatch;
    double runnerTokensPerSecond = 0;
} results;

// A pass over the first `rows` chunks; its time in seconds.
double timedForward(std::int64_t rows)
{
    Fixture& f = fixture();
    const Array ids = slice(f.ids, 0, 0, rows);
    const Array mask = Array::full({rows, chunkTokens}, 1.0f);
    const auto start = std::chrono::steady_clock::now();
    const EmbeddingModelOutput output = f.model->forward(ids, std::nullopt, std::nullopt, mask);
    benchmark::DoNotOptimize(output.textEmbeds.toFloats());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Qwen3Forward(benchmark::State& state)
{
    fixture();
    resetPeakResident();
    timedForward(chunks);
    for (auto _ : state) {
        double best = 0;
        for (int run = 0; run < repeats; ++run) {
            const double seconds = timedForward(chunks);
            best = run == 0 ? seconds : std::min(best, seconds);
        }
        state.SetIterationTime(best);
        results.oursSeconds = best;
    }
    results.oursGflops = forwardFlops(chunks, chunkTokens) / results.oursSeconds * 1e-9;
    results.peakMegabytes = peakResidentMegabytes();
    state.counters["threads"] = threadCount();
    state.counters["tokens/s"] = double(chunks * chunkTokens) / results.oursSeconds;
    state.counters["GFLOP/s"] = results.oursGflops;
    state.counters["peak RSS MB"] = results.peakMegabytes;
}

void BM_Qwen3ForwardMemory(benchmark::State& state)
{
    const std::int64_t rows = state.range(0);
    fixture();
    // Without the blocks a larger pass left in the cache.
    clearCache();
    malloc_trim(0);
    resetPeakResident();
    for (auto _ : state)
        state.SetIterationTime(timedForward(rows));
    const double peak = peakResidentMegabytes();
    results.peakByBatch.emplace_back(rows, peak);
    state.counters["peak RSS MB"] = peak;
}

void BM_SgemmReference(benchmark::State& state)
{
    const int m = 4096, k = 1024, n = 3072;
    std::vector<float> a(std::size_t(m) * k, 0.5f), b(std::size_t(k) * n, 0.25f), c(std::size_t(m) * n);
    openblas_set_num_threads(threadCount());
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b.data(), k, 0.0f, c.data(), n);
    for (auto _ : state) {
        double best = 0;
        for (int run = 0; run < repeats; ++run) {
            // About a second per run.
            const auto start = std::chrono::steady_clock::now();
            int calls = 0;
            double seconds = 0;
            do {
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b.data(), k, 0.0f, c.data(),
                            n);
                ++calls;
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            } while (seconds < 1.0);
            best = run == 0 ? seconds / calls : std::min(best, seconds / calls);
        }
        state.SetIterationTime(best);
        results.sgemmGflops = 2.0 * m * n * k / best * 1e-9;
    }
    openblas_set_num_threads(1);
    state.SetLabel(openblas_get_corename());
    state.counters["GFLOP/s"] = results.sgemmGflops;
}

void BM_TorchForward(benchmark::State& state)
{
    const int type = int(state.range(0)); // 0 float32, 1 bfloat16
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import torch")});
    if (!probe.waitForFinished(60'000) || probe.exitCode() != 0) {
        state.SkipWithError("python3-torch is not installed");
        return;
    }
    Fixture& f = fixture();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("weights.safetensors"));
    ArrayMap file = f.weights;
    file.emplace("input_ids", slice(f.ids, 0, 0, chunks).contiguous());
    saveSafetensors(path, file);
    Json torchConfiguration = {{"group_size", 64}, {"heads", 16},        {"kv_heads", 8},
                               {"head_dim", 128},  {"eps", 1e-6},        {"theta", 1000000.0},
                               {"layers", 28},     {"repeats", repeats}, {"dtype", type == 0 ? "float32" : "bfloat16"}};
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VX_TORCH_SCRIPT), path, QString::number(threadCount()),
                      QString::fromStdString(torchConfiguration.dump())});
        if (!python.waitForFinished(3'600'000) || python.exitCode() != 0) {
            state.SkipWithError(("torch failed: " + python.readAllStandardError().toStdString()).c_str());
            return;
        }
        const Json answer = json::parse(python.readAllStandardOutput().trimmed());
        results.torchSeconds[type] = answer.at("seconds").get<double>();
        results.torchPeakMegabytes[type] = answer.at("peak_megabytes").get<double>();
        state.SetIterationTime(results.torchSeconds[type]);
    }
    state.counters["tokens/s"] = double(chunks * chunkTokens) / results.torchSeconds[type];
    state.counters["peak RSS MB"] = results.torchPeakMegabytes[type];
}

QByteArray readGzip(const char* path)
{
    gzFile file = gzopen(path, "rb");
    QByteArray bytes;
    char buffer[1 << 16];
    int read = 0;
    while (file && (read = gzread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, read);
    if (file)
        gzclose(file);
    return bytes;
}

// The Qwen3 embedding model's tokenizer: the family's tokenizer, appending "<|endoftext|>".
std::shared_ptr<const Tokenizer> qwen3Tokenizer()
{
    Json data = json::parse(readGzip(VX_TOKENIZER_FIXTURES "/qwen3/tokenizer.json.gz"));
    QFile configurationFile(QStringLiteral(VX_TOKENIZER_FIXTURES "/qwen3/tokenizer_config.json"));
    configurationFile.open(QIODevice::ReadOnly);
    const Json configuration = json::parse(configurationFile.readAll());
    data["post_processor"] = Json::parse(R"({
        "type": "TemplateProcessing",
        "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "<|endoftext|>", "type_id": 0}}],
        "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 1}},
                 {"SpecialToken": {"id": "<|endoftext|>", "type_id": 1}}],
        "special_tokens": {"<|endoftext|>": {"id": "<|endoftext|>", "ids": [151643], "tokens": ["<|endoftext|>"]}}
    })");
    return std::make_shared<const Tokenizer>(configuration, data);
}

// Document-like chunks of about 512 tokens each.
QStringList documentChunks(const Tokenizer& tokenizer)
{
    const QStringList sentences{
        QStringLiteral("The quarterly report shows revenue growth of 12.5% across all regions."),
        QStringLiteral("Die Besprechung wurde auf Donnerstag um 14:30 Uhr verschoben."),
        QStringLiteral("Please review the attached contract before signing it on page 7."),
        QStringLiteral("Le projet sera livré en trois phases, la première en mars 2026."),
        QStringLiteral("int main() { return compute(42, \"seed\") ? 0 : 1; }"),
        QStringLiteral("Our customers in Zürich, Köln and São Paulo asked for faster delivery."),
    };
    QStringList texts;
    int next = 0;
    for (std::int64_t i = 0; i < chunks; ++i) {
        QString text;
        while (tokenizer.encode(text).size() < std::size_t(chunkTokens - 20))
            text += sentences[next++ % sentences.size()] + QLatin1Char(' ');
        texts << text;
    }
    return texts;
}

void BM_RunnerEmbed(benchmark::State& state)
{
    Fixture& f = fixture();
    auto tokenizer = qwen3Tokenizer();
    const QStringList texts = documentChunks(*tokenizer);
    auto container = std::make_shared<ModelContainer>(f.model, tokenizer);
    EmbeddingRunner runner(container);
    qint64 tokens = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Embeddings result = QCoro::waitFor(runner.embed(texts));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tokens = result.usage.totalTokens;
        state.SetIterationTime(seconds);
    }
    results.runnerTokensPerSecond = double(tokens) / seconds;
    state.counters["tokens"] = double(tokens);
    state.counters["tokens/s"] = results.runnerTokensPerSecond;
}

BENCHMARK(BM_Qwen3Forward)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SgemmReference)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TorchForward)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Qwen3ForwardMemory)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RunnerEmbed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void printRatios()
{
    const Results& r = results;
    const double tokens = double(chunks * chunkTokens);
    std::printf("\n%lld x %lld tokens on %d threads; OpenBLAS kernel %s\n", static_cast<long long>(chunks),
                static_cast<long long>(chunkTokens), threadCount(), openblas_get_corename());
    if (r.oursSeconds <= 0)
        return;
    const double ours = tokens / r.oursSeconds;
    const char* types[] = {"float32", "bfloat16"};
    const double goals[] = {4.0, 2.5};
    for (int type = 0; type < 2; ++type)
        if (r.torchSeconds[type] > 0)
            std::printf("forward, tokens/s: ours %.0f vs torch %s %.0f: %.2fx (goal >= %.1fx)\n", ours, types[type],
                        tokens / r.torchSeconds[type], r.torchSeconds[type] / r.oursSeconds, goals[type]);
    if (r.sgemmGflops > 0)
        std::printf("forward %.0f GFLOP/s / OpenBLAS sgemm %.0f GFLOP/s: %.2f (goal >= 0.9)\n", r.oursGflops, r.sgemmGflops,
                    r.oursGflops / r.sgemmGflops);
    std::printf("peak resident memory of the forward: %.0f MB (goal < 600, flat in the batch size)", r.peakMegabytes);
    for (int type = 0; type < 2; ++type)
        if (r.torchPeakMegabytes[type] > 0)
            std::printf("; torch %s %.0f MB", types[type], r.torchPeakMegabytes[type]);
    std::printf("\n");
    for (const auto& [rows, peak] : r.peakByBatch)
        std::printf("  peak with %lld chunks in the batch: %.0f MB\n", static_cast<long long>(rows), peak);
    if (r.runnerTokensPerSecond > 0)
        std::printf("EmbeddingRunner::embed: %.0f tokens/s\n", r.runnerTokensPerSecond);
}

} // namespace
} // namespace vx::embeddings

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // As the model pool sets it in the application.
    auto& memory = vx::embeddings::MemoryControls::system();
    memory.setCacheLimit(memory.memoryLimit() / 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vx::embeddings::printRatios();
    return 0;
}
