// The server engine in-process against the emulator: the checksum check,
// the chunk size check, the get_file request built as a tree, and the
// progress shown while files arrive.
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/UpdateFromServer.h"
#include "client/updater/engine/UpdaterParams.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "common/Crc32.h"
#include "common/IniFile.h"
#include "common/ScriptedUserInterface.h"
#include "common/XmlNodes.h"
#include "server_client/NServer.h"
#include "tools/testkit/AppServerProcess.h"
#include "tools/testkit/ReferenceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

// Fixture for the engine tests, each in its own temporary folder: "ref" is the emulator's root,
// "inst" the installation the engine writes to. A test must call Start before Engine or
// LoadParamsFromServer, because Start brings up the server, the connection, the parameters and the
// transaction instance. TearDown undoes them in the order shown, and the transaction rollback runs
// while its instance still exists.
class ServerEngineTest : public ::testing::Test {
protected:
    void Start(const QString& AScenario = QString())
    {
        // QCoreApplication keeps references to argc and argv for its whole life, so they are
        // static. The first test in the process creates the application and later tests reuse it.
        static int argc = 1;
        static char name[] = "server_engine_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // The tests below depend on this folder holding Doc0.BPL and a Data/Big directory.
        MakeReferenceFolder(dir.filePath("ref"), {.files = 20});
        AppServerOptions options;
        options.root = dir.filePath("ref");
        // With no scenario, options.scenario stays unset and the emulator runs without faults or
        // errors.
        if (!AScenario.isEmpty()) {
            options.scenario = dir.filePath("scenario.json");
            QFile f(options.scenario);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(AScenario.toUtf8());
        }
        server = std::make_unique<AppServerProcess>(options);
        // The file is closed before TMemIniFile reads it, so the URL is on disk by then. The lines
        // end in CRLF, as in the other settings files these tests write.
        QFile ini(dir.filePath("Tav2Clnt.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + server->Url() + "\r\n").toUtf8());
        ini.close();
        TMemIniFile config(dir.filePath("Tav2Clnt.ini"));
        // The default server takes its settings from that file and is opened here; TearDown's Done
        // ends it.
        DefaultServer()->Init(&config);
        DefaultServer()->OpenNoBody();
        TUpdaterParams::Init();
        // The installation folder must exist before the transaction instance is given it.
        QDir().mkpath(dir.filePath("inst"));
        TUpdaterTransaction::GlobalInitInstance(dir.filePath("inst"));
    }
    void TearDown() override
    {
        TUpdaterTransaction::GlobalRollbackChanges();
        TUpdaterTransaction::GlobalFreeInstance();
        DefaultServer()->Done();
        TUpdaterParams::Free();
    }
    // Each call builds a new engine on "inst/", with the trailing slash, and the resource data
    // held by the parameters.
    TUpdateFromServer Engine() { return TUpdateFromServer(dir.filePath("inst") + "/", UpdaterParams().ResData()); }

    QTemporaryDir dir;
    std::unique_ptr<AppServerProcess> server;
};

// A checksum that differs from the file's CRC32 must throw, with the file's name in the message.
// With the right checksum the download lands beside the target as "Doc0.BPL.~new", not over it.
TEST_F(ServerEngineTest, ChecksumMismatchFailsTheDownload)
{
    Start();
    TUpdateFromServer engine = Engine();
    try {
        engine.DownloadFile("\\Doc0.BPL", 12345);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("Doc0.BPL")) << e.Message().toStdString();
    }
    // The right checksum is accepted.
    EXPECT_NO_THROW(engine.DownloadFile("\\Doc0.BPL", FileCRC32(dir.filePath("ref/Doc0.BPL"))));
    EXPECT_TRUE(QFile::exists(dir.filePath("inst/Doc0.BPL.~new")));
}

TEST_F(ServerEngineTest, WrongPartSizeIsAnAssertionFailure)
{
    // The catch is for EAssertionFailed only, so a different exception type is not caught here and
    // fails the test.
    Start(R"({"faults": [{"component": "CLIENTUPDATE", "action": "get_file", "fault": "wrong_part_size"}]})");
    TUpdateFromServer engine = Engine();
    try {
        engine.DownloadFile("\\Doc0.BPL", 0);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("Assertion failure")) << e.Message().toStdString();
    }
}

// The installation: a copy of the reference in which three files differ.
QString MakeOutdatedInstallation(const QString& ARef, const QString& AInst)
{
    // Copies every file of the reference, keeping its subfolders; mkpath creates parents that do
    // not exist yet. QFile::copy does not overwrite, so this relies on "inst" being empty, as
    // Start leaves it.
    QDirIterator it(ARef, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = AInst + "/" + QDir(ARef).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
    // These three are the files the faults in BadReplyTest aim at, so the update has something to
    // fetch for each of them.
    for (const char* name : {"Vestril.bat", "Data/Big/Exact200000.bin", "Corvane"}) {
        QFile f(AInst + "/" + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("outdated");
    }
    return AInst;
}

// Every file with its content, the ".~new" ones a failed run keeps left out.
QMap<QString, QByteArray> Installed(const QString& AInst)
{
    // A QMap keyed by relative path, so two snapshots compare equal whatever order the directory
    // listing returns. Hidden files count too.
    QMap<QString, QByteArray> files;
    QDirIterator it(AInst, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.fileName().endsWith(".~new") && f.open(QIODevice::ReadOnly))
            files.insert(QDir(AInst).relativeFilePath(f.fileName()), f.readAll());
    }
    return files;
}

// One bad-reply case; "name" also becomes the test's name.
struct TBadReply {
    const char* name;
    const char* fault;   // the scenario's fault entry
    const char* message; // the error that fails the update
};

class BadReplyTest : public ServerEngineTest, public ::testing::WithParamInterface<TBadReply> {};

TEST_P(BadReplyTest, FailsTheUpdateWithTheFolderUnchanged)
{
    // The fault is wrapped in the scenario's "faults" array. The order matters: server first, then
    // parameters from the server, then the outdated copy, then the snapshot taken before any
    // change.
    Start(QStringLiteral(R"({"faults": [%1]})").arg(GetParam().fault));
    TUpdateFromServer::LoadParamsFromServer();
    const QString inst = MakeOutdatedInstallation(dir.filePath("ref"), dir.filePath("inst"));
    const auto before = Installed(inst);
    try {
        // Each case must throw exactly its own message and change no installed file; ".~new" files
        // left behind are ignored by Installed.
        Engine().UpdateResources({"CLIENT", "DATA"});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().message));
    }
    EXPECT_EQ(Installed(inst), before);
}

// In "oversize" the reply has 100001 bytes where 100000, the max_size of each get_file request,
// were asked for. A NUL in a name is shown as "&#0;". A ".~del" name is refused as reserved.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplyTest,
    ::testing::Values(
        TBadReply{
            "NoDataNeverFinished",
            R"({"component": "CLIENTUPDATE", "action": "get_file", "file_name": "\\Vestril.bat", "fault": "endless"})",
            R"(No data for "\Vestril.bat" at 0 in three replies)"},
        TBadReply{"ChunkLargerThanAskedFor",
                  R"({"component": "CLIENTUPDATE", "action": "get_file", "fault": "oversize"})",
                  R"(Assertion failure: 100001 bytes of "\Data\Big\Exact200000.bin" at 0, 100000 asked for)"},
        TBadReply{
            "NameHoldingNul",
            R"({"component": "CLIENTUPDATE", "action": "compare_files", "fault": "hostile_names", "names": ["\\Corvane\u0000.txt"]})",
            R"(Invalid file path "\Corvane&#0;.txt": NUL character)"},
        TBadReply{
            "NameOfATransactionFile",
            R"({"component": "CLIENTUPDATE", "action": "compare_files", "fault": "hostile_names", "names": ["\\Corvane.~del"]})",
            R"(Invalid file path "\Corvane.~del": reserved name)"}),
    [](const ::testing::TestParamInfo<TBadReply>& AInfo) { return std::string(AInfo.param.name); });

// Limits "inst" to 160 KiB (163840 bytes): with Exact100000.bin's 100000 bytes already written,
// the 200000 of Exact200000.bin cannot fit. Mounting needs privileges the test may not have, and
// then it is skipped.
TEST_F(ServerEngineTest, FullDiskNamesTheFileAndLeavesNoPartialFile)
{
    const QString inst = dir.filePath("inst");
    QDir().mkpath(inst);
    if (::mount("tmpfs", QFile::encodeName(inst).constData(), "tmpfs", 0, "size=160k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The lazy unmount runs when the test body ends, even after a failed ASSERT, and before
    // TearDown.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{inst};
    // A description with only the required resource BIG, made of the Data\Big\*.bin files.
    Start(
        R"({"clientupdate": {"resource_description": "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"BIG\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"Data\\Big\\*.bin\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>"}})");
    TUpdateFromServer::LoadParamsFromServer();
    QFile old(inst + "/keep.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the installation");
    old.close();
    const auto before = Installed(inst);
    try {
        Engine().UpdateResources({"BIG"});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot write file \"" + inst + "/Data/Big/Exact200000.bin.~new\": No space left on device");
    }
    EXPECT_EQ(Installed(inst), before);
    // The finished download stays for the next run; the partial one is gone.
    EXPECT_TRUE(QFile::exists(inst + "/Data/Big/Exact100000.bin.~new"));
    // The listing shows that the partial "Exact200000.bin.~new" was removed and that nothing else
    // is in Data/Big.
    EXPECT_EQ(QDir(inst + "/Data/Big").entryList(QDir::Files), QStringList{"Exact100000.bin.~new"});
}

// Chunks are 100000 bytes. Huge.bin's 1258291 bytes come as twelve full chunks and one of 58291.
// The first ten leave at most 1000000 bytes, under 1048576, so they show "0 из 1 МБ"; the eleventh
// (1100000) and twelfth (1200000) show "1 из 1 МБ"; the last shows the name alone.
TEST_F(ServerEngineTest, ProgressShowsHowMuchOfAFileHasArrived)
{
    Start(
        R"({"clientupdate": {"resource_description": "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"BIG\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"Data\\Big\\*.bin\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>"}})");
    TUpdateFromServer::LoadParamsFromServer();
    QFile huge(dir.filePath("ref/Data/Big/Huge.bin")); // 1.2 МБ: twelve full chunks and a short one
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(QByteArray(1258291, 'h'));
    huge.close();
    // The engine reports progress to the scripted interface only while it is set and GuiReady is
    // true. Both are reset afterwards so later tests see neither.
    auto ui = std::make_shared<ScriptedUserInterface>();
    SetUserInterface(ui);
    GuiReady = true;
    Engine().UpdateResources({"BIG"});
    GuiReady = false;
    SetUserInterface(nullptr);

    const QString copying = "Копируется файл: \\Data\\Big\\";
    // The bar steps once per file.
    EXPECT_EQ(ui->ProgressTexts(),
              (QStringList{"Процесс обновления..", copying + "Exact100000.bin", copying + "Exact200000.bin",
                           copying + "Huge.bin", copying + "Odd250001.BIN"}));
    // Within a file, each chunk but the last tells how much has arrived.
    QStringList shown{"Процесс обновления..",
                      copying + "Exact100000.bin (97 из 97 КБ)",
                      copying + "Exact100000.bin",
                      copying + "Exact200000.bin (97 из 195 КБ)",
                      copying + "Exact200000.bin (195 из 195 КБ)",
                      copying + "Exact200000.bin"};
    for (int i = 0; i < 10; ++i)
        shown << copying + "Huge.bin (0 из 1 МБ)";
    shown << copying + "Huge.bin (1 из 1 МБ)" << copying + "Huge.bin (1 из 1 МБ)" << copying + "Huge.bin"
          << copying + "Odd250001.BIN (97 из 244 КБ)" << copying + "Odd250001.BIN (195 из 244 КБ)"
          << copying + "Odd250001.BIN";
    EXPECT_EQ(ui->ProgressShown(), shown) << ui->ProgressShown().join("\n").toStdString();
    // The windows catch up once per chunk written: 2 + 3 + 13 + 3 replies.
    EXPECT_EQ(ui->KeepAlives(), 21);
}

// The unit follows the size, or the amount when the size is -1: МБ from 1048576 bytes up, КБ
// below, with whole numbers truncated. For example, MB-1 of MB+1 gives "0 из 1 МБ", 100000 of
// 250001 gives 97 of 244 КБ, and 1023 bytes gives 0 КБ.
TEST(DownloadStatusText, WholeMegabytesOrKilobytesUnderOne)
{
    constexpr qint64 MB = 1048576;
    struct Case {
        qint64 received, size;
        const char* text;
    };
    const Case cases[] = {
        {12 * MB + 5, 20 * MB + 7, "Копируется файл: \\Data\\big.dat (12 из 20 МБ)"},
        {MB, MB, "Копируется файл: \\Data\\big.dat (1 из 1 МБ)"},
        {MB - 1, MB + 1, "Копируется файл: \\Data\\big.dat (0 из 1 МБ)"},
        {MB - 1, MB - 1, "Копируется файл: \\Data\\big.dat (1023 из 1023 КБ)"},
        {100000, 250001, "Копируется файл: \\Data\\big.dat (97 из 244 КБ)"},
        {1023, 1023, "Копируется файл: \\Data\\big.dat (0 из 0 КБ)"},
        // The server did not give the size: the amount alone.
        {500000, -1, "Копируется файл: \\Data\\big.dat (488 КБ)"},
        {3 * MB, -1, "Копируется файл: \\Data\\big.dat (3 МБ)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUpdateFromServer::DownloadStatusText("\\Data\\big.dat", c.received, c.size),
                  QString::fromUtf8(c.text))
            << c.received << " " << c.size;
}

// The names hold a quote, an attempt to inject an offset attribute, and markup with "&". Parsed
// back, each must still be one file_name attribute, with the request's own offset, the 100000-byte
// max_size and no child nodes.
TEST(GetFileRequest, NameStaysOneAttribute)
{
    for (const QString& name : {QString("\\a\"b.txt"), QString("\\x\" offset=\"5"), QString("\\<evil/>&.txt")}) {
        const TXmlNode root = ParseXMLRoot(TUpdateFromServer::GetFileTask(name, 200000).Xml());
        EXPECT_EQ(root.NodeName(), "CLIENTUPDATE");
        EXPECT_EQ(root.Attribute("file_name").toString(), name);
        EXPECT_EQ(root.Attribute("offset").toString(), "200000");
        EXPECT_EQ(root.Attribute("max_size").toString(), "100000");
        EXPECT_EQ(root.ChildCount(), 0);
    }
}

} // namespace
