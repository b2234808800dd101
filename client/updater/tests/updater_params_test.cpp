/*
 * Tests TUpdaterParams against a registry key and a configuration file that belong to one test
 * alone. It covers first-run defaults, the effective update kind, writing and reloading changes, a
 * wrongly typed value, the resource description, merging the server's connection text with the
 * file, and the share engine. SetUp runs Init and TearDown runs Free, so each test starts on a
 * freshly loaded instance.
 */
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/UpdateFromShare.h"
#include "client/updater/engine/UpdaterParams.h"
#include "common/ClientIniParams.h"
#include "common/LxRegistry.h"
#include "client/updater/engine/ResourceDescription.h"
#include "common/XmlNodes.h"
#include "support/UpdateFixture.h"

#include <gtest/gtest.h>

namespace {

// SetUp must point both the registry root and the configuration file at the test's own place
// before Init, so Init loads from them and no test sees another's values.
class UpdaterParamsTest : public ::testing::Test {
protected:
    // A new temporary folder per test; its unique last path part names the test's registry key,
    // and the configuration file's path is set inside it.
    QTemporaryDir Dir;
    void SetUp() override
    {
        // A key of its own for every test.
        RegRoot =
            QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\%1\\").arg(Dir.path().section(QLatin1Char('/'), -1));
        SetIniFileName(Dir.filePath(QStringLiteral("Tav2Clnt.ini")));
        TUpdaterParams::Init();
    }
    void TearDown() override { TUpdaterParams::Free(); }

    // A separate registry object on the same Updater section, used to check from outside what the
    // parameters stored.
    std::unique_ptr<TLxRegistry> Key()
    {
        auto reg = std::make_unique<TLxRegistry>();
        reg->SetRootSection(RegRoot);
        reg->SetSection(QStringLiteral("Updater"));
        return reg;
    }
};

} // namespace

TEST_F(UpdaterParamsTest, FirstRunHasTheDefaultsAndWritesNothing)
{
    auto& p = UpdaterParams();
    EXPECT_EQ(p._UpdateKind(), 3);
    EXPECT_EQ(p.ServerUpdateKind(), 1);
    EXPECT_EQ(p.CheckUpdate(), 1);
    EXPECT_EQ(p.Path(), QString());
    EXPECT_EQ(p.ExPathes(), QString());
    EXPECT_EQ(p.UpdateKind(), 3);
    EXPECT_FALSE(p.isTakedServer());
    EXPECT_EQ(p.ResData(), BuiltInResData());
    EXPECT_TRUE(p.ConnectionIni().isEmpty());
    // Reading the defaults must not store them: none of the five values exists in the key
    // afterwards.
    for (const char* name : {"UpdateKind", "ServerUpdateKind", "CheckUpdate", "Path", "ExPathes"})
        EXPECT_FALSE(Key()->ValueExists(QString::fromUtf8(name))) << name;
}

TEST_F(UpdaterParamsTest, EffectiveKind)
{
    // Each case sets the chosen kind, the server's kind and whether a server was taken. The
    // expected column gives the server's kind only for a chosen 3 with a taken server: {3, true,
    // 4, 4} yields 4, while {3, false, 4, 3} and {1, true, 2, 1} keep the chosen value.
    struct {
        int chosen;
        bool taked;
        int server;
        int effective;
    } cases[] = {
        {1, true, 2, 1}, {3, true, 4, 4}, {3, false, 4, 3}, {3, true, 2, 2}, {0, true, 2, 0}, {4, true, 1, 4},
    };
    auto& p = UpdaterParams();
    for (const auto& c : cases) {
        p.Set_UpdateKind(c.chosen);
        p.SetServerUpdateKind(c.server);
        p.SetTakedServer(c.taked);
        EXPECT_EQ(p.UpdateKind(), c.effective) << c.chosen << " " << c.taked << " " << c.server;
    }
}

TEST_F(UpdaterParamsTest, ChangesAreWrittenAndLoadedAgain)
{
    auto& p = UpdaterParams();
    // Path is already empty, so setting it to empty is no change and writes nothing.
    p.SetPath(QString()); // its own value: nothing written
    EXPECT_FALSE(Key()->ValueExists(QStringLiteral("Path")));
    p.SetPath(QStringLiteral("/mnt/share"));
    p.Set_UpdateKind(1);
    p.SetExPathes(QStringLiteral("/a; /b"));
    EXPECT_EQ(Key()->ReadString(QStringLiteral("Path")), QStringLiteral("/mnt/share"));
    EXPECT_EQ(Key()->ReadInteger(QStringLiteral("UpdateKind")), 1);
    // Init reloads from the key; ServerUpdateKind was never set and comes back as its default 1.
    TUpdaterParams::Init();
    EXPECT_EQ(UpdaterParams().Path(), QStringLiteral("/mnt/share"));
    EXPECT_EQ(UpdaterParams()._UpdateKind(), 1);
    EXPECT_EQ(UpdaterParams().ExPathes(), QStringLiteral("/a; /b"));
    EXPECT_EQ(UpdaterParams().ServerUpdateKind(), 1);
}

TEST_F(UpdaterParamsTest, WrongRegistryTypeFailsTheLoad)
{
    Key()->WriteString(QStringLiteral("UpdateKind"), QStringLiteral("three"));
    // A string where UpdateKind is read as an integer makes the whole load raise instead of
    // falling back to the default.
    EXPECT_ANY_THROW(TUpdaterParams::Init());
}

TEST_F(UpdaterParamsTest, ResourceDescription)
{
    TXmlNode root;
    UpdaterParams().GetResData(root);
    EXPECT_EQ(TUpdaterParams::GetResNames(root, true), (QStringList{"UPDATER", "CLIENT"}));
    UpdaterParams().SetResData(QStringLiteral("not xml"));
    EXPECT_THROW(UpdaterParams().GetResData(root), Exception);
}

TEST_F(UpdaterParamsTest, ServerConfigurationWinsInMemoryOnly)
{
    const QByteArray file = "[SERVER]\r\nServerMode=HTTP\r\nHost=local\r\n[HTTP]\r\nURL=http://old/\r\n";
    WriteTestFile(IniFileName(), file);
    UpdaterParams().SetConnectionIni(QStringLiteral("[HTTP]\nURL=http://update/\nTimeout=5\n[CORBA]\nServer=x:1\n"));
    // The server's text overrides the file's HTTP URL, adds Timeout and a CORBA section, and
    // leaves the file's SERVER Host in place. Section and key lookups ignore case, and the file on
    // disk stays byte for byte the same.
    const auto ini = UpdaterParams().CreateConnectionIniFile();
    EXPECT_EQ(ini->ReadString(QStringLiteral("HTTP"), QStringLiteral("URL")), QStringLiteral("http://update/"));
    EXPECT_EQ(ini->ReadString(QStringLiteral("http"), QStringLiteral("timeout")), QStringLiteral("5"));
    EXPECT_EQ(ini->ReadString(QStringLiteral("CORBA"), QStringLiteral("Server")), QStringLiteral("x:1"));
    EXPECT_EQ(ini->ReadString(QStringLiteral("SERVER"), QStringLiteral("Host")), QStringLiteral("local"));
    EXPECT_EQ(ReadTestFile(IniFileName()), file);
    // Without a configuration file: the server's text alone.
    SetIniFileName(Dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(UpdaterParams().CreateConnectionIniFile()->ReadString(QStringLiteral("CORBA"), QStringLiteral("Server")),
              QStringLiteral("x:1"));
}

TEST_F(UpdaterParamsTest, ShareEngineTakesTheGlobalDescription)
{
    UpdaterParams().SetResData(TUpdateFixture::ResData());
    TUpdateFixture f;
    TUpdateFromShare engine(f.Share, false);
    QStringList names;
    engine.GetResourceNames(names);
    EXPECT_EQ(names, (QStringList{"CLIENT", "UPDATER"}));
    EXPECT_EQ(engine.ExePath(), TUpdateEngine::GetExePath());
}
