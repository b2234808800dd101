// The pooled back end's own behaviour.

#include "http/HttpRequest.h"
#include "support/BackEnds.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <thread>

// Fixture: each test gets one pooled library, one request object built on it and a fresh recording
// server. IndyPoolSize and IndyPoolLocalPort read the library's pool, so tests can check how many
// connections it holds and which local port each entry uses.
class IndyHttpLib : public ::testing::Test {
protected:
    IfxHttpLibPtr FLib = NewIndyHttpLib();
    IfxHttpRequestPtr FHttp = NewHttpRequest(FLib);
    TTestServer FServer{QStringLiteral("recording_server.py")};

    // Builds parameters aimed at the fixture's server, for tests that call DoRequest on the
    // library directly instead of going through the request object.
    TfxHttpRequestParams Params(const QString& method, const QString& path)
    {
        TfxHttpRequestParams p;
        p.Init(method, FServer.Url(path));
        return p;
    }
};

TEST_F(IndyHttpLib, SequentialRequestsKeepOneConnectionAlive)
{
    QString text;
    // Three GETs and then a POST on the same request object must reach the server over one TCP
    // connection, with one pool entry, so every exchange hands its connection back for the next.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text));
    IfxHttpResponsePtr response;
    ASSERT_TRUE(FHttp->Post(FServer.Url(QStringLiteral("/echo")), "x", QString(), response));
    EXPECT_EQ(FServer.Connections(), 1);
    EXPECT_EQ(IndyPoolSize(FLib), 1);
    EXPECT_EQ(response->GetStatusText(), QStringLiteral("HTTP/1.1 200 OK"));
    for (const auto& r : FServer.Requests()) {
        EXPECT_EQ(TTestServer::Header(r, QStringLiteral("Accept")), QStringLiteral("*/*"));
        EXPECT_EQ(TTestServer::Header(r, QStringLiteral("Accept-Encoding")), QString());
    }
}

TEST_F(IndyHttpLib, ConcurrentRequestsGrowThePoolAndTheLastEntryIsReused)
{
    bool ok[2] = {false, false};
    // Each thread makes its own request object on the shared library. The barrier path answers
    // "together" only when n=2 requests are waiting at once, so both succeed only if the pool
    // gives out two separate connections.
    auto run = [&](int i) {
        auto request = NewHttpRequest(FLib);
        QString text;
        ok[i] =
            request->GetText(FServer.Url(QStringLiteral("/barrier?n=2")), text) && text == QStringLiteral("together");
    };
    std::thread first(run, 0), second(run, 1);
    first.join();
    second.join();
    EXPECT_TRUE(ok[0] && ok[1]);
    ASSERT_EQ(IndyPoolSize(FLib), 2);
    EXPECT_EQ(FServer.Connections(), 2);

    // Index 1 is the entry added second. The next GET must arrive from that local port with no new
    // connection, so the pool reuses its last entry.
    const int lastPort = IndyPoolLocalPort(FLib, 1);
    QString text;
    ASSERT_TRUE(FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text));
    EXPECT_EQ(IndyPoolSize(FLib), 2);
    EXPECT_EQ(FServer.Connections(), 2);
    EXPECT_EQ(FServer.Requests().last().value(QStringLiteral("port")).toInt(), lastPort);
}

TEST_F(IndyHttpLib, AnErrorStatusRaisesTheStatusLineAndClosesTheSocket)
{
    QString text;
    // A first request leaves an open connection in the pool before the error status arrives.
    ASSERT_TRUE(FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text));
    try {
        // For a 404, GetText raises instead of returning false. The message is the raw status
        // line, the code is the numeric status and the response body is kept on the exception.
        FHttp->GetText(FServer.Url(QStringLiteral("/status/404")), text);
        FAIL() << "no error";
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 404 Not Found"));
        EXPECT_EQ(e.ClassName(), QStringLiteral("EHttpProtocolError"));
        EXPECT_EQ(e.ErrorCode(), 404);
        EXPECT_EQ(e.ErrorBody(), QByteArray("status 404"));
        EXPECT_FALSE(FLib->SameError(e, 901));
    }
    // The connection is idle again and reconnects for its next request.
    ASSERT_TRUE(FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text));
    // There is still one pool entry but two server connections: the entry outlived the error,
    // while its socket was closed and then reopened.
    EXPECT_EQ(IndyPoolSize(FLib), 1);
    EXPECT_EQ(FServer.Connections(), 2);

    // Catch reads the exception through the library's SameError. A 500 gives the same status-line
    // message form.
    const TCaught c = Catch(FLib, [&] { FHttp->GetText(FServer.Url(QStringLiteral("/status/500")), text); });
    EXPECT_EQ(c.Message, QStringLiteral("HTTP/1.1 500 Internal Server Error"));
}

TEST_F(IndyHttpLib, OnlyGetAndPostAreKnown)
{
    IfxHttpResponsePtr response;
    // DoRequest rejects methods other than GET and POST before any connection is made, so the
    // server records nothing.
    TfxHttpRequestParams put = Params(QStringLiteral("PUT"), QStringLiteral("/ok"));
    TCaught c = Catch(FLib, [&] { FLib->DoRequest(put, response); });
    EXPECT_EQ(c.ClassName, QStringLiteral("Exception"));
    EXPECT_EQ(c.Message, QStringLiteral("HTTP (INDY): invalid request method \"PUT\""));

    // Lowercase "get" is accepted as a method, but a GET that carries URLData raises.
    TfxHttpRequestParams get = Params(QStringLiteral("get"), QStringLiteral("/ok"));
    get.URLData = "body";
    c = Catch(FLib, [&] { FLib->DoRequest(get, response); });
    EXPECT_EQ(c.Message, QStringLiteral("not impemented"));

    EXPECT_TRUE(FServer.Requests().isEmpty());
    get.URLData.clear();
    // With the body cleared, the same parameters succeed and put one entry in the pool.
    FLib->DoRequest(get, response);
    EXPECT_EQ(response->GetStatusCode(), 200);
    EXPECT_EQ(IndyPoolSize(FLib), 1);
}

TEST_F(IndyHttpLib, CookiesAreSentAndTheStoreIsReadBack)
{
    IfxHttpResponsePtr response;
    // The cookie string is split into separate cookies, and the quoted value goes out without its
    // quotes. Order is not fixed, hence the sorts. The store read back afterwards also holds c=3,
    // which the server set.
    ASSERT_TRUE(
        FHttp->Get(FServer.Url(QStringLiteral("/cookies?set=c=3")), QStringLiteral("a=1; b=\"x y\""), response));
    QStringList sent =
        TTestServer::Header(FServer.Requests().last(), QStringLiteral("Cookie")).split(QStringLiteral("; "));
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=x y")}));
    QStringList store = response->GetCookies().split(QStringLiteral("; "));
    store.sort();
    EXPECT_EQ(store, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=x y"), QStringLiteral("c=3")}));

    // The store is emptied before each request: nothing is sent unasked.
    ASSERT_TRUE(FHttp->Get(FServer.Url(QStringLiteral("/cookies")), QString(), response));
    EXPECT_EQ(TTestServer::Header(FServer.Requests().last(), QStringLiteral("Cookie")), QString());
    EXPECT_EQ(response->GetCookies(), QString());
}

TEST_F(IndyHttpLib, AfterAnAuthenticatingProxyTheSameConnectionGoesDirect)
{
    // This proxy accepts only Basic credentials agent / s3cret.
    TTestServer proxy(QStringLiteral("proxy_server.py"), {QStringLiteral("--user"), QStringLiteral("agent"),
                                                          QStringLiteral("--password"), QStringLiteral("s3cret")});
    FHttp->SetProxyServer(QStringLiteral("127.0.0.1"));
    FHttp->SetProxyPort(QString::number(proxy.Port()));
    FHttp->SetProxyUserName(QStringLiteral("agent"));
    FHttp->SetProxyPassword(QStringLiteral("s3cret"));
    QString text;
    ASSERT_TRUE(FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text));
    const auto viaProxy = proxy.Requests();
    ASSERT_EQ(viaProxy.size(), 1);
    EXPECT_TRUE(viaProxy[0].value(QStringLiteral("auth")).toBool()); // sent at once, Basic

    // With the proxy server cleared, the request goes direct. It arrives from pool entry 0's port
    // and the pool size stays 1, so the entry used through the proxy is reused for the direct
    // connection.
    FHttp->SetProxyServer(QString());
    ASSERT_TRUE(FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text));
    EXPECT_EQ(proxy.Requests().size(), 1);
    EXPECT_EQ(FServer.Requests().size(), 2);
    EXPECT_EQ(FServer.Requests().last().value(QStringLiteral("port")).toInt(), IndyPoolLocalPort(FLib, 0));
    EXPECT_EQ(IndyPoolSize(FLib), 1);

    // Wrong credentials: the proxy's 407 is an error status like any other.
    FHttp->SetProxyServer(QStringLiteral("127.0.0.1"));
    FHttp->SetProxyPassword(QStringLiteral("wrong"));
    const TCaught c = Catch(FLib, [&] { FHttp->GetText(FServer.Url(QStringLiteral("/ok")), text); });
    EXPECT_TRUE(c.Message.startsWith(QStringLiteral("HTTP/1.1 407"))) << c.Message.toStdString();
}

TEST_F(IndyHttpLib, ANonNumericProxyPortMeansPort80)
{
    TfxHttpRequestParams p = Params(QStringLiteral("GET"), QStringLiteral("/ok"));
    // "eighty" does not parse as a port number, so port 80 is tried, as the connection error
    // reports.
    p.ProxyServer = QStringLiteral("127.0.0.1");
    p.ProxyPort = QStringLiteral("eighty");
    IfxHttpResponsePtr response;
    const TCaught c = Catch(FLib, [&] { FLib->DoRequest(p, response); });
    // Nothing listens on port 80 here; the error names the port tried.
    EXPECT_TRUE(c.Raised);
    EXPECT_TRUE(c.Message.contains(QStringLiteral("port 80"))) << c.Message.toStdString();
    EXPECT_TRUE(FServer.Requests().isEmpty());
}
