// The server engine in-process against the emulator: the checksum check,
// the chunk size check and the get_file request built as a tree.
#include "client/updater/src/UpdateFromServer.h"
#include "client/updater/src/UpdaterParams.h"
#include "client/updater/src/UpdaterTransaction.h"
#include "common/Crc32.h"
#include "common/IniFile.h"
#include "common/XmlNodes.h"
#include "server_client/NServer.h"
#include "tools/testkit/AppServerProcess.h"
#include "tools/testkit/ReferenceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TPrivateFolders {
    QTemporaryDir Dir;
    TPrivateFolders()
    {
        qputenv("XDG_DATA_HOME", Dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toUtf8());
    }
};
const TPrivateFolders folders;

class ServerEngineTest : public ::testing::Test {
protected:
    void Start(const QString& AScenario = QString())
    {
        static int argc = 1;
        static char name[] = "server_engine_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        MakeReferenceFolder(dir.filePath("ref"), {.files = 20});
        AppServerOptions options;
        options.root = dir.filePath("ref");
        if (!AScenario.isEmpty()) {
            options.scenario = dir.filePath("scenario.json");
            QFile f(options.scenario);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(AScenario.toUtf8());
        }
        server = std::make_unique<AppServerProcess>(options);
        QFile ini(dir.filePath("Tav2Clnt.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + server->Url() + "\r\n").toUtf8());
        ini.close();
        TMemIniFile config(dir.filePath("Tav2Clnt.ini"));
        DefaultServer()->Init(&config);
        DefaultServer()->OpenNoBody();
        TUpdaterParams::Init();
        QDir().mkpath(dir.filePath("inst"));
        TUpdaterTransaction::GlobalInitInstance();
    }
    void TearDown() override
    {
        TUpdaterTransaction::GlobalRollbackChanges();
        TUpdaterTransaction::GlobalFreeInstance();
        DefaultServer()->Done();
        TUpdaterParams::Free();
    }
    TUpdateFromServer Engine() { return TUpdateFromServer(dir.filePath("inst") + "/", UpdaterParams().ResData()); }

    QTemporaryDir dir;
    std::unique_ptr<AppServerProcess> server;
};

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
    Start(R"({"faults": [{"component": "CLIENTUPDATE", "action": "get_file", "fault": "wrong_part_size"}]})");
    TUpdateFromServer engine = Engine();
    try {
        engine.DownloadFile("\\Doc0.BPL", 0);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("Assertion failure")) << e.Message().toStdString();
    }
}

TEST(GetFileRequest, NameStaysOneAttribute)
{
    for (const QString& name : {QString("\\a\"b.txt"), QString("\\x\" offset=\"5"), QString("\\<evil/>&.txt")}) {
        const TXmlNode root = ParseXMLRoot(TUpdateFromServer::GetFileRequest(name, 200000));
        EXPECT_EQ(root.NodeName(), "CLIENTUPDATE");
        EXPECT_EQ(root.Attribute("file_name").toString(), name);
        EXPECT_EQ(root.Attribute("offset").toString(), "200000");
        EXPECT_EQ(root.Attribute("max_size").toString(), "100000");
        EXPECT_EQ(root.ChildCount(), 0);
    }
}

} // namespace
