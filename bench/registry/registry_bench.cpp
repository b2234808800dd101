// Registry hive against the plainest store SQLite allows: one table of
// (path, name) -> data with a statement prepared once, same journal and sync
// settings. Prints the time ratios at the end.

#include "platform/RegistryHive.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

namespace {
// main sets this to a temporary directory that lives until main returns. Both stores create their
// files there, so it must be set before any benchmark runs.
QTemporaryDir* gDir = nullptr;
const QString kKey = QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater");

// Opens the hive file in the temporary directory and writes DWORDs Value0 to Value99 under kKey.
// The file persists between benchmarks, so a later call rewrites the same 100 values.
std::shared_ptr<RegistryHive> FilledHive()
{
    auto hive = RegistryHive::Open(gDir->filePath(QStringLiteral("bench.sqlite3")));
    for (int i = 0; i < 100; ++i)
        hive->WriteValue(kKey, RegValue::MakeDword(QStringLiteral("Value%1").arg(i), uint32_t(i)));
    return hive;
}

// The reference store: one table keyed by (path, name), with its read and write statements
// prepared once in the constructor and rebound on each call.
struct PlainStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    PlainStore()
    {
        sqlite3_open(gDir->filePath(QStringLiteral("plain.sqlite3")).toUtf8().constData(), &db);
        // CREATE TABLE IF NOT EXISTS lets a second PlainStore in the same run reopen the file that
        // an earlier benchmark created.
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                     "CREATE TABLE IF NOT EXISTS kv(path TEXT, name TEXT, data, PRIMARY KEY(path, name))",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT data FROM kv WHERE path = ? AND name = ?", -1, &read, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv VALUES(?, ?, ?)", -1, &write, nullptr);
        // Seeds the same 100 names and values that FilledHive writes to the hive.
        for (int i = 0; i < 100; ++i)
            Write(("Value" + std::to_string(i)).c_str(), i);
    }
    ~PlainStore()
    {
        sqlite3_finalize(read);
        sqlite3_finalize(write);
        sqlite3_close(db);
    }
    // Each call is its own BEGIN IMMEDIATE ... COMMIT transaction, so every benchmark iteration
    // pays one full commit under synchronous = FULL.
    void Write(const char* name, int value)
    {
        // Only the path is case-folded; the name is bound as given.
        const QByteArray path = kKey.toCaseFolded().toUtf8();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the temporary `path` may be destroyed
        // once the call returns.
        sqlite3_bind_text(write, 1, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(write, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(write, 3, value);
        sqlite3_step(write);
        // Resetting after the step returns the statement to its start, so the next call can bind
        // new values to it.
        sqlite3_reset(write);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    int Read(const char* name)
    {
        const QByteArray path = kKey.toCaseFolded().toUtf8();
        sqlite3_bind_text(read, 1, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(read, 2, name, -1, SQLITE_TRANSIENT);
        // Returns -1 when no row matches.
        const int value = sqlite3_step(read) == SQLITE_ROW ? sqlite3_column_int(read, 0) : -1;
        sqlite3_reset(read);
        return value;
    }
};

void BM_HiveRead(benchmark::State& state)
{
    auto hive = FilledHive();
    for (auto _ : state)
        benchmark::DoNotOptimize(hive->ReadValue(kKey, QStringLiteral("value50")));
}

void BM_PlainSqliteRead(benchmark::State& state)
{
    PlainStore store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Read("Value50"));
}

void BM_HiveWrite(benchmark::State& state)
{
    auto hive = FilledHive();
    uint32_t n = 0;
    for (auto _ : state)
        hive->WriteValue(kKey, RegValue::MakeDword(QStringLiteral("Value7"), ++n));
}

void BM_PlainSqliteWrite(benchmark::State& state)
{
    PlainStore store;
    int n = 0;
    for (auto _ : state)
        store.Write("Value7", ++n);
}

BENCHMARK(BM_HiveRead);
BENCHMARK(BM_PlainSqliteRead);
BENCHMARK(BM_HiveWrite);
BENCHMARK(BM_PlainSqliteWrite);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records each run's adjusted real time under its benchmark name, then lets the console
    // reporter print as usual.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            FTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        for (const char* op : {"Read", "Write"}) {
            const auto hive = FTimes.find(std::string("BM_Hive") + op);
            const auto plain = FTimes.find(std::string("BM_PlainSqlite") + op);
            // The ratio is skipped when either benchmark of the pair did not run, for example when
            // a filter on the command line excluded it.
            if (hive == FTimes.end() || plain == FTimes.end())
                continue;
            std::printf("ratio %s: registry hive / plain SQLite table = %.2f\n", op, hive->second / plain->second);
        }
    }

private:
    std::map<std::string, double> FTimes;
};
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    gDir = &dir;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The custom reporter fills its map during the runs, so PrintRatios must come after this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
