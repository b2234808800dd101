// Sessions and tasks with "ServerMode" CORBA against the CORBA emulator.

#include "common/ENError.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"
#include "server_client/corba_tests/support/CorbaFixture.h"

#include <chrono>
#include <thread>

namespace {
TXmlNode WhoAmI(TNServer& AServer)
{
    return GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))->ExecXML();
}
} // namespace

class CorbaSessionTest : public CorbaFixture {};

TEST_F(CorbaSessionTest, PasswordLoginTaskAndLogout)
{
    StartCorba();
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 77, EncodeDate(2024, 3, 15));
    EXPECT_TRUE(FServer.Active());
    EXPECT_EQ(FServer.ConnectionMode(), "CORBA");
    const TXmlNode me = WhoAmI(FServer);
    EXPECT_EQ(me.Attribute("login").toString(), "ivanov");
    EXPECT_EQ(me.Attribute("budget_id").toString(), "77");
    // The emulator's identifiers exceed 32 bits; the proxies carry the low half.
    ASSERT_GT(FServer.SessionID(), int64_t(1) << 32);
    int32_t proxyId = 0;
    ASSERT_EQ(Corba()->TransactEngine()->GetSessionID(&proxyId), S_OK);
    EXPECT_EQ(proxyId, int32_t(uint32_t(FServer.SessionID())));
    FServer.Close(true);
    EXPECT_FALSE(FServer.Active());
    EXPECT_FALSE(Corba()->TransactEngine());
}

TEST_F(CorbaSessionTest, AnonymousLoginAndTasks)
{
    StartCorba();
    FServer.OpenNoBody();
    EXPECT_EQ(WhoAmI(FServer).Attribute("login").toString(), "nobody");
    for (int i = 0; i < 3; ++i) {
        INServerTaskPtr task = GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("echo"));
        task->SetTaskParam(QStringLiteral("DATA"), QStringLiteral("привет %1").arg(i));
        EXPECT_EQ(GetTagCDataText(task->ExecXML(), QStringLiteral("DATA")), QStringLiteral("привет %1").arg(i));
    }
}

TEST_F(CorbaSessionTest, CertificateLoginNeverAsksTheCertificateProvider)
{
    StartCorba();
    // SSL requested, but a certificate login skips the SSL set-up: the
    // provider named here does not even exist.
    const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), FCorba->Address()},
                                      {QStringLiteral("UseSSL"), QStringLiteral("true")},
                                      {QStringLiteral("SSLProvider"), QStringLiteral("NoSuch.Provider")}});
    FServer.Init(&ini);
    ASSERT_TRUE(Corba()->UseSSL());
    FServer.OpenCert(QStringLiteral("certuser"), QStringLiteral("phrase"), QStringLiteral("signed"),
                     QStringLiteral("01AB"), QStringLiteral("CA-7"), QStringLiteral("MIIBcertblob"), 3, Date());
    EXPECT_EQ(WhoAmI(FServer).Attribute("login").toString(), "certuser");
    // A password login of the same configuration does go to the provider.
    FServer.Close(true);
    try {
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
        FAIL();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
        EXPECT_TRUE(e.Message().contains("NOSUCH.PROVIDER", Qt::CaseInsensitive)) << e.Message().toStdString();
    }
}

TEST_F(CorbaSessionTest, DeadServerFailsWithTheLibrarysCode)
{
    StartCorba();
    FServer.OpenNoBody();
    const QString address = FCorba->Address();
    FCorba->Stop();
    // Gone longer than the proxy trusts a quiet address: it is located
    // before the request goes out, and found gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(HB_RECHECK_AFTER_MS + 100));
    // The job machinery turns the library's failure into an "exception:"
    // result with the HRESULT as its code.
    INServerErrorPtr error;
    GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))
        ->Exec(true, 0, TNServerTaskResultProc([&](const INServerJobPtr&, const INServerErrorPtr& e, bool&) {
                   error = e;
                   if (e)
                       e->SetHandled(true);
               }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), HB_E_UNREACHABLE);
    EXPECT_EQ(error->GetMessage(),
              QStringLiteral("Нет соединения с сервером приложений.\n\nNo server answers: %1: cannot "
                             "connect (CORBA TRANSIENT (TRANSIENT_ConnectFailed))")
                  .arg(address));
}
