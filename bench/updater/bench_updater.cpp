// The update engines against the system tools on the same files, in one run:
//   BuildFileList of 20 000 files     vs  find -iname with the same patterns
//   full share update, 2 000 files    vs  cp -a, then sync -f of the target
//                                         (the update flushes what it wrote)
//   no-op share update, 20 000 files  vs  rsync -a --dry-run
// Each figure is the best of several rounds on a warm page cache. The peak
// memory of this process is printed at the end.
//
// Usage: bench_updater [work folder] [MiB of the full update, default 500] [inventory|noop|full]

#include "client/updater/engine/FilesList.h"
#include "client/updater/engine/UpdateFromShare.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

double Seconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    if (prepare)
        prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best times of ours and theirs, the rounds taken in turn so that a busy
// moment of a shared machine hits both alike.
std::pair<double, double> BestOfTurns(int rounds, const std::function<void()>& prepare,
                                      const std::function<void()>& ours, const std::function<void()>& theirs)
{
    double a = 1e30, b = 1e30;
    for (int i = 0; i < rounds; ++i) {
        a = std::min(a, Seconds(prepare, ours));
        b = std::min(b, Seconds(prepare, theirs));
    }
    return {a, b};
}

void Run(const QString& command)
{
    if (std::system(command.toUtf8().constData()) != 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(command));
        std::exit(1);
    }
}

QString Quote(const QString& s)
{
    QString q = s;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

void Write(const QString& path, const QByteArray& data, time_t mtime)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    f.write(data);
    f.close();
    const struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}

// A tree of ACount files: some at the top (*.ocx), the rest in
// Lib/<a..>/<b..>/*.dat and Reports/*.frx, with some files the masks skip.
void MakeTree(const QString& root, int count, qint64 totalBytes)
{
    QDir().mkpath(root);
    Write(root + QStringLiteral("/hostbridge.so"), "bridge", 1600000000);
    const qint64 each = count > 0 ? totalBytes / count : 0;
    QByteArray data(int(std::max<qint64>(each, 16)), 'x');
    for (int i = 0; i < count; ++i) {
        QString dir;
        QString name;
        if (i % 10 == 0) {
            dir = root;
            name = QStringLiteral("Comp%1.OCX").arg(i);
        } else if (i % 10 == 1) {
            dir = root + QStringLiteral("/Reports");
            name = QStringLiteral("list%1.frx").arg(i);
        } else {
            dir = root + QStringLiteral("/Lib/d%1/s%2").arg(i % 7).arg(i % 13);
            name = QStringLiteral("data%1.%2").arg(i).arg(i % 5 == 0 ? QStringLiteral("txt") : QStringLiteral("DAT"));
        }
        QDir().mkpath(dir);
        data[0] = char('a' + i % 26);
        Write(dir + QLatin1Char('/') + name, data, 1600000000 + i);
    }
}

const QString ResData = QStringLiteral("<R><RESOURCE><RESOURCE NAME=\"ALL\" REQUIRED=\"1\"><ITEM>"
                                       "<ITEM PATH=\"*.ocx\"/><ITEM PATH=\"hostbridge.so\"/><ITEM "
                                       "PATH=\"Reports\\*.frx\"/><ITEM PATH=\"Lib\\*\\*\\*.dat\"/>"
                                       "</ITEM></RESOURCE></RESOURCE></R>");

// The same patterns for find: one expression per mask, depth fixed by its parts.
QString FindCommand(const QString& root)
{
    const QString r = Quote(root);
    return QStringLiteral("{ find %1 -mindepth 1 -maxdepth 1 -type f \\( -iname '*.ocx' -o -iname hostbridge.so \\);"
                          " find %1 -mindepth 2 -maxdepth 2 -type f -ipath %2 -iname '*.frx';"
                          " find %1 -mindepth 4 -maxdepth 4 -type f -ipath %3 -iname '*.dat'; } > /dev/null")
        .arg(r, Quote(root + QStringLiteral("/reports/*")), Quote(root + QStringLiteral("/lib/*/*/*")));
}

long PeakMiB()
{
    struct rusage ru;
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

void Report(const char* what, double ours, double theirs, const char* tool, double target)
{
    std::printf("%-40s ours %8.3f s  %-22s %8.3f s  ratio %5.2f (target <= %.1f) %s\n", what, ours, tool, theirs,
                ours / theirs, target, ours / theirs <= target ? "OK" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const qint64 fullMiB = argc > 2 ? std::atoll(argv[2]) : 500;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    auto wanted = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    QTemporaryDir work(base + QStringLiteral("/bench_updater-XXXXXX"));
    const QString w = work.path();

    // 1. Inventory of 20 000 files.
    const QString big = w + QStringLiteral("/big");
    MakeTree(big, 20000, 20000 * 16);
    const QStringList masks{QStringLiteral("*.ocx"), QStringLiteral("hostbridge.so"), QStringLiteral("Reports\\*.frx"),
                            QStringLiteral("Lib\\*\\*\\*.dat")};
    int listed = 0;
    if (wanted("inventory")) {
        const auto [ours1, find1] = BestOfTurns(
            11, nullptr,
            [&] {
                TFilesList list;
                list.BuildFileList(masks, big);
                listed = list.Count();
            },
            [&] { Run(FindCommand(big)); });
        std::printf("inventory lists %d files\n", listed);
        Report("BuildFileList, 20000 files", ours1, find1, "find -iname", 1.5);
    }

    // 2. No-op update of the same 20 000 files: the installation is a copy.
    const QString same = w + QStringLiteral("/same");
    if (wanted("noop")) {
        Run(QStringLiteral("cp -a %1 %2").arg(Quote(big), Quote(same)));
        const auto [ours2, rsync2] = BestOfTurns(
            7, nullptr,
            [&] {
                TUpdateFromShare engine(big, false, same, ResData);
                engine.UpdateResources({QStringLiteral("ALL")});
            },
            [&] { Run(QStringLiteral("rsync -a --dry-run %1/ %2/").arg(Quote(big), Quote(same))); });
        Report("no-op share update, 20000 files", ours2, rsync2, "rsync -a --dry-run", 2.0);
    }
    Run(QStringLiteral("rm -rf %1 %2").arg(Quote(big), Quote(same)));

    // 3. Full update of 2 000 files into an empty installation.
    const QString share = w + QStringLiteral("/share");
    const QString target = w + QStringLiteral("/target");
    if (wanted("full")) {
        MakeTree(share, 2000, fullMiB * 1024 * 1024);
        auto clear = [&] { Run(QStringLiteral("rm -rf %1; sync").arg(Quote(target))); };
        const auto [ours3, cp3] = BestOfTurns(
            5, clear,
            [&] {
                TUpdateFromShare engine(share, false, target, ResData);
                engine.UpdateResources({QStringLiteral("ALL")});
            },
            [&] { Run(QStringLiteral("cp -a %1 %2 && sync -f %2").arg(Quote(share), Quote(target))); });
        char what[64];
        std::snprintf(what, sizeof what, "full share update, 2000 files, %lld MiB", static_cast<long long>(fullMiB));
        Report(what, ours3, cp3, "cp -a + sync -f", 1.3);
        clear();
    }

    std::printf("peak memory %ld MiB (target < 100) %s\n", PeakMiB(), PeakMiB() < 100 ? "OK" : "MISSED");
    return 0;
}
