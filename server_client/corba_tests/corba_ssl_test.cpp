// SSL between the library and the CORBA emulator, with certificates made for
// the test by the openssl command and handed over by the test certificate
// provider. The emulator here listens for SSL only.

#include "server_client/corba_tests/support/CorbaFixture.h"

#include "common/ComObjects.h"
#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>

namespace {

bool OpenSsl(const QString& ADir, const QStringList& AArguments)
{
    QProcess p;
    p.setWorkingDirectory(ADir);
    p.start(QStringLiteral("openssl"), AArguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A CA, a server certificate (key password "serverpw") and a client
// certificate for "ivanov" (key password "kennwort"). omniORB 4.2 reads only
// password-protected keys.
bool MakeCertificates(const QString& ADir)
{
    const QString days = QStringLiteral("2");
    return OpenSsl(ADir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                          "-days", days, "-subj", "/CN=Test CA"}) &&
           OpenSsl(ADir, {"req", "-newkey", "rsa:2048", "-passout", "pass:serverpw", "-keyout", "server.key",
                          "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
           OpenSsl(ADir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                          "-CAcreateserial", "-out", "server.crt", "-days", days}) &&
           OpenSsl(ADir, {"req", "-newkey", "rsa:2048", "-passout", "pass:kennwort", "-keyout", "ivanov.key",
                          "-out", "ivanov.csr", "-subj", "/CN=ivanov"}) &&
           OpenSsl(ADir, {"x509", "-req", "-in", "ivanov.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                          "-CAcreateserial", "-out", "ivanov.crt", "-days", days});
}

QByteArray ReadAll(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TXmlNode WhoAmI(TNServer& AServer)
{
    return GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))->ExecXML();
}

}  // namespace

class CorbaSslTest : public CorbaFixture {};

TEST_F(CorbaSslTest, PasswordLoginOverSslThenPlainConnectionRefused)
{
    const QString certs = FDir.filePath(QStringLiteral("certs"));
    ASSERT_TRUE(QDir().mkpath(certs));
    ASSERT_TRUE(MakeCertificates(certs));
    // The server's certificate and key in one PEM, as omniORB reads them.
    QFile serverPem(QDir(certs).filePath(QStringLiteral("server.pem")));
    ASSERT_TRUE(serverPem.open(QIODevice::WriteOnly));
    serverPem.write(ReadAll(QDir(certs).filePath(QStringLiteral("server.crt"))) + "\n" +
                    ReadAll(QDir(certs).filePath(QStringLiteral("server.key"))));
    serverPem.close();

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
    options.sslKeyFile = serverPem.fileName();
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
