/*
 * Fetches the program's files from the server. OpenSource may make a separate update server the
 * default, and CloseSource or the destructor puts the previous one back. CompareFiles sends the
 * names, sizes, times and checksums of the local files of the given resources, and the reply lists
 * FILE entries to copy or delete. UpdateResources maps every name into a plan first, then records
 * deletions and downloads each copy in chunks into a ".~new" file beside its target, all on one
 * transaction committed at the end. A session-end request is checked before every entry, every
 * chunk and the commit.
 */
#include "client/updater/engine/UpdateFromServer.h"

#include "client/updater/engine/EngineErrors.h"
#include "client/updater/engine/EngineTexts.h"
#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/FilesList.h"
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/engine/UpdateJournal.h"
#include "client/updater/engine/UpdaterParams.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "client/updater/engine/WirePath.h"
#include "common/Base64.h"
#include "common/Crc32.h"
#include "common/IniFile.h"
#include "common/DateTime.h"
#include "common/IsoDateTime.h"
#include "common/Log.h"
#include "common/Notifier.h"
#include "common/UserInterface.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "common/XmlText.h"
#include "server_client/NServer.h"
#include "server_client/NServerTask.h"
#include "server_client/ResultXml.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <unistd.h>

namespace {

// The server-interface library is loaded by the running program, so a new
// copy is stored beside it under another name; both spellings of the wire
// name (the Windows library and ours) are treated alike.
bool IsHostBridgeName(const QString& AName)
{
    // Compared upper-cased, so "\hostbridge.so" matches too; the name must carry exactly one
    // leading backslash.
    const QString upper = AName.toUpper();
    return upper == QLatin1String("\\HOSTBRIDGE.DLL") || upper == QLatin1String("\\HOSTBRIDGE.SO");
}

bool ParseBoolText(const QString& AText)
{
    const QString t = AText.trimmed();
    bool ok = false;
    // Any integer counts, nonzero as true: "2" is true, " 0 " false; otherwise only true or false
    // in any case, and anything else, empty text included, raises EConvertError.
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(AText));
}

// Every element named AName below ARoot, in document order.
QList<TXmlNode> Descendants(const TXmlNode& ARoot, const char* AName)
{
    QList<TXmlNode> result;
    // The ".//" path searches the whole subtree below ARoot, not only its children.
    for (const pugi::xpath_node& x : ARoot.Raw().select_nodes((QByteArray(".//") + AName).constData()))
        result.append(TXmlNode(ARoot.Doc(), x.node()));
    return result;
}

// The server writes names relative to the program's folder with one leading
// "\"; anything else that looks absolute is refused by WireToLocalPath.
QString LocalPathOf(TPlanPaths& APaths, const QString& AName, TCaseResolution AResolution, bool ANewContent)
{
    // Only one leading backslash is stripped: "\a\b" becomes "a\b", while "\\a" keeps one
    // backslash and goes on to Map that way.
    const QString relative = AName.startsWith(QLatin1Char('\\')) ? AName.mid(1) : AName;
    // The update's own files are never served: a ".~new", ".~del" or journal
    // name from the server would mix with this update's.
    if (IsTransactionFileName(relative))
        throw EWirePathError(QStringLiteral("Invalid file path \"%1\": reserved name").arg(AName));
    return APaths.Map(relative, AResolution, ANewContent);
}

// A file to fetch; the server-interface library lands beside the loaded one.
TUpdateEntry CopyEntry(TPlanPaths& APaths, const QString& AName, uint32_t ACRC)
{
    // The underscore goes after the backslash, so "\HostBridge.so" is stored as "\_HostBridge.so",
    // while the entry's wire name keeps the server's spelling for the download request.
    const QString stored = IsHostBridgeName(AName) ? QStringLiteral("\\_") + AName.mid(1) : AName;
    return {AName, LocalPathOf(APaths, stored, TCaseResolution::All, true), actCopy, ACRC, QString()};
}

// The parser turns "&#0;" into a NUL that ends the text, so a name holding
// one would arrive cut short; such a name is refused like any other invalid
// one, quoted as the server wrote it.
void RefuseNulReferences(const QByteArray& AReplyUtf8)
{
    // A byte check skips decoding and the regular expression for replies without any character
    // reference.
    if (!AReplyUtf8.contains("&#"))
        return;
    const QString AReply = QString::fromUtf8(AReplyUtf8);
    // Matches references made only of zeros, decimal or hex: "&#0;", "&#000;" and "&#x0;" match,
    // "&#10;" does not.
    static const QRegularExpression nul(QStringLiteral("&#(0+|[xX]0+);"));
    const QRegularExpressionMatch m = nul.match(AReply);
    if (!m.hasMatch())
        return;
    // The quoted text widens back to the nearest quote or ">" and forward to the next quote or
    // "<", so NAME="a&#0;b" is quoted as a&#0;b.
    qsizetype from = m.capturedStart();
    while (from > 0 && AReply[from - 1] != QLatin1Char('"') && AReply[from - 1] != QLatin1Char('\'') &&
           AReply[from - 1] != QLatin1Char('>'))
        --from;
    qsizetype to = m.capturedEnd();
    while (to < AReply.size() && AReply[to] != QLatin1Char('"') && AReply[to] != QLatin1Char('\'') &&
           AReply[to] != QLatin1Char('<'))
        ++to;
    throw EWirePathError(QStringLiteral("Invalid file path \"%1\": NUL character").arg(AReply.mid(from, to - from)));
}

// The reply's root; its warnings and hints are shown first.
TXmlNode RootOf(const TServerReply& AReply)
{
    // Shown before the empty check, so a reply without a root still shows its messages before
    // ENError is raised.
    ShowServerMessages(AReply);
    if (!AReply.Root)
        throw ENError(QStringLiteral("Empty server response"), QString());
    return AReply.Root;
}

} // namespace

// Takes the folder of the running program and the resource description held in the updater
// parameters.
TUpdateFromServer::TUpdateFromServer() : TUpdateFromServer(GetExePath(), UpdaterParams().ResData()) {}

TUpdateFromServer::TUpdateFromServer(const QString& AExePath, const QString& AResData)
    : TUpdateEngine(AExePath, AResData)
{
}

TUpdateFromServer::~TUpdateFromServer()
{
    // An engine dropped without CloseSource still gives the main session back.
    if (FSaveServer) {
        SetDefaultServer(FSaveServer);
        delete FUpdateServer;
    }
}

void TUpdateFromServer::LoadParamsFromServer()
{
    auto task = GetNServerTaskIntf(DefaultServer(), 1, QStringLiteral("CLIENTUPDATE"),
                                   QStringLiteral("get_resource_description"));
    const TServerReply reply = ExecTask(task->GetDoc());
    ShowServerMessages(reply);
    // The message an empty reply has always given here.
    if (!reply.Root)
        throw Exception(QStringLiteral("XML format error: root not found!\r\r"));
    const TXmlNode root = reply.Root;
    // Each attribute present overwrites the matching updater parameter; absent ones leave it as it
    // was.
    TUpdaterParams& params = UpdaterParams();
    QString value;
    if (TryGetAttrText(root, QStringLiteral("client_resource_description"), value))
        params.SetResData(DecodeLineBreaks(value, true));
    if (TryGetAttrText(root, QStringLiteral("client_update_type_default"), value)) {
        bool ok = false;
        // Blanks around the number are allowed: " 3 " sets kind 3 and marks the parameters as
        // taken from the server, while "3a" raises EConvertError before either is set.
        const int kind = value.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
        params.SetServerUpdateKind(kind);
        params.SetTakedServer(true);
    }
    if (TryGetAttrText(root, QStringLiteral("client_share_folder"), value))
        params.SetPath(value);
    if (TryGetAttrText(root, QStringLiteral("client_pathes_list"), value))
        params.SetExPathes(value);
    if (TryGetAttrText(root, QStringLiteral("update_server_ini"), value))
        params.SetConnectionIni(value);
    // Only the first child named client_updater_params, in any case, is read; an ini found in its
    // XML text overrides the update_server_ini set above, and the loop stops there even without
    // one.
    for (const TXmlNode& child : ChildElements(root)) {
        if (child.NodeName().compare(QLatin1String("client_updater_params"), Qt::CaseInsensitive) != 0)
            continue;
        QString text;
        if (TryGetChildText(root, child.NodeName(), text) && !text.isEmpty()) {
            QString ini;
            if (TryGetChildText(ParseXMLRoot(text), QStringLiteral("ini"), ini) && !ini.isEmpty())
                params.SetConnectionIni(ini);
        }
        break;
    }
}

bool TUpdateFromServer::GetUpdateServerConnection(TNServer*& AServer)
{
    AServer = nullptr;
    // Without a connection ini there is no separate update server: false, with AServer null.
    if (UpdaterParams().ConnectionIni().isEmpty())
        return false;
    WriteLog(QStringLiteral("Switching to update server.."));
    auto server = std::make_unique<TNServer>();
    {
        // The ini object lives only for Init and is freed before the connection opens.
        const std::unique_ptr<TMemIniFile> ini = UpdaterParams().CreateConnectionIniFile();
        server->Init(ini.get());
    }
    WriteLog(QStringLiteral("Open connection..."));
    server->OpenNoBody();
    // Ownership passes to the caller only after OpenNoBody returns; if it raises, the unique_ptr
    // frees the server and AServer stays null.
    AServer = server.release();
    return true;
}

void TUpdateFromServer::OpenSource()
{
    WriteLog(QStringLiteral("Update from server..."));
    TNServer* server = nullptr;
    if (GetUpdateServerConnection(server)) {
        FUpdateServer = server;
        // The previous default is kept so that CloseSource and the destructor can restore it.
        FSaveServer = SetDefaultServer(server);
    }
}

void TUpdateFromServer::CloseSource()
{
    // Nothing to undo when OpenSource found no update server; a second call also returns here.
    if (!FSaveServer)
        return;
    WriteLog(QStringLiteral("Switching back to main server.."));
    // The main server is restored and both members cleared before Done, so a std::exception from
    // Done is logged and the server is still deleted.
    SetDefaultServer(FSaveServer);
    FSaveServer = nullptr;
    TNServer* server = FUpdateServer;
    FUpdateServer = nullptr;
    try {
        server->Done();
    } catch (const std::exception& e) {
        LogException(e);
    }
    delete server;
}

void TUpdateFromServer::AddLocalFiles(const QStringList& AMasks, TXmlNode AContainer)
{
    // Raises before listing when the program's folder cannot be reached.
    if (!FileOps().FolderExists(FExePath))
        RaiseLoggedError(EngineTexts::NotReachable.arg(FExePath));
    TFilesList list;
    list.BuildFileList(AMasks, FExePath);
    for (int i = 0; i < list.Count(); ++i) {
        const TFileInfo* info = list.FileInfo(i);
        // Each FILE element carries the name as stored in the list, the size, the ISO modification
        // time and the CRC32, each number written as qint64.
        TXmlNode file = AContainer.AppendElement(QStringLiteral("FILE"));
        file.SetAttribute(QStringLiteral("NAME"), list.Strings(i));
        file.SetAttribute(QStringLiteral("SIZE"), qint64(info->Size()));
        file.SetAttribute(QStringLiteral("TIME"), DateTimeToISO(info->FileTime()));
        file.SetAttribute(QStringLiteral("CRC"), qint64(info->CRC32()));
    }
}

TXmlNode TUpdateFromServer::CompareFiles(const QStringList& ANames)
{
    TXmlNode root = NewXMLRoot(QStringLiteral("CLIENTUPDATE"));
    root.SetAttribute(QStringLiteral("action"), QStringLiteral("compare_files"));
    // Local files go inside a FILE container and the requested names inside RESOURCE;
    // RefuseNulReferences is handed to ExecTask along with the request.
    AddLocalFiles(GetResourceMasks(ANames), root.AppendElement(QStringLiteral("FILE")));
    TXmlNode resources = root.AppendElement(QStringLiteral("RESOURCE"));
    for (const QString& name : ANames)
        resources.AppendElement(QStringLiteral("RESOURCE")).SetAttribute(QStringLiteral("NAME"), name);
    return RootOf(ExecTask(root, RefuseNulReferences));
}

bool TUpdateFromServer::IsUpdateNeeded()
{
    // Any FILE element anywhere in the reply, whatever its action, counts as an update being
    // needed; every resource name from the description is compared.
    return !Descendants(CompareFiles(FResNames), "FILE").isEmpty();
}

TXmlNode TUpdateFromServer::GetFileTask(const QString& AName, qint64 AOffset)
{
    // Built as a tree: a name with quotes or "<" stays one attribute value.
    TXmlNode root = NewXMLRoot(QStringLiteral("CLIENTUPDATE"));
    root.SetAttribute(QStringLiteral("action"), QStringLiteral("get_file"));
    root.SetAttribute(QStringLiteral("file_name"), AName);
    // Caps each part at ChunkSize bytes; DownloadFile refuses any part larger than that.
    root.SetAttribute(QStringLiteral("max_size"), qint64(ChunkSize));
    root.SetAttribute(QStringLiteral("offset"), AOffset);
    return root;
}

QString TUpdateFromServer::DownloadStatusText(const QString& AName, qint64 AReceived, qint64 ASize)
{
    constexpr qint64 KB = 1024;
    constexpr qint64 MB = 1024 * KB;
    // The unit follows the total size when known, else the received amount: 3145728 of 5242880
    // bytes shows 3 and 5 in MB, and 512000 received with size -1 shows 500 in KB; division
    // truncates.
    const bool inMB = (ASize >= 0 ? ASize : AReceived) >= MB;
    const qint64 unit = inMB ? MB : KB;
    QString amount = QString::number(AReceived / unit);
    if (ASize >= 0)
        amount += QStringLiteral(" из ") + QString::number(ASize / unit);
    return EngineTexts::Copying +
           QStringLiteral("%1 (%2 %3)").arg(AName, amount, inMB ? QStringLiteral("МБ") : QStringLiteral("КБ"));
}

void TUpdateFromServer::DownloadFile(const QString& AName, uint32_t ACRC)
{
    TUpdaterTransaction& transaction = TUpdaterTransaction::GlobalLive();
    // A fresh TPlanPaths maps and checks the name as PlanUpdate does; no size or progress window
    // is passed.
    TPlanPaths paths(FExePath);
    const TUpdateEntry file = CopyEntry(paths, AName, ACRC);
    DownloadFile(file.WireName, file.CRC, file.LocalPath, transaction);
}

void TUpdateFromServer::DownloadFile(const QString& AName, uint32_t ACRC, const QString& ATarget,
                                     TUpdaterTransaction& ATransaction, qint64 ASize, IProgressWindow* AProgress)
{
    const QString& target = ATarget;
    // The target's folder is created first, and a failure is logged with the errno left by
    // MakePath.
    if (!FileOps().MakePath(QFileInfo(target).path()))
        RaiseLoggedError(EngineTexts::CannotUpdate + target, errno);
    WriteLog(EngineTexts::Copying + target);
    // A folder standing at the target's place is refused with EISDIR before anything is fetched.
    if (EntryKind(target) == TEntryKind::Folder)
        RaiseLoggedError(EngineTexts::CannotUpdate + target, EISDIR);

    // The new content waits beside the target; the target itself is set
    // aside only when the commit begins, so until then the installation runs.
    const QString newName = target + NewSuffix;
    // With a nonzero CRC a leftover file of matching content is reused; with CRC 0 nothing can be
    // verified, so the file is always fetched again.
    if (!(ACRC != 0 && ReuseFinishedFile(newName, target, ACRC))) {
        TNewFile out(newName);
        // Created with mode 0600; the final mode is set only after the content and the time are
        // written.
        if (!out.Create(0600))
            throw EInOutError(QStringLiteral("Cannot create file \"%1\": %2").arg(newName, SystemErrorText(errno)));
        auto writeError = [&] {
            return EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(newName, SystemErrorText(errno)));
        };
        qint64 offset = 0;
        QString timeText;
        // Gathers the first four bytes across chunks: after a 2-byte chunk, the next chunk adds 2
        // more.
        QByteArray head;
        uint32_t crc = 0;
        int emptyReplies = 0;
        bool finished = false;
        do {
            // Checked before every chunk, so a session end stops with the file partly written and
            // the commit never runs.
            CheckSessionEnd();
            const TXmlNode root = RootOf(ExecTask(GetFileTask(AName, offset)));
            const TXmlNode file = FindDescendantElement(root, QStringLiteral("FILE"));
            qint64 n = 0;
            if (file) {
                // Straight from the parsed reply's bytes: a chunk is large.
                QByteArray spread;
                // An empty FILE element, or none, counts as a reply with no data.
                const QByteArray data = DecodeBase64(file.TextView(spread));
                if (!data.isEmpty()) {
                    n = data.size();
                    // The reply's part_size must equal the decoded length; a missing or unreadable
                    // value reads as 0 and never matches a non-empty chunk.
                    if (root.Attribute(QStringLiteral("part_size")).toString().trimmed().toLongLong() != n)
                        throw EAssertionFailed(
                            QStringLiteral("Assertion failure: part_size %1 of \"%2\" at %3, %4 bytes received")
                                .arg(root.Attribute(QStringLiteral("part_size")).toString(), AName)
                                .arg(offset)
                                .arg(n));
                    if (n > ChunkSize)
                        throw EAssertionFailed(
                            QStringLiteral("Assertion failure: %1 bytes of \"%2\" at %3, %4 asked for")
                                .arg(n)
                                .arg(AName)
                                .arg(offset)
                                .arg(ChunkSize));
                    if (!out.Write(data.constData(), n))
                        throw writeError();
                    // The checksum starts at 0 and is carried from chunk to chunk, then compared
                    // with ACRC after the last one.
                    crc = UpdateCRC32(crc, data.constData(), size_t(n));
                    if (head.size() < 4)
                        head += data.left(4 - head.size());
                }
            }
            // Read from every reply, so an empty or unreadable finished value raises
            // EConvertError.
            finished = ParseBoolText(root.Attribute(QStringLiteral("finished")).toString());
            timeText = root.Attribute(QStringLiteral("time")).toString();
            offset += n;
            // A server that keeps answering "no data, not finished" would be
            // asked for ever.
            emptyReplies = n == 0 && !finished ? emptyReplies + 1 : 0;
            if (emptyReplies == 3)
                throw ENError(QStringLiteral("No data for \"%1\" at %2 in three replies").arg(AName).arg(offset),
                              QString());
            if (AProgress && !finished)
                AProgress->SetStatusText(DownloadStatusText(AName, offset, ASize));
            Notifier().KeepAlive();
        } while (!finished);
        // A file whose content differs from the server's checksum is not
        // committed: the whole update fails and is rolled back.
        if (ACRC != 0 && crc != ACRC)
            throw ENError(EngineTexts::ChecksumMismatch.arg(AName).arg(crc).arg(ACRC), QString());
        if (!timeText.isEmpty()) {
            // The ISO time becomes milliseconds since the epoch, multiplied by 1000000 for
            // SetTime, so 1500 ms is passed as 1500000000.
            const qint64 ms = DateTimeToQDateTime(ISOToDateTime(timeText)).toMSecsSinceEpoch();
            if (!out.SetTime(ms * 1000000))
                throw writeError();
        }
        // Finish runs only after the mode is set; a failure of either raises the write error.
        if (!out.SetMode(FetchedFileMode(target, head)) || !out.Finish())
            throw writeError();
    }
    // Recorded whether the file was fetched or reused, so the commit covers both.
    ATransaction.AddChange(newName, actCopy);
}

// A ".~new" left by an earlier run that already holds the expected content
// (a file of its own, never a link) is taken as it is.
bool TUpdateFromServer::ReuseFinishedFile(const QString& ANewName, const QString& ATarget, uint32_t ACRC)
{
    // Anything but a plain file, a link or a folder for instance, is not reused.
    if (EntryKind(ANewName) != TEntryKind::File)
        return false;
    const int fd = FileOps().OpenRead(ANewName);
    if (fd < 0)
        return false;
    uint32_t crc = 0;
    QByteArray head;
    char buf[1 << 16];
    ssize_t n;
    // Reads in 64 KiB blocks; n ends at 0 at end of file or negative on a read error, which
    // rejects the file.
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        crc = UpdateCRC32(crc, buf, size_t(n));
        if (head.size() < 4)
            head += QByteArray(buf, int(n)).left(4 - head.size());
    }
    bool ok = n == 0 && crc == ACRC;
    // Made by an earlier version, it may lack the program's mode.
    if (ok)
        ok = FileOps().SetMode(fd, FetchedFileMode(ATarget, head));
    FileOps().Close(fd);
    return ok;
}

void TUpdateFromServer::UpdateResources(const QStringList& ANames)
{
    WriteLog(QStringLiteral("Synchronize..."));
    const TXmlNode response = CompareFiles(ANames);
    const QList<TXmlNode> files = Descendants(response, "FILE");
    WriteLog(QStringLiteral("Changed files: ") + QString::number(files.size()));
    std::unique_ptr<IProgressWindow> progress;
    // A progress window appears only with a ready GUI and files to handle; its maximum is the
    // number of FILE entries.
    if (GuiReady && !files.isEmpty()) {
        progress = UI().CreateProgressWindow();
        progress->SetCaption(EngineTexts::Caption);
        progress->SetMax(int(files.size()));
        progress->Show();
        progress->SetStatus(EngineTexts::Status);
    }
    // Every name is mapped, and so checked, before the first file is touched.
    const TUpdatePlan plan = PlanUpdate(files);
    // Created after planning, so a refused name raises before the transaction exists.
    TUpdaterTransaction transaction(FExePath);
    QString status;
    for (const TUpdateEntry& file : plan) {
        CheckSessionEnd();
        // Entries without an action match neither branch and only show the previous status again.
        if (file.Action == actDelete) {
            transaction.PrepareReplace(file.LocalPath);
            status = EngineTexts::Deleting + file.WireName;
        } else if (file.Action == actCopy) {
            DownloadFile(file.WireName, file.CRC, file.LocalPath, transaction, file.Size, progress.get());
            status = EngineTexts::Copying + file.WireName;
        }
        if (progress)
            progress->SetStatus(status);
    }
    // The last point where a session end gives up the whole update; past it, CommitChanges runs.
    CheckSessionEnd();
    transaction.CommitChanges();
}

TUpdatePlan TUpdateFromServer::PlanUpdate(const QList<TXmlNode>& AFiles) const
{
    TPlanPaths paths(FExePath);
    TUpdatePlan plan;
    for (const TXmlNode& file : AFiles) {
        // Actions match exactly and with case, so "Copy" falls to the last branch.
        const QString action = file.Attribute(QStringLiteral("action")).toString();
        const QString name = file.Attribute(QStringLiteral("NAME")).toString();
        if (action == QLatin1String("copy")) {
            bool ok = false;
            const qint64 crc = file.Attribute(QStringLiteral("CRC")).toString().trimmed().toLongLong(&ok);
            // Only the low 32 bits are kept, so "-1" gives 0xFFFFFFFF; an unreadable CRC gives 0,
            // which turns off both the checksum check and reuse in DownloadFile.
            TUpdateEntry entry = CopyEntry(paths, name, ok ? uint32_t(crc & 0xFFFFFFFF) : 0);
            bool sized = false;
            const qint64 size = file.Attribute(QStringLiteral("SIZE")).toString().trimmed().toLongLong(&sized);
            // A missing, unreadable or negative SIZE becomes -1, which DownloadStatusText treats
            // as unknown.
            entry.Size = sized && size >= 0 ? size : -1;
            plan.append(entry);
        } else if (action == QLatin1String("delete")) {
            plan.append({name, LocalPathOf(paths, name, TCaseResolution::All, false), actDelete, 0, QString()});
        } else {
            // Not an instruction of this engine: skipped, its name checked all the same.
            plan.append({name, LocalPathOf(paths, name, TCaseResolution::None, false), std::nullopt, 0, QString()});
        }
    }
    return plan;
}
