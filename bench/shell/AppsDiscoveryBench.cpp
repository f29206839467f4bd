// The scan of one application folder holding 5,000 desktop entries (in 50 sub-folders of
// 100, each entry about 3 KB with localized names and comments, as the desktop's are): the
// walk, the reads and the parsing, on one thread.
#include "shell/apps/AppsDiscoveryService.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>

using namespace vx;

namespace {

constexpr int kEntries = 5000;

const QTemporaryDir& folderOfEntries()
{
    static const QTemporaryDir folder = [] {
        QTemporaryDir made;
        const char* languages[] = {"ar", "bg", "ca",       "cs", "da", "de", "el",    "en_GB", "es",   "et",
                                   "eu", "fi", "fr",       "gl", "he", "hr", "hu",    "id",    "it",   "ja",
                                   "ko", "lt", "nb",       "nl", "pl", "pt", "pt_BR", "ro",    "ru",   "sk",
                                   "sl", "sr", "sr@latin", "sv", "tr", "uk", "vi",    "zh_CN", "zh_TW"};
        for (int i = 0; i < kEntries; ++i) {
            const QString sub = made.filePath(QStringLiteral("vendor%1").arg(i / 100));
            QDir().mkpath(sub);
            QByteArray text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Application " + QByteArray::number(i)
                              + "\nGenericName=Tool\nComment=Does something useful\n";
            for (const char* language : languages) {
                text += QByteArray("Name[") + language + "]=Anwendung " + QByteArray::number(i) + "\n";
                text += QByteArray("Comment[") + language + "]=Macht etwas Nützliches mit Dateien\n";
            }
            text += "Exec=/usr/bin/app" + QByteArray::number(i) + " %U\nIcon=app" + QByteArray::number(i)
                    + "\nTerminal=false\nCategories=Utility;\nMimeType=text/plain;\n"
                      "\n[Desktop Action new-window]\nName=New Window\nExec=/usr/bin/app --new-window\n";
            QFile file(sub + QStringLiteral("/org.example.App%1.desktop").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
        return made;
    }();
    return folder;
}

void scanOf5000Entries(benchmark::State& state)
{
    const QString folder = folderOfEntries().path();
    qsizetype found = 0;
    for (auto _ : state) {
        const DesktopEntrySet entries = AppsDiscoveryService::scanDirectory(folder);
        found = entries.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["entries"] = double(found);
    state.counters["per_entry"] = benchmark::Counter(double(found) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(scanOf5000Entries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
