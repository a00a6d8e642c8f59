// What looking for damage costs when the database is opened: SQLite's quick check of every
// page, done read-only before the file is used, beside the rest of the open (schema, repairs,
// defaults) and beside reading the whole file once (the least any check of every page costs).
// The database holds 20,000 messages of about 400 characters with their full-text index, a
// heavy user's year.
//
// Target: the check within 4x reading every page of the file. The program exits with 1 when a
// target is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "common/Id.h"
#include "storage/DatabaseManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

constexpr int kMessages = 20000;

QString sentence(std::mt19937 &rng)
{
    static const char *const words[]
        = {"design", "review", "the", "plan", "needs", "a", "second", "look", "before", "we", "ship", "it",
            "tomorrow", "会議", "設計", "確認", "します", "because", "tests", "fail"};
    std::uniform_int_distribution<int> pick(0, 19);
    QString text;
    while (text.size() < 400) {
        text += QString::fromUtf8(words[pick(rng)]);
        text += QLatin1Char(' ');
    }
    return text;
}

const QString &databasePath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.path() + QStringLiteral("/Colloquin.db");
        auto manager = DatabaseManager::openOnDisk(file);
        SQLiteDatabase &db = manager->db();
        db.execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S', 'Plans')"));
        db.execute(QStringLiteral("INSERT INTO agents (id, name, connector) VALUES ('A', 'Ann', 'claude')"));
        std::mt19937 rng(7);
        db.transaction([&] {
            for (int i = 0; i < kMessages; ++i) {
                db.execute(QStringLiteral("INSERT INTO messages (id, session_id, role, agent_id, content) "
                                          "VALUES (?, 'S', 'agent', 'A', ?)"),
                    {SQLiteValue::text(newId()), SQLiteValue::text(sentence(rng))});
            }
        });
        return file;
    }();
    return path;
}

void BM_QuickCheck(benchmark::State &state)
{
    const QString path = databasePath();
    for (auto _ : state)
        SQLiteDatabase::checkIntegrity(path);
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond);

// The floor: every page of the file read once, a page at a time, as a check of every page must.
void BM_ReadEveryPage(benchmark::State &state)
{
    const QString path = databasePath();
    char page[4096];
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        qint64 total = 0;
        for (qint64 got = file.read(page, sizeof page); got > 0; got = file.read(page, sizeof page))
            total += got;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadEveryPage)->Unit(benchmark::kMillisecond);

// The whole open as the application does it, check included.
void BM_OpenOnDisk(benchmark::State &state)
{
    const QString path = databasePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(DatabaseManager::openOnDisk(path));
}
BENCHMARK(BM_OpenOnDisk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!BenchMain::initialize(argc, argv))
        return 1;
    RatioReporter reporter({
        {"quick check vs reading every page", "BM_QuickCheck", "BM_ReadEveryPage", 4.0},
        // Informative: the whole open, check included, beside the check alone.
        {"whole open vs its check", "BM_OpenOnDisk", "BM_QuickCheck", 2.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.printRatios() ? 0 : 1;
}
