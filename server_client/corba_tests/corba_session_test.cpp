// Sessions and tasks with "ServerMode" CORBA against the CORBA emulator.

#include "common/ENError.h"
#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"
#include "server_client/corba_tests/support/CorbaFixture.h"

namespace {
TXmlNode WhoAmI(TNServer& AServer)
{
    return GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))->ExecXML();
}
}  // namespace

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
