// Both back ends against nginx on loopback: TLS with a private CA (the CA
// file, SSL_CERT_FILE, SSL_CERT_DIR, the host name) and redirects of every kind.

#include "support/RealPeers.h"

#include <QFile>

using namespace peers;

using BackEnds = ::testing::Types<TWinHttpBackEnd, TIndyBackEnd>;
// Runs each RealPeers test once per back end, so the two back ends must agree wherever a test
// expects the same result.
TYPED_TEST_SUITE(RealPeers, BackEnds);

TYPED_TEST(RealPeers, TheCAFileIsTrustedAndNothingElse)
{
    NginxServer nginx = this->TlsNginx();
    const QString url = nginx.Url(QStringLiteral("/ok"));
    const QString missing = this->FFolder->filePath(QStringLiteral("no-such-ca.pem"));

    // Without the CA file the private CA is unknown; another CA does not help;
    // the right one does, but only for the name in the certificate.
    struct Case {
        QString caFile;
        QString url;
        bool trusted;
    };
    // The cases in order: no CA file, another CA, the right CA, the right CA but the IP address
    // (not in the certificate), and a file that does not exist. Only the third is trusted.
    const Case cases[] = {
        {QString(), url, false},
        {this->FOtherPki->caFile, url, false},
        {this->FPki->caFile, url, true},
        {this->FPki->caFile, nginx.Url(QStringLiteral("/ok"), QStringLiteral("127.0.0.1")), false},
        {missing, url, false},
    };
    for (const Case& c : cases) {
        this->FHttp->SetCAFile(c.caFile);
        const TCaught r = this->Get(c.url);
        EXPECT_EQ(r.Raised, !c.trusted) << c.caFile.toStdString() << " " << c.url.toStdString();
        if (c.trusted) {
            EXPECT_EQ(r.Message, QStringLiteral("hello"));
            continue;
        }
        // A TLS failure, not "cannot reach" (no reconnect question).
        EXPECT_TRUE(r.ClassTls) << r.Message.toStdString();
        EXPECT_FALSE(r.Class901) << r.Message.toStdString();
        EXPECT_FALSE(r.ClassTimedOut);
    }
    // A CA file that cannot be read says so.
    this->FHttp->SetCAFile(missing);
    // TlsMessage adds each back end's own wording around the detail text, so one expectation
    // serves both.
    EXPECT_EQ(this->Get(url).Message,
              this->TlsMessage(QStringLiteral("the CA file \"%1\" does not exist").arg(missing)));
    const QString garbage = this->FFolder->filePath(QStringLiteral("garbage.pem"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a certificate\n");
    file.close();
    this->FHttp->SetCAFile(garbage);
    const TCaught unreadable = this->Get(url);
    EXPECT_TRUE(unreadable.ClassTls);
    // Only the text up to the end of the detail is compared. What follows the opening parenthesis
    // comes from the TLS library and differs between back ends. The cut point is where the detail
    // ends inside TlsMessage(detail).
    const QString detail = QStringLiteral("the CA file \"%1\" holds no certificate that can be read (").arg(garbage);
    EXPECT_TRUE(unreadable.Message.startsWith(
        this->TlsMessage(detail).left(this->TlsMessage(detail).indexOf(detail) + detail.size())))
        << unreadable.Message.toStdString();
}

TYPED_TEST(RealPeers, SslCertFileAndDirReplaceTheSystemStore)
{
    NginxServer nginx = this->TlsNginx();
    const QString url = nginx.Url(QStringLiteral("/ok"));
    // Builds a certificate folder from the private CA file, for use as SSL_CERT_DIR.
    const QString hashed = MakeHashedCertFolder(this->FPki->caFile, this->FFolder->filePath(QStringLiteral("certs")));
    TEnvironment env{"SSL_CERT_FILE", "SSL_CERT_DIR"};

    // SSL_CERT_FILE replaces the system store: the private CA's file makes the server trusted, and
    // the other CA's file alone does not.
    TEnvironment::Set("SSL_CERT_FILE", this->FPki->caFile);
    EXPECT_EQ(this->Get(url).Message, QStringLiteral("hello"));
    TEnvironment::Set("SSL_CERT_FILE", this->FOtherPki->caFile);
    EXPECT_TRUE(this->Get(url).Raised);
    // The CA file of the request object is added to what the environment names.
    this->FHttp->SetCAFile(this->FPki->caFile);
    EXPECT_EQ(this->Get(url).Message, QStringLiteral("hello"));
    this->FHttp->SetCAFile(QString());

    // With only SSL_CERT_DIR set, the hashed folder is enough to trust the server.
    qunsetenv("SSL_CERT_FILE");
    TEnvironment::Set("SSL_CERT_DIR", hashed);
    EXPECT_EQ(this->Get(url).Message, QStringLiteral("hello"));
    // Still verified: the name must match.
    EXPECT_TRUE(this->Get(nginx.Url(QStringLiteral("/ok"), QStringLiteral("127.0.0.1"))).Raised);
}

TYPED_TEST(RealPeers, RedirectsOfEveryKindAbsoluteOrRelative)
{
    TTestServer upstream(QStringLiteral("recording_server.py"));
    // absolute_redirect off makes nginx send relative Location values as written, so the client
    // must resolve them itself. /echo is proxied to the recording upstream, which answers with the
    // request body.
    QString server =
        QStringLiteral("absolute_redirect off;\nlocation = /echo { proxy_pass http://127.0.0.1:%1/echo; }\n")
            .arg(upstream.Port());
    // Three forms for each code. For example, ../../../echo from /r/301/dir/x goes /r/301/dir/ to
    // /r/301/ to /r/ to /, ending at /echo.
    for (const char* code : {"301", "302", "303", "307", "308"}) {
        server += QStringLiteral("location = /r/%1/abs { return %1 http://127.0.0.1:$server_port/echo; }\n"
                                 "location = /r/%1/path { return %1 /echo; }\n"
                                 "location = /r/%1/dir/x { return %1 ../../../echo; }\n")
                      .arg(QLatin1String(code));
    }
    // Four redirects in a row end at the fifth exchange; five are one too many.
    server += QStringLiteral("location = /chain/1 { return 308 http://localhost:$server_port/chain/2; }\n"
                             "location = /chain/2 { return 307 3; }\n"
                             "location = /chain/3 { return 302 /chain/4; }\n"
                             "location = /chain/4 { return 301 ../echo; }\n"
                             "location = /chain/0 { return 301 /chain/1; }\n");
    // The chain runs /chain/1, /chain/2, then 3 (resolved against /chain/2 to /chain/3), then
    // /chain/4, then ../echo (resolved to /echo). Starting at /chain/0 adds a fifth redirect.
    NginxServer nginx({QString(), QString(), server});

    for (const char* code : {"301", "302", "303", "307", "308"}) {
        for (const char* form : {"abs", "path", "dir/x"}) {
            const QString path = QStringLiteral("/r/%1/%2").arg(QLatin1String(code), QLatin1String(form));
            IfxHttpResponsePtr response;
            ASSERT_TRUE(this->FHttp->Post(nginx.Url(path, QStringLiteral("127.0.0.1")), "payload", QString(), response))
                << path.toStdString();
            const QJsonObject arrived = upstream.Requests().last();
            // Only 303 changes the method. The body and Content-Type must disappear with it.
            const bool seeOther = QLatin1String(code) == QLatin1String("303");
            // 303 asks for a GET without the body; the others repeat the POST.
            EXPECT_EQ(arrived.value(QStringLiteral("method")).toString(), seeOther ? "GET" : "POST")
                << path.toStdString();
            EXPECT_EQ(TTestServer::Body(arrived), seeOther ? QByteArray() : QByteArray("payload"))
                << path.toStdString();
            EXPECT_EQ(TTestServer::Header(arrived, QStringLiteral("Content-Type")),
                      seeOther ? QString() : QStringLiteral("application/octet-stream"))
                << path.toStdString();
            EXPECT_EQ(ReadAll(response), seeOther ? QByteArray() : QByteArray("payload")) << path.toStdString();
        }
    }
    const int before = int(upstream.Requests().size());
    IfxHttpResponsePtr response;
    ASSERT_TRUE(this->FHttp->Post(nginx.Url(QStringLiteral("/chain/1")), "chained", QString(), response));
    EXPECT_EQ(ReadAll(response), QByteArray("chained"));
    // The whole chain produced exactly one upstream request.
    EXPECT_EQ(upstream.Requests().size(), before + 1);
    // On the fifth redirect, both back ends stop without raising. Post returns false with the
    // unfollowed 301 from /chain/4, and nothing new reaches the upstream.
    EXPECT_FALSE(this->FHttp->Post(nginx.Url(QStringLiteral("/chain/0")), "chained", QString(), response));
    EXPECT_EQ(response->GetStatusCode(), 301);
    EXPECT_EQ(response->GetHeaders().Values(QStringLiteral("Location")), QStringLiteral(" ../echo"));
    EXPECT_EQ(upstream.Requests().size(), before + 1);
}
