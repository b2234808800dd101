// Orthova's speed against hunspell on a 20 000-word mixed Russian/English
// text: the dictionary's load time and memory (against libhunspell loading
// the same files), the first full check (against `hunspell -l` over the same
// words), and, with 1% of the words misspelt, the time from the text change
// to the mistakes state (against the same change to a text without mistakes),
// a word's suggestions on demand (against libhunspell's suggest for that
// word) and the user-interface thread's share of each cycle.
#include "spellcheck/widgets/Orthova.h"
#include "spellcheck/widgets/SpellCheckInfo.h"
#include "spellcheck/widgets/SpellControllThread.h"
#include "spellcheck/core/SpellDictionary.h"
#include "spellcheck/core/WordSplitter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <hunspell.h>
#include <unistd.h>

using namespace orthova;

namespace {

// The generated text's length in words; the number of misspelt words below is kWords / 100.
constexpr int kWords = 20000;
// The system hunspell directory, read for word stems and for the "pair" load.
const QString kSystem = "/usr/share/hunspell/";

QString BinDir()
{
    return QCoreApplication::applicationDirPath();
}

// statm's second field is the resident size in pages, and multiplying by the page size in KiB
// gives KiB: 5000 pages × 4 = 20000 KiB. Returns 0 when the file cannot be read.
long RssKb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Accepts words of at least two characters in which IsLetter holds for every character.
bool Plain(const QString& w)
{
    if (w.size() < 2)
        return false;
    for (QChar c : w)
        if (!IsLetter(c))
            return false;
    return true;
}

// Skips the .dic file's first line, cuts each entry at '/', and keeps every `every`-th entry that
// Plain accepts: entries 0, 7, 14, ... for every = 7.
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
    // Only stems that our dictionary accepts are kept, so the unaltered text contains no word it
    // rejects.
    for (const QString& w : Stems(kSystem + "ru_RU.dic", 7))
        if (d.Spell(w))
            ru << w;
    for (const QString& w : Stems(kSystem + "en_US.dic", 3))
        if (d.Spell(w))
            en << w;
    QRandomGenerator random(2026);
    QStringList words;
    for (int i = 0; i < kWords; ++i) {
        // bounded(5) < 3 holds for 0, 1 and 2 out of 0 to 4, so Russian is chosen three times in
        // five. The fixed seed makes the same text on every run.
        const QStringList& from = random.bounded(5) < 3 ? ru : en;
        words << from[random.bounded(int(from.size()))];
    }
    return words;
}

// The separator after word i is ".\n" when i % 15 == 14, else ", " when i % 7 == 6, else " ":
// index 6 gets ", ", index 14 gets ".\n", and index 104 gets ".\n".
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
    // Indices 50, 150, ... give 200 of the 20 000 words. For each, the loop doubles one letter at
    // a time from the second on ("дом" becomes "доом" first) and keeps the first form the
    // dictionary rejects. A word for which every doubling passes stays as it was.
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

// The child reads `input` as stdin and is waited for without a limit. The time includes process
// start-up and the dictionary load; stdout is returned only when `out` is given.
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

// Returns the smallest time that f reports over `runs` calls.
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
    // Runs in a child process, so each load starts in a fresh address space; memory is the
    // difference in resident size from before the load to after it.
    const long before = RssKb();
    QElapsedTimer t;
    t.start();
    std::vector<Hunhandle*> engines;
    ISpellDictionaryPtr ours;
    if (what == "orthova") {
        ours = GetSpellDictionary();
    } else if (what == "merged") {
        engines.push_back(
            Hunspell_create((BinDir() + "/dict/ru-en.aff").toUtf8(), (BinDir() + "/dict/ru-en.dic").toUtf8()));
    } else {
        engines.push_back(Hunspell_create((kSystem + "ru_RU.aff").toUtf8(), (kSystem + "ru_RU.dic").toUtf8()));
        engines.push_back(Hunspell_create((kSystem + "en_US.aff").toUtf8(), (kSystem + "en_US.dic").toUtf8()));
    }
    // Time and memory are taken before the hunspell handles are destroyed, so their memory is
    // counted. The Orthova dictionary is still held when the figures are printed.
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%.3f %ld\n", s, RssKb() - before);
    for (Hunhandle* h : engines)
        Hunspell_destroy(h);
    return 0;
}

// Starts this executable with --load-only three times. The time is the best of the three; the
// memory is the last child's figure, in MiB.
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

// Polls `done` while handling events in 1 ms slices, so signals from the checking thread reach
// this thread. Returns false after 120 s.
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

enum class Shown { Mistakes, Hidden };

// A form with one memo that has held a long text before (the first read of
// a long text into fresh memory costs extra, see `warm`) and is empty now:
// the time from giving it `text` to the end of the cycle that shows the
// overlay's state, and the figures of that cycle and of later ones.
struct ChangeRun {
    double seconds = 0;
    bool shown = false;                        // the state was the one expected
    TSpellControllThread::TCycleTimes warm;    // the form's first long text
    TSpellControllThread::TCycleTimes cycle;   // the measured change
    TSpellControllThread::TCycleTimes steady;  // a later cycle without a change
    TSpellControllThread::TCycleTimes retyped; // one more word typed: menu rebuilt
};

// Builds a form whose QPlainTextEdit is found by TOrthova through its object name "Text". It then
// gives the memo a long text, clears it, sets the measured text, waits for two idle cycles and
// appends one word, recording the cycle figures after each step.
ChangeRun RunChange(const QString& warmText, const QString& text, Shown expected)
{
    ChangeRun run;
    QWidget form;
    form.resize(600, 400);
    auto* edit = new QPlainTextEdit(&form);
    edit->setObjectName("Text");
    auto* component = new TOrthova(&form);
    component->SetVisualComponents("Text");
    form.show();
    TSpellControllThread* thread = component->CheckingThread();
    TSpellCheckInfo* frame = component->Frame();
    // Two full cycles pass before any change, so the thread is already running when the steps
    // start.
    Wait([&] { return thread->Cycles() >= 2; });
    // Hidden when the frame is not visible, Mistakes when its SpellNOk indicator is, otherwise
    // nullopt. nullopt never equals `expected`, so `shown` ends up false.
    auto state = [&]() -> std::optional<Shown> {
        if (!frame->isVisibleTo(&form))
            return Shown::Hidden;
        if (frame->SpellNOk()->isVisibleTo(frame))
            return Shown::Mistakes;
        return std::nullopt; // still as placed
    };
    // Each step waits for the cycle that saw the change.
    auto change = [&](const std::function<void()>& edit) {
        // The change count is read before the edit, so the wait ends at the first change cycle
        // completed after it.
        const int changes = thread->ChangeCycles();
        QElapsedTimer t;
        t.start();
        edit();
        Wait([&] { return thread->ChangeCycles() > changes; });
        return t.nsecsElapsed() / 1e9;
    };
    change([&] { edit->setPlainText(warmText); });
    run.warm = thread->LastChangeCycleTimes();
    // Clearing between the two long texts makes the measured step a real change while the memo has
    // already held a long text once.
    change([&] { edit->clear(); });
    run.seconds = change([&] { edit->setPlainText(text); });
    run.cycle = thread->LastChangeCycleTimes();
    run.shown = state() == expected;
    const int cycles = thread->Cycles();
    // Two more cycles after the measured one, so `steady` comes from a cycle that saw no change.
    Wait([&] { return thread->Cycles() >= cycles + 2; });
    run.steady = thread->LastCycleTimes();
    change([&] { edit->appendPlainText("Всё"); });
    run.retyped = thread->LastChangeCycleTimes();
    // All checking threads are stopped before the form and its components are destroyed on return.
    TSpellControllThread::StopAll();
    return run;
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values; for the 11 runs here it
    // takes index 5.
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double Seconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode is checked before any QApplication is made, so a load-only child never starts a
    // GUI application.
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
    std::printf("  libhunspell, ru-en    %6.3f s  %6.1f MB   ratio %.2f / %.2f\n", mergedLoad.first, mergedLoad.second,
                oursLoad.first / mergedLoad.first, oursLoad.second / mergedLoad.second);
    std::printf("  libhunspell, ru + en  %6.3f s  %6.1f MB   (the two Debian dictionaries side by side)\n\n",
                pairLoad.first, pairLoad.second);

    // This dictionary, in this process, chooses the words and their misspellings, so the texts
    // match what Orthova accepts and rejects.
    ISpellDictionaryPtr dictionary = GetSpellDictionary();
    const QStringList words = MakeWords(*dictionary);
    const QStringList misspeltWords = Misspell(words, *dictionary);
    const QString text = MakeText(words);
    const QString misspelt = MakeText(misspeltWords);
    QTemporaryDir dir;
    const QString textFile = dir.filePath("text.txt"), oneFile = dir.filePath("one.txt");
    QFile f(textFile);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    f.close();
    const QString misspeltFile = dir.filePath("misspelt.txt");
    QFile m(misspeltFile);
    m.open(QIODevice::WriteOnly);
    m.write(misspelt.toUtf8());
    m.close();
    QFile one(oneFile);
    one.open(QIODevice::WriteOnly);
    // A one-word input, so hunspell's run on it measures mainly start-up and dictionary load.
    one.write("дом\n");
    one.close();

    QByteArray flagged;
    const double hunspellAll = Best(3, [&] {
        return RunSeconds("hunspell", {"-d", dictBase, "-l"}, textFile, &flagged);
    });
    const double hunspellLoad = Best(3, [&] { return RunSeconds("hunspell", {"-d", dictBase, "-l"}, oneFile); });
    // The check alone is the whole run minus the load-only run: for example 0.9 s − 0.6 s = 0.3 s.
    const double hunspellCheck = hunspellAll - hunspellLoad;
    std::printf("first full check of the text (dictionary loaded)\n");
    std::printf("  hunspell -l: %.3f s in all, %.3f s without its load; words it flags: %d\n", hunspellAll,
                hunspellCheck, int(flagged.count('\n')));

    // The pause is cut to 1 ms so that the wait for the next cycle does not
    // blur the figures; the cycles themselves are as with the real pause.
    TSpellControllThread::SetCyclePause(1);
    QList<ChangeRun> clean, wrong;
    // Clean and misspelt runs alternate, so both kinds meet the machine in similar states; each
    // list ends with 11 runs.
    for (int i = 0; i < 11; ++i) {
        clean << RunChange(text, text, Shown::Hidden);
        wrong << RunChange(text, misspelt, Shown::Mistakes);
    }
    for (const QList<ChangeRun>* runs : {&clean, &wrong})
        for (const ChangeRun& r : *runs)
            if (!r.shown)
                std::printf("  (a run did not end in the state expected)\n");
    auto median = [](const QList<ChangeRun>& runs, const std::function<double(const ChangeRun&)>& of) {
        QList<double> v;
        for (const ChangeRun& r : runs)
            v << of(r);
        return Median(v);
    };
    // Cycle figures are divided by 1e6 for seconds here and by 1e3 for milliseconds below.
    const double cleanCycle = median(clean, [](const ChangeRun& r) { return r.cycle.total / 1e6; });
    std::printf("  Orthova, the cycle that checks it: %.3f s   ratio to hunspell -l: %.2f\n\n", cleanCycle,
                cleanCycle / hunspellCheck);

    // Only words that Misspell actually changed are collected, and the set keeps each distinct
    // form once.
    std::set<QString> distinct;
    for (int i = 0; i < misspeltWords.size(); ++i)
        if (misspeltWords[i] != words[i])
            distinct.insert(misspeltWords[i]);
    std::printf("1%% misspelt (%d words, %d different): text change to the end of the cycle that shows the\n"
                "overlay's state, median of %d\n",
                kWords / 100, int(distinct.size()), int(clean.size()));
    // Other work on the machine only ever adds to a run, so the best run
    // is the least disturbed one.
    auto best = [](const QList<ChangeRun>& runs) {
        double b = 1e9;
        for (const ChangeRun& r : runs)
            b = std::min(b, r.seconds);
        return b;
    };
    const double toHidden = median(clean, [](const ChangeRun& r) { return r.seconds; });
    const double toMistakes = median(wrong, [](const ChangeRun& r) { return r.seconds; });
    std::printf("                                          median     best\n");
    std::printf("  no misspelt word -> hidden (correct)   %7.3f s  %7.3f s\n", toHidden, best(clean));
    std::printf("  1%% misspelt     -> mistakes state      %7.3f s  %7.3f s\n", toMistakes, best(wrong));
    std::printf("  ratio                                  %7.2f    %7.2f   (target 1.2)\n", toMistakes / toHidden,
                best(wrong) / best(clean));
    // The same cycles as processor time of both threads, which the other
    // work on a busy machine does not blur.
    const double cleanCpu = median(clean, [](const ChangeRun& r) { return (r.cycle.cpu + r.cycle.uiCpu) / 1e6; });
    const double wrongCpu = median(wrong, [](const ChangeRun& r) { return (r.cycle.cpu + r.cycle.uiCpu) / 1e6; });
    std::printf("  as processor time of the cycle: %.3f s and %.3f s, ratio %.2f\n", cleanCpu, wrongCpu,
                wrongCpu / cleanCpu);
    // hunspell itself pays more for a misspelt word than for a correct one.
    const double hunspellMisspelt = Best(3,
                                         [&] {
                                             return RunSeconds("hunspell", {"-d", dictBase, "-l"}, misspeltFile);
                                         }) -
                                    hunspellLoad;
    std::printf("  for comparison, hunspell -l on the two texts: %.3f s and %.3f s, ratio %.2f\n\n", hunspellCheck,
                hunspellMisspelt, hunspellMisspelt / hunspellCheck);

    // Suggestions on demand: each word on a fresh dictionary (nothing kept
    // yet) against libhunspell's suggest on its own handle of the same files.
    const QStringList sample = QStringList(distinct.begin(), distinct.end()).mid(0, 20);
    // A separate libhunspell handle on the same ru-en files that the fresh dictionaries load.
    Hunhandle* reference = Hunspell_create((dictBase + ".aff").toUtf8(), (dictBase + ".dic").toUtf8());
    QList<double> oursFirst(sample.size(), 1e9), theirs(sample.size(), 1e9);
    double secondWorst = 0;
    for (int round = 0; round < 3; ++round) {
        // Re-initialising and taking a fresh dictionary every round means no suggestions are kept
        // from an earlier round. The Spell call makes the load happen before the first timed
        // suggestion.
        TSpellDictionaryConfig::Init("dict/ru-en.aff", "dict/ru-en.dic");
        ISpellDictionaryPtr fresh = GetSpellDictionary();
        fresh->Spell("дом");
        for (int i = 0; i < sample.size(); ++i) {
            const QByteArray bytes = sample[i].toUtf8();
            theirs[i] = std::min(theirs[i], Seconds([&] {
                                     char** list = nullptr;
                                     const int n = Hunspell_suggest(reference, &list, bytes.constData());
                                     Hunspell_free_list(reference, &list, n);
                                 }));
            oursFirst[i] = std::min(oursFirst[i], Seconds([&] { fresh->GetSuggestions(sample[i]); }));
            // A second request right after the first measures a word whose suggestions are already
            // held; the worst such time over all words and rounds is kept.
            secondWorst = std::max(secondWorst, Seconds([&] { fresh->GetSuggestions(sample[i]); }));
        }
    }
    Hunspell_destroy(reference);
    double oursSum = 0, theirsSum = 0, worstRatio = 0;
    for (int i = 0; i < sample.size(); ++i) {
        oursSum += oursFirst[i];
        theirsSum += theirs[i];
        // The per-word ratio uses each side's best of the three rounds.
        worstRatio = std::max(worstRatio, oursFirst[i] / theirs[i]);
    }
    std::printf("a word's suggestions on demand (%d misspelt words of the text, best of 3 each)\n", int(sample.size()));
    std::printf("  libhunspell suggest      %7.2f ms a word\n", 1e3 * theirsSum / sample.size());
    std::printf("  Orthova, first time      %7.2f ms a word   ratio %.2f (target 1.2; worst word %.2f)\n",
                1e3 * oursSum / sample.size(), oursSum / theirsSum, worstRatio);
    std::printf("  Orthova, second time     %7.4f ms at most   (target under 1 ms)\n\n", 1e3 * secondWorst);

    std::printf("user-interface thread per cycle (target under 5 ms), median of %d: elapsed, and its processor time\n",
                int(clean.size()));
    using Times = TSpellControllThread::TCycleTimes;
    struct Row {
        const char* what;
        const QList<ChangeRun>& runs;
        std::function<Times(const ChangeRun&)> of;
    };
    char built[64];
    // snprintf truncates the label to 63 characters if it is longer.
    std::snprintf(built, sizeof built, "text read and %d-word menu built", int(distinct.size()));
    // Each row pairs a label with a list of runs and the cycle figures to take from each run.
    const Row rows[] = {
        {"text read and overlay hidden (no mistakes)", clean, [](const ChangeRun& r) { return r.cycle; }},
        {built, wrong, [](const ChangeRun& r) { return r.cycle; }},
        {"text read, no change", wrong, [](const ChangeRun& r) { return r.steady; }},
        {"a word typed: menu rebuilt, suggestions kept", wrong, [](const ChangeRun& r) { return r.retyped; }},
    };
    double worst = 0, worstCpu = 0;
    for (const Row& row : rows) {
        // UI figures are divided by 1e3 to print in milliseconds.
        const double ui = median(row.runs, [&](const ChangeRun& r) { return row.of(r).ui / 1e3; });
        const double cpu = median(row.runs, [&](const ChangeRun& r) { return row.of(r).uiCpu / 1e3; });
        std::printf("  %-46s %6.2f ms  %6.2f ms\n", row.what, ui, cpu);
        worst = std::max(worst, ui);
        worstCpu = std::max(worstCpu, cpu);
    }
    std::printf("  worst                                          %6.2f ms  %6.2f ms\n", worst, worstCpu);
    std::printf("  (the first long text a new form holds:          %6.2f ms  %6.2f ms, its memory still fresh)\n",
                median(clean, [](const ChangeRun& r) { return r.warm.ui / 1e3; }),
                median(clean, [](const ChangeRun& r) { return r.warm.uiCpu / 1e3; }));
    // Puts the cycle pause back to 500 ms after the 1 ms used for the measurements.
    TSpellControllThread::SetCyclePause(500);
    return 0;
}
