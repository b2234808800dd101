// Orthova's speed against hunspell on a 20 000-word mixed Russian/English
// text: the first full check (against `hunspell -l` over the same words),
// the user-interface thread's share of a cycle, the dictionary's load time
// and memory (against libhunspell loading the same files), and, with 1% of
// the words misspelt, the time to the mistakes state and its suggestion part.
#include "spellcheck/orthova/Orthova.h"
#include "spellcheck/orthova/SpellCheckInfo.h"
#include "spellcheck/orthova/SpellControllThread.h"
#include "spellcheck/orthova/SpellDictionary.h"
#include "spellcheck/orthova/WordSplitter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <hunspell.h>
#include <unistd.h>

using namespace orthova;

namespace {

constexpr int kWords = 20000;
const QString kSystem = "/usr/share/hunspell/";

QString BinDir()
{
    return QCoreApplication::applicationDirPath();
}

long RssKb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

bool Plain(const QString& w)
{
    if (w.size() < 2)
        return false;
    for (QChar c : w)
        if (!IsLetter(c))
            return false;
    return true;
}

QStringList Stems(const QString& dic, int every)
{
    QFile f(dic);
    f.open(QIODevice::ReadOnly);
    f.readLine();
    QStringList stems;
    for (int i = 0; !f.atEnd(); ++i) {
        const QString w = QString::fromUtf8(f.readLine()).trimmed().section('/', 0, 0);
        if (i % every == 0 && Plain(w))
            stems << w;
    }
    return stems;
}

// 20 000 correct words, three Russian to two English, with punctuation.
QStringList MakeWords(ISpellDictionary& d)
{
    QStringList ru, en;
    for (const QString& w : Stems(kSystem + "ru_RU.dic", 7))
        if (d.Spell(w))
            ru << w;
    for (const QString& w : Stems(kSystem + "en_US.dic", 3))
        if (d.Spell(w))
            en << w;
    QRandomGenerator random(2026);
    QStringList words;
    for (int i = 0; i < kWords; ++i) {
        const QStringList& from = random.bounded(5) < 3 ? ru : en;
        words << from[random.bounded(int(from.size()))];
    }
    return words;
}

QString MakeText(const QStringList& words)
{
    QString text;
    for (int i = 0; i < words.size(); ++i) {
        text += words[i];
        text += (i % 15 == 14) ? ".\n" : (i % 7 == 6) ? ", " : " ";
    }
    return text;
}

// Misspells every hundredth word in a way the dictionary rejects.
QStringList Misspell(QStringList words, ISpellDictionary& d)
{
    for (int i = 50; i < words.size(); i += 100) {
        QString w = words[i];
        for (int k = 1; k < w.size(); ++k) {
            QString wrong = w;
            wrong.insert(k, w[k]);
            if (!d.Spell(wrong)) {
                words[i] = wrong;
                break;
            }
        }
    }
    return words;
}

double RunSeconds(const QString& program, const QStringList& args, const QString& input, QByteArray* out = nullptr)
{
    QProcess p;
    p.setStandardInputFile(input);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (out)
        *out = p.readAllStandardOutput();
    return s;
}

double Best(int runs, const std::function<double()>& f)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, f());
    return best;
}

// Child mode: load one dictionary and print "seconds rss_kb".
int LoadOnly(const QString& what)
{
    const long before = RssKb();
    QElapsedTimer t;
    t.start();
    std::vector<Hunhandle*> engines;
    ISpellDictionaryPtr ours;
    if (what == "orthova") {
        ours = GetSpellDictionary();
    } else if (what == "merged") {
        engines.push_back(Hunspell_create((BinDir() + "/dict/ru-en.aff").toUtf8(), (BinDir() + "/dict/ru-en.dic").toUtf8()));
    } else {
        engines.push_back(Hunspell_create((kSystem + "ru_RU.aff").toUtf8(), (kSystem + "ru_RU.dic").toUtf8()));
        engines.push_back(Hunspell_create((kSystem + "en_US.aff").toUtf8(), (kSystem + "en_US.dic").toUtf8()));
    }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%.3f %ld\n", s, RssKb() - before);
    for (Hunhandle* h : engines)
        Hunspell_destroy(h);
    return 0;
}

QPair<double, double> MeasureLoad(const QString& what)
{
    double best = 1e9, mem = 0;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"--load-only", what});
        p.waitForFinished(-1);
        const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
        best = std::min(best, parts.value(0).toDouble());
        mem = parts.value(1).toDouble() / 1024.0;
    }
    return {best, mem};
}

struct FormRun {
    TSpellControllThread::TCycleTimes first;
    double toMistakes = 0;
    TSpellControllThread::TCycleTimes mistakesCycle;
};

bool Wait(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One form with the text; first cycle, then (optionally) the misspelt text.
FormRun RunForm(const QString& text, const QString& misspelt)
{
    FormRun run;
    QWidget form;
    form.resize(600, 400);
    auto* edit = new QPlainTextEdit(&form);
    edit->setObjectName("Text");
    edit->setPlainText(text);
    auto* component = new TOrthova(&form);
    component->SetVisualComponents("Text");
    form.show();
    TSpellControllThread* thread = component->CheckingThread();
    Wait([&] { return thread->Cycles() >= 1; });
    run.first = thread->LastCycleTimes();
    if (!misspelt.isEmpty()) {
        QElapsedTimer t;
        t.start();
        edit->setPlainText(misspelt);
        const int before = thread->Cycles();
        Wait([&] { return component->Frame()->SpellNOk()->isVisibleTo(component->Frame()); });
        run.toMistakes = t.nsecsElapsed() / 1e9;
        Wait([&] { return thread->Cycles() > before; }); // the cycle that found them
        run.mistakesCycle = thread->LastCycleTimes();
    }
    TSpellControllThread::StopAll();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--load-only") {
        QCoreApplication app(argc, argv);
        return LoadOnly(argv[2]);
    }
    QApplication app(argc, argv);
    const QString dictBase = BinDir() + "/dict/ru-en";

    std::printf("Orthova benchmark (%d words, 3:2 Russian/English)\n\n", kWords);
    const auto oursLoad = MeasureLoad("orthova");
    const auto mergedLoad = MeasureLoad("merged");
    const auto pairLoad = MeasureLoad("pair");
    std::printf("dictionary load           time      memory\n");
    std::printf("  Orthova (bridge)      %6.3f s  %6.1f MB\n", oursLoad.first, oursLoad.second);
    std::printf("  libhunspell, ru-en    %6.3f s  %6.1f MB   ratio %.2f / %.2f\n", mergedLoad.first,
                mergedLoad.second, oursLoad.first / mergedLoad.first, oursLoad.second / mergedLoad.second);
    std::printf("  libhunspell, ru + en  %6.3f s  %6.1f MB   (the two Debian dictionaries side by side)\n\n",
                pairLoad.first, pairLoad.second);

    ISpellDictionaryPtr dictionary = GetSpellDictionary();
    const QStringList words = MakeWords(*dictionary);
    const QString text = MakeText(words);
    const QString misspelt = MakeText(Misspell(words, *dictionary));
    QTemporaryDir dir;
    const QString textFile = dir.filePath("text.txt"), oneFile = dir.filePath("one.txt");
    QFile f(textFile);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    f.close();
    QFile one(oneFile);
    one.open(QIODevice::WriteOnly);
    one.write("дом\n");
    one.close();

    QByteArray flagged;
    const double hunspellAll = Best(3, [&] { return RunSeconds("hunspell", {"-d", dictBase, "-l"}, textFile, &flagged); });
    const double hunspellLoad = Best(3, [&] { return RunSeconds("hunspell", {"-d", dictBase, "-l"}, oneFile); });
    const double hunspellCheck = hunspellAll - hunspellLoad;
    std::printf("first full check of the text (dictionary loaded)\n");
    std::printf("  hunspell -l: %.3f s in all, %.3f s without its load; words it flags: %d\n", hunspellAll,
                hunspellCheck, int(flagged.count('\n')));

    TSpellControllThread::SetCyclePause(500);
    FormRun best;
    best.first.total = 1LL << 60;
    for (int i = 0; i < 3; ++i) {
        FormRun run = RunForm(text, QString());
        if (run.first.total < best.first.total)
            best = run;
    }
    std::printf("  Orthova first cycle: %.3f s   ratio to hunspell -l: %.2f\n", best.first.total / 1e6,
                best.first.total / 1e6 / hunspellCheck);
    std::printf("  user-interface thread in that cycle: %.2f ms (%.1f%%)\n\n", best.first.ui / 1e3,
                100.0 * best.first.ui / best.first.total);

    std::printf("1%% misspelt (%d words): text change to mistakes state\n", kWords / 100);
    const int cores = QThread::idealThreadCount();
    for (int engines : {0, 3, std::max(4, cores - 1)}) {
        TSpellDictionaryConfig::SetSuggestionEngines(engines);
        if (engines > 0)
            RunForm(text, misspelt); // loads the extra engines once
        FormRun m = RunForm(text, misspelt);
        std::printf("  %d extra engine(s): %6.3f s; that cycle %6.3f s, suggestions %6.3f s (%.0f%%), "
                    "user-interface thread %.2f ms\n",
                    engines, m.toMistakes, m.mistakesCycle.total / 1e6, m.mistakesCycle.suggestions / 1e6,
                    100.0 * m.mistakesCycle.suggestions / std::max<qint64>(1, m.mistakesCycle.total),
                    m.mistakesCycle.ui / 1e3);
    }
    std::printf("  extra engines use about %.0f MB each (one dictionary load)\n", mergedLoad.second);
    return 0;
}
