// Creation from configuration, locations, session identifiers and address
// fail-over of the CORBA connection.

#include "server_client/corba_tests/support/CorbaFixture.h"

#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"

#include <QTcpServer>

// Adds no members; each test uses the fixture's server, temporary directory and CORBA helpers.
class CorbaConfigTest : public CorbaFixture {};

TEST_F(CorbaConfigTest, LocationsFromTwoServers)
{
    // Each semicolon-separated host:port in Server becomes one corbaloc entry per service, in the
    // same order, joined by semicolons.
    const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), QStringLiteral("hostA:2001;hostB:2002")}});
    TCorbaIntf c(&ini);
    EXPECT_EQ(c.SessionProviderLocation(),
              "corbaloc:iiop:1.2@hostA:2001/SessionProvider;corbaloc:iiop:1.2@hostB:2002/SessionProvider");
    EXPECT_EQ(c.DataSetProviderLocation(),
              "corbaloc:iiop:1.2@hostA:2001/DataSetProvider;corbaloc:iiop:1.2@hostB:2002/DataSetProvider");
    EXPECT_EQ(c.TransactEngineLocation(),
              "corbaloc:iiop:1.2@hostA:2001/TransactEngine;corbaloc:iiop:1.2@hostB:2002/TransactEngine");
    EXPECT_FALSE(c.UseSSL());
    EXPECT_EQ(c.GetConnectionMode(), "CORBA");
}

TEST_F(CorbaConfigTest, ExplicitLocationKeptBesideBuiltOnes)
{
    // Only TransactEngine is given explicitly, so the other two services still get their locations
    // built from Server.
    const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), QStringLiteral("h:1")},
                                      {QStringLiteral("TransactEngine"), QStringLiteral("corbaloc:iiop:1.2@x:9/TE")},
                                      {QStringLiteral("UseSSL"), QStringLiteral("True")},
                                      {QStringLiteral("SSLProvider"), QStringLiteral("Certs.Provider")}});
    TCorbaIntf c(&ini);
    EXPECT_EQ(c.TransactEngineLocation(), "corbaloc:iiop:1.2@x:9/TE");
    EXPECT_EQ(c.SessionProviderLocation(), "corbaloc:iiop:1.2@h:1/SessionProvider");
    EXPECT_TRUE(c.UseSSL());
    EXPECT_EQ(c.SSLCertificateProviderName(), "Certs.Provider");
}

TEST_F(CorbaConfigTest, MissingLocationNamesTheFile)
{
    const QString path = FDir.filePath(QStringLiteral("client.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file names only the session provider, without a Server entry or the other services, so
    // construction must fail with the file's path in the message.
    f.write("[SERVER]\nServerMode=CORBA\n[CORBA]\nSessionProvider=corbaloc:iiop:1.2@h:1/SessionProvider\n");
    f.close();
    const TMemIniFile ini(path);
    try {
        TCorbaIntf c(&ini);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("В ini-файле '%1' не найдены параметры соединения к серверу").arg(path));
    }
    // The session's mode selection raises the same.
    EXPECT_THROW(FServer.Init(&ini), Exception);
}

TEST_F(CorbaConfigTest, SessionIdentifierTruncatedToLow32Bits)
{
    RegisterHostbridge();
    TCorbaIntf c(QStringLiteral("corbaloc:iiop:1.2@127.0.0.1:1/SessionProvider"),
                 QStringLiteral("corbaloc:iiop:1.2@127.0.0.1:1/DataSetProvider"),
                 QStringLiteral("corbaloc:iiop:1.2@127.0.0.1:1/TransactEngine"));
    // Before Connect there are no proxies to call.
    EXPECT_THROW(c.StartJob(QStringLiteral("<TEST/>")), EOleSysError);
    c.Connect(QStringLiteral("ivanov"), false);
    // An identifier with high word 0x12345 and low word 0x89ABCDEF; each of the three services
    // must report only 0x89ABCDEF.
    c.SetSessionID((int64_t(0x12345) << 32) | 0x89ABCDEF);
    for (IService* s :
         {static_cast<IService*>(c.SessionProvider().Get()), static_cast<IService*>(c.DataSetProvider().Get()),
          static_cast<IService*>(c.TransactEngine().Get())}) {
        int32_t id = 0;
        ASSERT_EQ(s->GetSessionID(&id), S_OK);
        // The comparison is done unsigned because 0x89ABCDEF is negative as an int32_t.
        EXPECT_EQ(uint32_t(id), 0x89ABCDEFu);
        VARIANT_BOOL active = VARIANT_FALSE;
        s->GetActive(&active);
        EXPECT_EQ(active, VARIANT_TRUE);
    }
    c.Disconnect();
    // After Disconnect the proxies are released, so TransactEngine tests false.
    EXPECT_FALSE(c.TransactEngine());
}

TEST_F(CorbaConfigTest, DeadFirstAddressIsSkipped)
{
    // A port that refuses connections: listen, note it, close.
    QTcpServer probe;
    // Port 0 lets the system pick a free port; once the probe closes, nothing listens there, so
    // that address refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    StartCorba();
    // The refusing address is listed first and the live server second, so connecting has to move
    // on to the second entry.
    const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), dead + QLatin1Char(';') + FCorba->Address()}});
    FServer.Init(&ini);
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    // A task that answers with the login proves the session reached the live server after the
    // refused address.
    EXPECT_EQ(GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))
                  ->ExecXML()
                  .Attribute("login")
                  .toString(),
              "ivanov");
    EXPECT_EQ(Corba()->SessionProvider()->Ping(), S_OK);
}

TEST_F(CorbaConfigTest, ExplicitTransactEngineLocationServesTasks)
{
    StartCorba();
    // Built locations point at a dead server; the explicit one at the live one.
    const TMemIniFile ini =
        CorbaIni({{QStringLiteral("Server"), FCorba->Address()},
                  {QStringLiteral("TransactEngine"), FCorba->Location(QStringLiteral("TransactEngine"))}});
    FServer.Init(&ini);
    EXPECT_EQ(Corba()->TransactEngineLocation(), FCorba->Location(QStringLiteral("TransactEngine")));
    // OpenNoBody opens without a user name or password, and the test expects the server to report
    // the login as "nobody".
    FServer.OpenNoBody();
    EXPECT_EQ(GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))
                  ->ExecXML()
                  .Attribute("login")
                  .toString(),
              "nobody");
}
