// SSL between the library and the CORBA emulator, with certificates made for
// the test by the openssl command and handed over by the test certificate
// provider. The emulator here listens for SSL only. A CA, a server
// certificate (key password "serverpw") and a client certificate for
// "ivanov" (key password "kennwort").

#include "server_client/corba_tests/support/CorbaFixture.h"

#include "common/ComObjects.h"
#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"
#include "tools/testkit/TestCertificates.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

QByteArray ReadAll(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TXmlNode WhoAmI(TNServer& AServer)
{
    return GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))->ExecXML();
}

} // namespace

class CorbaSslTest : public CorbaFixture {};

TEST_F(CorbaSslTest, PasswordLoginOverSslThenPlainConnectionRefused)
{
    const QString certs = FDir.filePath(QStringLiteral("certs"));
    MakeTestCertificates(certs, {QStringLiteral("ivanov")}, QStringLiteral("serverpw"), QStringLiteral("kennwort"));

    const QString log = FDir.filePath(QStringLiteral("provider.log"));
    setenv("OST_TEST_CERT_DIR", certs.toLocal8Bit().constData(), 1);
    setenv("OST_TEST_CERT_PASSWORD", "kennwort", 1);
    setenv("OST_TEST_CERT_LOG", log.toLocal8Bit().constData(), 1);
    RegisterComLibrary(BinPath(QStringLiteral("../tests/components/testcertprovider.ocx")));
    RegisterHostbridge();

    StartServer();
    CorbaAppServerOptions options;
    options.httpUrl = FAppServer->Url();
    options.sslCAFile = QDir(certs).filePath(QStringLiteral("ca.pem"));
    options.sslKeyFile = QDir(certs).filePath(QStringLiteral("server.pem"));
    options.sslKeyPassword = QStringLiteral("serverpw");
    FCorba = std::make_unique<CorbaAppServer>(options);

    const TMemIniFile ssl = CorbaIni({{QStringLiteral("Server"), FCorba->Address()},
                                      {QStringLiteral("UseSSL"), QStringLiteral("TRUE")},
                                      {QStringLiteral("SSLProvider"), QStringLiteral("TestCerts.Provider")}});
    FServer.Init(&ssl);
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    EXPECT_EQ(WhoAmI(FServer).Attribute("login").toString(), "ivanov");
    // Values A, B, C, then D, asked in that order.
    EXPECT_EQ(QString::fromUtf8(ReadAll(log)).split('\n', Qt::SkipEmptyParts),
              QStringList({"GetCertificateFile ivanov", "GetKeyFile ivanov", "GetKeyPassword ", "GetCAFile ivanov"}));
    FServer.Close(true);

    // Without SSL the same server cannot be reached.
    const TMemIniFile plain = CorbaIni({{QStringLiteral("Server"), FCorba->Address()}});
    FServer.Init(&plain);
    EXPECT_ANY_THROW(FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date()));
    EXPECT_FALSE(FServer.Active());
}
