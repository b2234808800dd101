/*
 * Implements the base that the engines share. The constructor parses the resource description once
 * and keeps its element and resource names. The static helpers split delimited lists, pick the
 * first existing folder from such a list, and build and launch the update program's command line.
 * StartUpdater chains them: this process's folder, its parameters and pid, then a detached spawn
 * in that folder.
 */
#include "client/updater/engine/UpdateEngine.h"

#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/ResourceDescription.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "client/updater/engine/WirePath.h"
#include "client/updater/engine/ProgramSettings.h"
#include "common/ENError.h"
#include "common/Log.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "common/ParamStr.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"

#include <unistd.h>

// A slash is added only if missing, so "/opt/app" and "/opt/app/" both give "/opt/app/"; members
// are built in declaration order, FResData before the two that read it.
TUpdateEngine::TUpdateEngine(const QString& AExePath, const QString& AResData)
    : FExePath(AExePath.endsWith(QLatin1Char('/')) ? AExePath : AExePath + QLatin1Char('/')),
      FResData(ParseXMLRoot(AResData)), FResDataElement(LoadXMLElement(FResData.Xml())),
      FResNames(GetResNames(FResData, true))
{
}

QString TUpdateEngine::GetExePath()
{
    return ProgramFolder() + QLatin1Char('/');
}

QStringList TUpdateEngine::SplitDelimited(const QString& AText, QChar ADelimiter)
{
    QStringList result;
    const QChar quote = QLatin1Char('"');
    // Codes 1 to 32 count as blanks; an unquoted entry also ends at any code of 32 or less, so "a
    // b" gives two entries, "a" and "b".
    auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    qsizetype p = 0;
    const qsizetype n = AText.size();
    while (p < n && blank(AText[p]))
        ++p;
    while (p < n) {
        QString s;
        if (AText[p] == quote) {
            // A quoted entry: doubled quotes stand for one.
            ++p;
            // Text after a closing quote starts a new entry: "ab"cd gives "ab" and "cd", and
            // "x""y" gives x"y.
            while (p < n) {
                if (AText[p] == quote) {
                    if (p + 1 < n && AText[p + 1] == quote) {
                        s += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += AText[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && AText[p].unicode() > 32 && AText[p] != ADelimiter)
                ++p;
            s = AText.mid(start, p - start);
        }
        result.append(s);
        while (p < n && blank(AText[p]))
            ++p;
        // Each delimiter closes one entry, so "a;;b" gives "a", "", "b".
        if (p < n && AText[p] == ADelimiter) {
            // A delimiter that ends the text adds a trailing empty entry: "a;" gives "a" and "".
            if (p + 1 == n)
                result.append(QString());
            do
                ++p;
            while (p < n && blank(AText[p]));
        }
    }
    return result;
}

QString TUpdateEngine::LookupPath(const QString& APathes, bool ARaiseException)
{
    // Entries are trimmed and empty ones skipped; only the first existing folder is returned, in
    // its trimmed form.
    for (const QString& entry : SplitDelimited(APathes, QLatin1Char(';'))) {
        const QString path = entry.trimmed();
        if (!path.isEmpty() && FileOps().FolderExists(path))
            return path;
    }
    const QString text = QStringLiteral("Ни один путь из списка ") + APathes + QStringLiteral(" не доступен. ");
    // The text is logged before the optional throw, so both outcomes leave a log line.
    WriteLog(text);
    if (ARaiseException)
        throw ENError(text, -1);
    return QString();
}

QStringList TUpdateEngine::UpdaterArguments(const QStringList& ARemaining, qint64 APid, bool AInteractive,
                                            const QString& AEngineParams)
{
    QStringList args;
    // Empty parameters are dropped: ["/X", "", "-y"], pid 42, non-interactive, params "P" give
    // ["/X", "-y", "/ROOTPROCESS:42", "/UPDATEMODE", "P"].
    for (const QString& a : ARemaining)
        if (!a.isEmpty())
            args.append(a);
    args.append(QStringLiteral("/ROOTPROCESS:") + QString::number(APid));
    if (!AInteractive)
        args.append(QStringLiteral("/UPDATEMODE"));
    // One argument, as written: a share path with blanks stays whole.
    if (!AEngineParams.isEmpty())
        args.append(AEngineParams);
    return args;
}

bool TUpdateEngine::StartUpdaterIn(const QString& AFolder, const QStringList& AArguments)
{
    // A result above zero counts as started; the update program runs with AFolder as its working
    // folder.
    return SpawnDetached(JoinLocalPath(AFolder, UpdaterExeName), AArguments, AFolder) > 0;
}

void TUpdateEngine::StartUpdater(bool AInteractive, const QString& AEngineParams)
{
    StartUpdaterIn(GetExePath(), UpdaterArguments(ParamList(), ::getpid(), AInteractive, AEngineParams));
}

QStringList TUpdateEngine::GetResourceMasks(const QStringList& ANames) const
{
    return ::GetResourceMasks(FResData, ANames);
}

// Forwards to the global PrepareReplace; UpdateResources instead calls the method of its own
// transaction.
void TUpdateEngine::PrepareReplace(const QString& ATarget)
{
    ::PrepareReplace(ATarget);
}
