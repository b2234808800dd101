// Sessions against the emulator: password, anonymous and certificate logins,
// session conflicts both ways, logout failures.

#include "common/ENError.h"
#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/EmulatorFixture.h"
#include "server_client/tests/support/QtTestApp.h"

#include <QJsonArray>

namespace {
TXmlNode WhoAmI(TNServer& AServer)
{
    // Runs the emulator's TEST/whoami task and returns the root of its reply, which describes the
    // session as the server sees it.
    return GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))->ExecXML();
}
} // namespace

class SessionTest : public EmulatorFixture {};

TEST_F(SessionTest, PasswordLoginAndLogout)
{
    StartServer();
    const TDateTime workDate = EncodeDate(2024, 3, 15);
    // The arguments are login, password, budget id and work date.
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 77, workDate);
    EXPECT_TRUE(FServer.Active());
    // The emulator's ids lie above 2^32, so a session id cut down to 32 bits would fail here and
    // in the whoami comparison below.
    EXPECT_GT(FServer.SessionID(), int64_t(1) << 32);
    EXPECT_EQ(FServer.UserName(), "ivanov");
    EXPECT_EQ(FServer.Budget_ID(), 77);
    EXPECT_EQ(FServer.ConnectionMode(), "HTTP");

    const TXmlNode me = WhoAmI(FServer);
    EXPECT_EQ(me.Attribute("login").toString(), "ivanov");
    EXPECT_EQ(me.Attribute("budget_id").toString(), "77");
    // The work date reaches the server as yyyy-MM-dd, with no time part.
    EXPECT_EQ(me.Attribute("work_date").toString(), "2024-03-15");
    EXPECT_EQ(me.Attribute("session_id").toString(), QString::number(FServer.SessionID()));

    auto http = std::dynamic_pointer_cast<TfxHTTPConnection>(FServer.Connection());
    // The HTTP connection carries the same session id, and Close sets it back to 0.
    EXPECT_EQ(http->SessionID(), FServer.SessionID());
    FServer.Close(true);
    EXPECT_FALSE(FServer.Active());
    EXPECT_EQ(http->SessionID(), 0);
    EXPECT_TRUE(FUI->Shown().empty());
}

TEST_F(SessionTest, WrongPasswordLeavesSessionInactive)
{
    StartServer();
    try {
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("wrong"), 0, Date());
        FAIL();
    } catch (const ENError& e) {
        // A rejected password raises ENError with the server's code 2, but the server stays
        // initialized.
        EXPECT_EQ(e.Code(), 2);
    }
    EXPECT_FALSE(FServer.Active());
    EXPECT_TRUE(FServer.Initialized());
    // The connection stays and serves the next login.
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    EXPECT_TRUE(FServer.Active());
}

TEST_F(SessionTest, OpenOnActiveSessionRaises)
{
    StartServer();
    // An anonymous "nobody" session is open. Open then raises and leaves that session's id and
    // user untouched.
    FServer.OpenNoBody();
    const int64_t id = FServer.SessionID();
    try {
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Server connection already active");
    }
    EXPECT_EQ(FServer.SessionID(), id);
    EXPECT_EQ(FServer.UserName(), "nobody");
}

TEST_F(SessionTest, AnonymousSessionOnce)
{
    StartServer();
    FServer.OpenNoBody();
    const int64_t first = FServer.SessionID();
    // A second OpenNoBody on an anonymous session keeps the same id. After a named login,
    // OpenNoBody instead switches the session to "nobody" rather than raising as Open does.
    FServer.OpenNoBody();
    EXPECT_EQ(FServer.SessionID(), first);

    FServer.Close();
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 1, Date());
    FServer.OpenNoBody();
    EXPECT_EQ(FServer.UserName(), "nobody");
    EXPECT_EQ(WhoAmI(FServer).Attribute("login").toString(), "nobody");
}

TEST_F(SessionTest, ConflictAskedAndRefused)
{
    StartServer();
    // The scripted reply mrNo refuses the confirmation the emulator's existing petrov session
    // triggers. Open then raises EAbort after showing exactly one Yes/No dialog.
    FUI->Answer(mrNo);
    EXPECT_THROW(FServer.Open(QStringLiteral("petrov"), QStringLiteral("secret"), 0, Date()), EAbort);
    EXPECT_FALSE(FServer.Active());
    ASSERT_EQ(FUI->Shown().size(), 1u);
    EXPECT_EQ(FUI->Shown()[0].Text,
              QStringLiteral("Для пользователя с логином 'petrov' уже существует открытая сессия, которая будет "
                             "закрыта в случае создания новой. Продолжить с закрытием старой сессии?"));
    EXPECT_EQ(FUI->Shown()[0].Buttons, unsigned(mbYes | mbNo));

    FUI->Answer(mrYes);
    FServer.Open(QStringLiteral("petrov"), QStringLiteral("secret"), 0, Date());
    EXPECT_TRUE(FServer.Active());
}

TEST_F(SessionTest, ConflictForbidden)
{
    StartServer();
    try {
        // For sidorov the emulator forbids replacing the session: Open raises ENError with the
        // server's text and asks nothing.
        FServer.Open(QStringLiteral("sidorov"), QStringLiteral("secret"), 0, Date());
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Для пользователя с логином 'sidorov' уже существует открытая сессия. "
                                          "Вход в систему невозможен."));
    }
    EXPECT_FALSE(FServer.Active());
    EXPECT_TRUE(FUI->Shown().empty());
}

TEST_F(SessionTest, CertificateLogin)
{
    StartServer();
    // The arguments are the login, the passphrase, the signed text, the serial, the issuer, the
    // certificate blob, the budget id and the date. The server supplies the display name kept in
    // UserName, while whoami still reports the login.
    FServer.OpenCert(QStringLiteral("certuser"), QStringLiteral("phrase"), QStringLiteral("signed"),
                     QStringLiteral("01AB"), QStringLiteral("CA-7"), QStringLiteral("MIIBcertblob"), 3, Date());
    EXPECT_TRUE(FServer.Active());
    EXPECT_EQ(FServer.UserName(), QStringLiteral("Сертификатов С.С."));
    EXPECT_EQ(WhoAmI(FServer).Attribute("login").toString(), "certuser");
    FServer.Close(true);

    EXPECT_THROW(FServer.OpenCert(QStringLiteral("certuser"), QStringLiteral("phrase"), QStringLiteral("signed"),
                                  QStringLiteral("01AB"), QStringLiteral("CA-7"), QStringLiteral("forged"), 3, Date()),
                 ENError);
    EXPECT_FALSE(FServer.Active());
}

TEST_F(SessionTest, LogoutFailureWithAndWithoutRaise)
{
    QJsonArray errors;
    // The emulator fails the SESSIONPROVIDER logout action twice, with code 31 and this message,
    // so both Close calls below hit the failure.
    errors.append(QJsonObject{{"component", "SESSIONPROVIDER"},
                              {"action", "logout"},
                              {"count", 2},
                              {"message", "Выход невозможен"},
                              {"code", 31}});
    StartServer(QJsonObject{{"errors", errors}});

    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    // Close(false) swallows the failure, yet the session is still marked inactive and the
    // connection's id is reset.
    EXPECT_NO_THROW(FServer.Close(false));
    EXPECT_FALSE(FServer.Active());
    EXPECT_EQ(std::dynamic_pointer_cast<TfxHTTPConnection>(FServer.Connection())->SessionID(), 0);

    // The server kept the session that failed to log out: replacing it is confirmed.
    FUI->Answer(mrYes);
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    try {
        // Close(true) raises the server's error as ENError with its code and message, after the
        // session has already been marked inactive.
        FServer.Close(true);
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), 31);
        EXPECT_EQ(e.Msg(), QStringLiteral("Выход невозможен"));
    }
    EXPECT_FALSE(FServer.Active());
    // The guard is released: a recovery dialog could open again.
    EXPECT_TRUE(FServer.AcquireInteractive());
    FServer.EnableInteractive();
}

TEST_F(SessionTest, CloseWithoutConnectionDoesNothing)
{
    TNServer server;
    // On a server that was never initialized, Close does nothing and the mode is empty. CheckInit
    // and CheckActive raise, and CheckInactive passes.
    EXPECT_NO_THROW(server.Close(true));
    EXPECT_EQ(server.ConnectionMode(), "");
    EXPECT_THROW(server.CheckInit(), Exception);
    EXPECT_THROW(server.CheckActive(), Exception);
    EXPECT_NO_THROW(server.CheckInactive());
}

TEST(LoginDateText, Forms)
{
    // A date alone gives yyyy-MM-dd, a date with a time gives the T form with milliseconds, and a
    // time alone gives hh:mm:ss.zzz. A zero value uses the time form, so 0 counts as a time rather
    // than a date.
    EXPECT_EQ(LoginDateText(EncodeDate(2020, 5, 1)), "2020-05-01");
    EXPECT_EQ(LoginDateText(ComposeDateTime(EncodeDate(2020, 5, 1), EncodeTime(13, 45, 0, 250))),
              "2020-05-01T13:45:00.250");
    EXPECT_EQ(LoginDateText(EncodeTime(12, 0, 0, 0)), "12:00:00.000");
    EXPECT_EQ(LoginDateText(TDateTime(0)), "00:00:00.000");
}
