// The fresh-handle back end's own behaviour.

#include "http/HttpRequest.h"
#include "support/BackEnds.h"
#include "support/ClosedPort.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

// Each test gets a new back end, a request on it, and its own recording_server.py process, which
// is killed when the fixture is destroyed.
class WinHttpLib : public ::testing::Test {
protected:
    IfxHttpLibPtr FLib = NewWinHttpLib();
    IfxHttpRequestPtr FHttp = NewHttpRequest(FLib);
    TTestServer FServer{QStringLiteral("recording_server.py")};
};

// Non-2xx answers are not exceptions: Get returns false but still fills response with the status
// code and reason phrase, and only the 200 case returns true.
TEST_F(WinHttpLib, ErrorStatusesComeBackAsResponsesWithTheReasonPhrase)
{
    struct Case {
        const char* path;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"/status/404", 404, "Not Found"}, {"/status/500", 500, "Internal Server Error"}, {"/ok", 200, "OK"}};
    for (const Case& c : cases) {
        IfxHttpResponsePtr response;
        EXPECT_EQ(FHttp->Get(FServer.Url(QString::fromLatin1(c.path)), QString(), response), c.status == 200);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->GetStatusCode(), c.status);
        EXPECT_EQ(response->GetStatusText(), QString::fromLatin1(c.text));
    }
    // The body of an error answer stays readable; the server's /status/500 answer is expected to
    // carry the text "status 500".
    IfxHttpResponsePtr response;
    FHttp->Get(FServer.Url(QStringLiteral("/status/500")), QString(), response);
    EXPECT_EQ(ReadAll(response), QByteArray("status 500"));
}

// Three GETs must show up as three accepted connections, so no connection is reused, and every
// recorded request must carry Accept-Encoding: identity.
TEST_F(WinHttpLib, EachRequestOnAFreshConnectionAskingForNoCompression)
{
    QString text;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text));
    EXPECT_EQ(FServer.Connections(), 3);
    for (const auto& r : FServer.Requests())
        EXPECT_EQ(TTestServer::Header(r, QStringLiteral("Accept-Encoding")), QStringLiteral("identity"));
}

TEST_F(WinHttpLib, CannotConnectCarriesTheErrorCodeLine)
{
    // The port is bound but not listening, so the connect attempt is refused at once instead of
    // waiting for a timeout.
    TClosedPort closed;
    try {
        QString text;
        FHttp->GetText(QStringLiteral("http://127.0.0.1:%1/").arg(closed.Port()), text);
        FAIL() << "no error";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EWinHttpError"));
        EXPECT_EQ(e.ErrorCode(), -2147012867);
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\rError code: -2147012867"))) << e.Message().toStdString();
        EXPECT_TRUE(FLib->SameError(e, 901));
    }
}

TEST_F(WinHttpLib, OtherFailuresAreNotClass901)
{
    // A name that cannot be resolved, an invalid address (raised on opening,
    // without the code line), a connection that ends without an answer.
    struct Case {
        QString url;
        int error;
        bool codeLine;
    };
    const Case cases[] = {
        {QStringLiteral("http://no-such-host.invalid/"), WinHttpErrors::NameNotResolved, true},
        {QStringLiteral("http://"), WinHttpErrors::InvalidUrl, false},
        {QStringLiteral("ftp://127.0.0.1/"), WinHttpErrors::UnrecognizedScheme, false},
        {FServer.Url(QStringLiteral("/drop")), WinHttpErrors::ConnectionError, true},
    };
    for (const Case& c : cases) {
        try {
            QString text;
            FHttp->GetText(c.url, text);
            ADD_FAILURE() << "no error for " << c.url.toStdString();
        } catch (const EOleSysError& e) {
            // WinHttpErrors::HResult turns each case's error into the value ErrorCode is expected
            // to report.
            EXPECT_EQ(e.ErrorCode(), WinHttpErrors::HResult(c.error)) << c.url.toStdString();
            EXPECT_EQ(e.Message().contains(QStringLiteral("\rError code: ")), c.codeLine) << c.url.toStdString();
            EXPECT_FALSE(FLib->SameError(e, 901));
        }
    }
}

// The server is asked to set a=1 and b=2, but GetCookies is expected to give only "a=1; Path=/"; a
// later answer without cookies gives an empty string, not the earlier value.
TEST_F(WinHttpLib, SetCookieIsReadWithoutRaising)
{
    IfxHttpResponsePtr response;
    ASSERT_TRUE(FHttp->Get(FServer.Url(QStringLiteral("/cookies?set=a=1&set=b=2")), QString(), response));
    EXPECT_EQ(response->GetCookies(), QStringLiteral("a=1; Path=/"));
    ASSERT_TRUE(FHttp->Get(FServer.Url(QStringLiteral("/ok")), QString(), response));
    EXPECT_EQ(response->GetCookies(), QString());
}

// DoRequest must send any method as given; /echo answers with the sent body, and the Cookie header
// must arrive byte for byte, with the double space and quotes intact.
TEST_F(WinHttpLib, CookiesGoOutUnchangedAndAnyMethodIsSent)
{
    TfxHttpRequestParams params;
    params.Init(QStringLiteral("PUT"), FServer.Url(QStringLiteral("/echo")));
    params.URLData = "body";
    params.Cookies = QStringLiteral("z=9;  a=\"1 2\"");
    IfxHttpResponsePtr response;
    FLib->DoRequest(params, response);
    EXPECT_EQ(response->GetStatusCode(), 200);
    EXPECT_EQ(ReadAll(response), QByteArray("body"));
    const auto requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(QStringLiteral("method")).toString(), QStringLiteral("PUT"));
    EXPECT_EQ(TTestServer::Header(requests[0], QStringLiteral("Cookie")), QStringLiteral("z=9;  a=\"1 2\""));
}

TEST_F(WinHttpLib, ProxyTextKeepsTheColonAndWrongCredentialsComeBackAs407)
{
    // An empty port still leaves the trailing colon.
    EXPECT_EQ(WinHttpProxyText(QStringLiteral("gate"), QString()), QStringLiteral("gate:"));
    EXPECT_EQ(WinHttpProxyText(QStringLiteral("gate"), QStringLiteral("3128")), QStringLiteral("gate:3128"));

    // The proxy accepts only these credentials, so the wrong password below must return a 407
    // response instead of raising, and the target server must record no request.
    TTestServer proxy(QStringLiteral("proxy_server.py"), {QStringLiteral("--user"), QStringLiteral("agent"),
                                                          QStringLiteral("--password"), QStringLiteral("s3cret")});
    FHttp->SetProxyServer(QStringLiteral("127.0.0.1"));
    FHttp->SetProxyPort(QString::number(proxy.Port()));
    FHttp->SetProxyUserName(QStringLiteral("agent"));
    FHttp->SetProxyPassword(QStringLiteral("wrong"));
    IfxHttpResponsePtr response;
    EXPECT_FALSE(FHttp->Get(FServer.Url(QStringLiteral("/ok")), QString(), response));
    EXPECT_EQ(response->GetStatusCode(), 407);
    EXPECT_TRUE(FServer.Requests().isEmpty());

    // A port that is not a number cannot name a proxy: a clear error, not class 901.
    FHttp->SetProxyPort(QStringLiteral("eighty"));
    // Catch records whether the call raised, the message, and whether the error is class 901.
    const TCaught c = Catch(FLib, [&] { FHttp->Get(FServer.Url(QStringLiteral("/ok")), QString(), response); });
    EXPECT_TRUE(c.Raised);
    EXPECT_FALSE(c.Class901);
    EXPECT_TRUE(c.Message.contains(QStringLiteral("eighty"))) << c.Message.toStdString();
}
