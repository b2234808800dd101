/*
 * Marks a child run by an environment variable that holds the case's name, and starts this same
 * executable again, filtered by gtest to one case, with that variable set.
 */
#include "server_client/tests/support/ChildCase.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {
const char kVariable[] = "OST_CHILD_CASE";
}

bool IsChildCase(const char* AName)
{
    return qEnvironmentVariable(kVariable) == QLatin1String(AName);
}

TChildRun RunChildCase(const QString& ATest, const char* AName, int ATimeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kVariable), QString::fromLatin1(AName));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // On Linux /proc/self/exe resolves to the binary of the running program.
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=") + ATest});
    TChildRun run;
    if (!child.waitForStarted())
        return run;
    run.Ended = child.waitForFinished(ATimeoutMs);
    if (!run.Ended) {
        child.kill();
        child.waitForFinished();
    }
    // A child that crashed or was killed reports -1 rather than an exit code.
    run.ExitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.Output = QString::fromUtf8(child.readAll());
    return run;
}
