// Corvane: a stand-in for the client program in tests and the demo. It
// records how it was started, can hold the client's instance lock for a
// while, and can start the updater in update mode as the client does.
#include "client/updater/engine/UpdateEngine.h"
#include "common/IsoDateTime.h"
#include "common/DateTime.h"
#include "common/ParamStr.h"
#include "platform/KnownFolders.h"
#include "platform/NamedMutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>

namespace {

QString RecordFile()
{
    const QString name = qEnvironmentVariable("CORVANE_RECORD");
    return name.isEmpty() ? QDir(ProgramFolder()).filePath(QStringLiteral("Corvane.record")) : name;
}

// One line per start: the start time, then every argument, tab-separated.
void Record(const QStringList& AArguments)
{
    QFile file(RecordFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "Corvane: cannot write %s\n", qPrintable(file.fileName()));
        return;
    }
    QStringList fields{DateTimeToISO(Now())};
    fields += AArguments;
    file.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList all;
    for (int i = 1; i < argc; ++i)
        all.append(QString::fromLocal8Bit(argv[i]));
    Record(all);

    int holdSeconds = 0;
    bool startUpdater = false;
    QStringList rest;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == QLatin1String("--hold-instance") && i + 1 < all.size())
            holdSeconds = all[++i].toInt();
        else if (all[i] == QLatin1String("--start-updater"))
            startUpdater = true;
        else
            rest.append(all[i]);
    }
    SetParamList(rest);

    std::unique_ptr<TNamedMutex> instance;
    if (holdSeconds > 0) {
        // The client's instance lock, the name the updater looks for.
        const QString prefix = GetParamValue(QStringLiteral("/PREFIX")).replace(QLatin1Char('\\'), QLatin1Char('_'));
        instance = TNamedMutex::TryAcquire(QStringLiteral("Ostrel Soft Mutex: ClientUpdater_") + prefix);
    }
    if (startUpdater) {
        try {
            TUpdateEngine::StartUpdater(false, QString());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Corvane: %s\n", e.what());
            return 1;
        }
    }
    if (holdSeconds > 0)
        QThread::sleep(holdSeconds);
    return 0;
}
