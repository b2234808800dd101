// The server error handler registry: lookup by code, the default handler and
// the code-8 handler with re-login.

#include "common/ENError.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "server_client/NServerErrorHandlers.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/EmulatorFixture.h"

class HandlersTest : public EmulatorFixture {};

// Registering a code a second time raises even with a null handler; a code above the 32-bit range
// checks that the registry keeps full 64-bit keys.
TEST_F(HandlersTest, RegistryDispatchAndDuplicates)
{
    TNServer server;
    // A job on a server that was never opened is enough as the handler's argument.
    INServerJobPtr job = NewNServerJob(&server, NewXMLRoot(QStringLiteral("X")), 1);
    int called = 0;
    TNServerErrorHandlers::RegisterHandler(int64_t(1) << 40,
                                           [](const INServerJobPtr&, const INServerErrorPtr&, bool&) {});
    EXPECT_THROW(TNServerErrorHandlers::RegisterHandler(int64_t(1) << 40, nullptr), Exception);
    // The handler counts its calls, asks for a redo through the out parameter and marks the error
    // handled.
    TNServerErrorHandlers::RegisterHandler(77, [&](const INServerJobPtr&, const INServerErrorPtr& e, bool& redo) {
        ++called;
        redo = true;
        e->SetHandled(true);
    });
    INServerErrorPtr error;
    ParseServerError(QStringLiteral("error:<ERROR code=\"77\"><IGNORE_PARAMS/></ERROR>"), error);
    bool redo = false;
    error->Handle(job, redo, true);
    EXPECT_TRUE(redo);
    EXPECT_EQ(called, 1);
    // The handled error never reached the default handler's dialog.
    EXPECT_TRUE(FUI->Shown().empty());

    ParseServerError(QStringLiteral("error:<ERROR code=\"78\"/>"), error);
    // Code 78 has no handler of its own, so the error is raised as ENError, and redo, left true by
    // the call before, is cleared.
    EXPECT_THROW(error->Handle(job, redo, true), ENError);
    EXPECT_FALSE(redo);
}

TEST_F(HandlersTest, SessionLostReloginRunsTheJobAgain)
{
    StartServer();
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    // A second login of the same user replaces (ends) the first session.
    TNServer other;
    InitSession(other);
    // Yes is scripted as the answer to a question during the second login.
    FUI->Answer(mrYes);
    other.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());

    int relogins = 0;
    // The relogin procedure closes the lost session, scripts yes for its own login, logs in again
    // and returns true so the job runs once more.
    SetReloginProc([&] {
        ++relogins;
        FServer.Close(false);
        FUI->Answer(mrYes);
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
        return true;
    });
    INServerTaskPtr task = GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"));
    // whoami reports the session it ran in, which must be the new session, so the rerun went
    // through the relogin.
    const QString seen = task->ExecXML().Attribute("session_id").toString();
    EXPECT_EQ(seen, QString::number(FServer.SessionID()));
    EXPECT_EQ(relogins, 1);
}

TEST_F(HandlersTest, SessionLostWithoutReloginEndsTheApplication)
{
    StartServer();
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    TNServer other;
    InitSession(other);
    FUI->Answer(mrYes);
    other.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());

    int closes = 0;
    // With no relogin procedure set, losing the session calls this procedure instead.
    SetCloseApplicationProc([&] { ++closes; });
    INServerTaskPtr task = GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"));
    EXPECT_THROW(task->ExecSync(), EAbort);
    EXPECT_EQ(closes, 1);
    // Cleared because the lambda refers to a local of this test.
    SetCloseApplicationProc(nullptr);
}
