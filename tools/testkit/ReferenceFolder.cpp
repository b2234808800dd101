/*
 * Runs the emulator's make_reference.py with the output folder, file count and seed, and turns the
 * newline-separated listing it prints into a sorted list.
 */
#include "tools/testkit/ReferenceFolder.h"

#include "tools/testkit/AppServerProcess.h"

QStringList MakeReferenceFolder(const QString& folder, const ReferenceFolderOptions& options)
{
    const QByteArray listing = AppServerProcess::RunScript(QStringLiteral("make_reference.py"),
                                                           {QStringLiteral("--out"), folder, QStringLiteral("--files"),
                                                            QString::number(options.files), QStringLiteral("--seed"),
                                                            QString::number(options.seed)});
    QStringList files = QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorting lets two runs with the same seed compare equal, whatever order the script prints.
    files.sort();
    return files;
}
