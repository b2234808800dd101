// Where the server-interface library comes from: nothing registered and no
// file beside the program, then a private copy registered the way the
// updater does at start-up.

#include "server_client/corba_tests/support/CorbaFixture.h"

#include "common/ComObjects.h"
#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"

#include <QFile>

class CorbaLibraryTest : public CorbaFixture {};

TEST_F(CorbaLibraryTest, MissingLibraryThenRegisteredCopy)
{
    // This program's folder (tests/) holds no hostbridge.so and nothing is
    // registered yet in this process.
    TCorbaIntf c(QStringLiteral("corbaloc:iiop:1.2@127.0.0.1:1/SessionProvider"),
                 QStringLiteral("corbaloc:iiop:1.2@127.0.0.1:1/DataSetProvider"),
                 QStringLiteral("corbaloc:iiop:1.2@127.0.0.1:1/TransactEngine"));
    try {
        c.Connect(QStringLiteral("ivanov"), false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Необходимая библиотека \"hostbridge.so\" не найдена!"));
    }

    // The updater's start-up: copy the library to the temporary folder under
    // the name "hostbridge.so.!!!" and register the copy's classes.
    const QString copy = FDir.filePath(QStringLiteral("hostbridge.so.!!!"));
    ASSERT_TRUE(QFile::copy(BinPath(QStringLiteral("hostbridge.so")), copy));
    RegisterComLibrary(copy);
    QString path;
    ASSERT_TRUE(FindClassLibrary(CLSID_ORBProvider, path));
    EXPECT_EQ(path, copy);

    StartServer();
    CorbaAppServerOptions options;
    options.httpUrl = FAppServer->Url();
    FCorba = std::make_unique<CorbaAppServer>(options);
    const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), FCorba->Address()}});
    FServer.Init(&ini);
    FServer.OpenNoBody();
    EXPECT_EQ(GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))
                  ->ExecXML()
                  .Attribute("login")
                  .toString(),
              "nobody");
}
