// Both back ends against squid on loopback (Basic authentication over plain
// HTTP and through CONNECT, the environment's proxy) and against frozen
// servers ended by the time limits.

#include "support/RealPeers.h"

#include <QThread>

using namespace peers;

using BackEnds = ::testing::Types<TWinHttpBackEnd, TIndyBackEnd>;
TYPED_TEST_SUITE(RealPeers, BackEnds);

TYPED_TEST(RealPeers, SquidRefusalsCarryTheProxysStatusLine)
{
    NginxServer nginx = this->TlsNginx();
    TTestServer origin(QStringLiteral("recording_server.py"));
    const quint16 closed = LoopbackDaemon::FreeLoopbackPort();
    const quint16 blocked = LoopbackDaemon::FreeLoopbackPort();
    SquidOptions options;
    options.rules = QStringLiteral("acl blocked port %1\nhttp_access deny CONNECT blocked\n").arg(blocked);
    SquidProxy squid(options);
    this->FHttp->SetCAFile(this->FPki->caFile);
    this->FHttp->SetProxyServer(QStringLiteral("127.0.0.1"));
    this->FHttp->SetProxyPort(QString::number(squid.Port()));
    this->FHttp->SetProxyAutoAuth(false);
    this->FHttp->SetProxyUserName(QStringLiteral("agent"));

    const QString plain = origin.Url(QStringLiteral("/ok"));
    const QString tls = nginx.Url(QStringLiteral("/ok"));
    struct Case {
        QString url;
        const char* password;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {plain, "s3cret", 200, "OK"},
        {tls, "s3cret", 200, "OK"},
        {plain, "wrong", 407, "Proxy Authentication Required"},
        {tls, "wrong", 407, "Proxy Authentication Required"},
        {QStringLiteral("https://localhost:%1/").arg(blocked), "s3cret", 403, "Forbidden"},
        {QStringLiteral("https://localhost:%1/").arg(closed), "s3cret", 503, "Service Unavailable"},
    };
    for (const Case& c : cases) {
        const std::string label = c.url.toStdString() + " " + c.password;
        this->FHttp->SetProxyPassword(QString::fromLatin1(c.password));
        IfxHttpResponsePtr response;
        bool ok = false;
        std::optional<EHttpProtocolError> refusal;
        try {
            ok = this->FHttp->Get(c.url, QString(), response);
        } catch (const EHttpProtocolError& e) {
            refusal = e;
        }
        if (c.status == 200) {
            EXPECT_TRUE(ok) << label;
            EXPECT_FALSE(response->GetFromProxy()) << label;
            EXPECT_EQ(ReadAll(response), QByteArray("hello")) << label;
        } else if (TypeParam::RaisesErrorStatus) {
            // The pooled back end raises the status line, as for any refusal.
            ASSERT_TRUE(refusal) << label;
            EXPECT_EQ(refusal->Message(), QStringLiteral("HTTP/1.1 %1 %2").arg(c.status).arg(QLatin1String(c.reason)))
                << label;
            EXPECT_EQ(refusal->ErrorCode(), c.status) << label;
            EXPECT_TRUE(refusal->FromProxy()) << label;
            EXPECT_TRUE(this->FLib->SameError(*refusal, HttpErrorProxyRefused)) << label;
            EXPECT_FALSE(this->FLib->SameError(*refusal, HttpErrorCannotConnect)) << label;
        } else {
            // The fresh-handle back end returns the proxy's answer.
            ASSERT_FALSE(refusal) << label;
            EXPECT_FALSE(ok) << label;
            EXPECT_EQ(response->GetStatusCode(), c.status) << label;
            EXPECT_EQ(response->GetStatusText(), QLatin1String(c.reason)) << label;
            EXPECT_TRUE(response->GetFromProxy()) << label;
            if (c.status == 407) {
                EXPECT_TRUE(response->GetHeaders()
                                .Values(QStringLiteral("Proxy-Authenticate"))
                                .contains(QStringLiteral("Basic")));
            }
        }
    }
    EXPECT_EQ(origin.Requests().size(), 1);
    this->FLib.reset();
    this->FHttp.reset();
    EXPECT_TRUE(WaitForLogLine(squid, QStringLiteral("GET %1 agent").arg(plain)));
    EXPECT_TRUE(WaitForLogLine(squid, QStringLiteral("CONNECT localhost:%1 agent").arg(nginx.Port())));
}

TYPED_TEST(RealPeers, TheEnvironmentProxyFollowsCurlsRules)
{
    NginxServer nginx = this->TlsNginx();
    TTestServer origin(QStringLiteral("recording_server.py"));
    SquidProxy squid;
    TEnvironment env{"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                     "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    const QString plain = origin.Url(QStringLiteral("/ok"));
    const QString tls = nginx.Url(QStringLiteral("/ok"));
    this->FHttp->SetCAFile(this->FPki->caFile);
    // The credentials travel in the proxy's address.
    TEnvironment::Set("http_proxy", squid.ProxyUrl());
    ASSERT_TRUE(this->FHttp->UseSystemProxy());

    EXPECT_EQ(this->Get(plain).Message, QStringLiteral("hello"));
    EXPECT_TRUE(WaitForLogLine(squid, QStringLiteral("GET %1 agent").arg(plain)));
    const auto lines = squid.AccessLog().size();
    // No https_proxy: https goes direct.
    EXPECT_EQ(this->Get(tls).Message, QStringLiteral("hello"));
    // no_proxy sends plain HTTP direct too.
    TEnvironment::Set("no_proxy", QStringLiteral("example.net, 127.0.0.1"));
    EXPECT_EQ(this->Get(plain).Message, QStringLiteral("hello"));
    EXPECT_EQ(origin.Requests().size(), 2);
    EXPECT_EQ(squid.AccessLog().size(), lines);

    // https_proxy with a wrong password: refused by squid, with its status.
    TEnvironment::Set("https_proxy", squid.ProxyUrl().replace(QStringLiteral("s3cret"), QStringLiteral("wrong")));
    const TCaught refused = this->Get(tls);
    EXPECT_EQ(refused.Message, TypeParam::RaisesErrorStatus
                                   ? QStringLiteral("HTTP/1.1 407 Proxy Authentication Required")
                                   : QStringLiteral("status 407"));
    EXPECT_EQ(refused.ClassProxyRefused, TypeParam::RaisesErrorStatus);
    // A user name set on the request object wins over the address's.
    this->FHttp->SetProxyAutoAuth(false);
    this->FHttp->SetProxyUserName(QStringLiteral("agent"));
    this->FHttp->SetProxyPassword(QStringLiteral("s3cret"));
    EXPECT_EQ(this->Get(tls).Message, QStringLiteral("hello"));
    // And a proxy set on the request object wins over the environment.
    const quint16 closed = LoopbackDaemon::FreeLoopbackPort();
    this->FHttp->SetProxyServer(QStringLiteral("127.0.0.1"));
    this->FHttp->SetProxyPort(QString::number(closed));
    EXPECT_TRUE(this->Get(tls).Class901);

    this->FLib.reset();
    this->FHttp.reset();
    EXPECT_TRUE(WaitForLogLine(squid, QStringLiteral("CONNECT localhost:%1 agent").arg(nginx.Port())));
}

TYPED_TEST(RealPeers, AFrozenUpstreamEndsAtTheStallLimit)
{
    TTestServer upstream(QStringLiteral("recording_server.py"));
    NginxServer nginx(
        {QString(), QString(), QStringLiteral("location / { proxy_pass http://127.0.0.1:%1; }").arg(upstream.Port())});
    this->FHttp->SetStallTimeout(1000);
    const QString url = nginx.Url(QStringLiteral("/ok"), QStringLiteral("127.0.0.1"));
    ASSERT_EQ(this->Get(url).Message, QStringLiteral("hello"));

    TCaught stalled;
    {
        TFrozen frozen(upstream.Pid());
        stalled = this->Get(url);
        // POST bodies too: the request is sent, nothing comes back.
        const TCaught posted = Catch(this->FLib, [&] {
            IfxHttpResponsePtr r;
            this->FHttp->Post(url, QByteArray(200000, 'p'), QString(), r);
        });
        EXPECT_TRUE(posted.ClassTimedOut);
    }
    ASSERT_TRUE(stalled.Raised);
    EXPECT_TRUE(stalled.Class901);
    EXPECT_TRUE(stalled.ClassTimedOut);
    EXPECT_EQ(stalled.Message,
              this->TimeoutMessage(QStringLiteral("No data from 127.0.0.1:%1 for 1 s").arg(nginx.Port())));
    // The thawed upstream answers again.
    EXPECT_EQ(this->Get(url).Message, QStringLiteral("hello"));
}

TYPED_TEST(RealPeers, TimeLimitsCountSilenceNotDuration)
{
    TTestServer server(QStringLiteral("recording_server.py"));
    // A body that arrives a byte at a time, slower in total than the limit.
    this->FHttp->SetStallTimeout(1000);
    QString text;
    ASSERT_TRUE(this->FHttp->GetText(server.Url(QStringLiteral("/trickle?n=4&ms=400")), text));
    EXPECT_EQ(text, QStringLiteral("tttt"));

    // A frozen server accepts the connection (the kernel does) but never
    // completes the TLS handshake: that is connecting, ended by its own limit.
    this->FHttp->SetConnectTimeout(500);
    this->FHttp->SetStallTimeout(0);
    const QString url = QStringLiteral("https://localhost:%1/ok").arg(server.Port());
    TFrozen frozen(server.Pid());
    const TCaught c = this->Get(url);
    ASSERT_TRUE(c.Raised);
    EXPECT_TRUE(c.Class901);
    EXPECT_TRUE(c.ClassTimedOut);
    EXPECT_FALSE(c.ClassTls);
    EXPECT_EQ(c.Message,
              this->TimeoutMessage(QStringLiteral("No connection to localhost:%1 within 0.5 s").arg(server.Port())));
}

TYPED_TEST(RealPeers, WhileWaitingIsCalledBetweenWaitsAndMayTakeLongerThanTheLimit)
{
    TTestServer server(QStringLiteral("recording_server.py"));
    this->FHttp->SetStallTimeout(1000);
    // The first call is busy longer than the limit (a dialog, say) while the
    // body trickles in; the bytes that came meanwhile are read afterwards.
    int calls = 0;
    this->FHttp->SetWhileWaiting([&] {
        if (++calls == 1)
            QThread::msleep(1500);
    });
    QString text;
    ASSERT_TRUE(this->FHttp->GetText(server.Url(QStringLiteral("/trickle?n=6&ms=300")), text));
    EXPECT_EQ(text, QStringLiteral("tttttt"));
    EXPECT_GE(calls, 2);
}

TYPED_TEST(RealPeers, WhileWaitingMayRaiseAndTheRequestObjectServesTheNextCall)
{
    TTestServer server(QStringLiteral("recording_server.py"));
    struct TCallerAbort {};
    int calls = 0;
    this->FHttp->SetWhileWaiting([&] {
        if (++calls == 1)
            throw TCallerAbort();
    });
    const QString url = server.Url(QStringLiteral("/trickle?n=3&ms=100"));
    QString text;
    EXPECT_THROW(this->FHttp->GetText(url, text), TCallerAbort);
    EXPECT_EQ(calls, 1);
    // The same object, whose exchange ended by the raise, fetches the whole
    // body next time.
    this->FHttp->SetWhileWaiting({});
    ASSERT_TRUE(this->FHttp->GetText(url, text));
    EXPECT_EQ(text, QStringLiteral("ttt"));
    EXPECT_EQ(calls, 1);
}
