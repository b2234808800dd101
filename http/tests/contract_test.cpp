// What both back ends do alike, against real servers on loopback.

#include "http/HttpBody.h"
#include "http/HttpRequest.h"
#include "support/BackEnds.h"
#include "support/ClosedPort.h"
#include "support/TestServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

template <typename BackEnd>
class HttpContract : public ::testing::Test {
protected:
    IfxHttpLibPtr FLib = BackEnd::Make();
    IfxHttpRequestPtr FHttp = NewHttpRequest(FLib);
    TTestServer FServer{QStringLiteral("recording_server.py")};
};

using BackEnds = ::testing::Types<TWinHttpBackEnd, TIndyBackEnd>;
TYPED_TEST_SUITE(HttpContract, BackEnds);

TYPED_TEST(HttpContract, GetTextReadsTheBody)
{
    QString text;
    ASSERT_TRUE(this->FHttp->GetText(this->FServer.Url(QStringLiteral("/ok")), text));
    EXPECT_EQ(text, QStringLiteral("hello"));
    const auto requests = this->FServer.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    EXPECT_EQ(TTestServer::Header(requests[0], QStringLiteral("Content-Type")), QString());
}

TYPED_TEST(HttpContract, PostAfter302IsRepeatedAsPostWithTheSameBody)
{
    const QString target = this->FServer.Url(QStringLiteral("/echo"));
    IfxHttpResponsePtr response;
    ASSERT_TRUE(this->FHttp->Post(this->FServer.Url(QStringLiteral("/redirect/302?to=") + target),
                                  QByteArray("payload\0bytes", 13), QString(), response));
    EXPECT_EQ(ReadAll(response), QByteArray("payload\0bytes", 13));
    const auto requests = this->FServer.Requests();
    ASSERT_EQ(requests.size(), 2);
    for (const auto& r : requests) {
        EXPECT_EQ(r.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        EXPECT_EQ(TTestServer::Body(r), QByteArray("payload\0bytes", 13));
        EXPECT_EQ(TTestServer::Header(r, QStringLiteral("Content-Type")), QStringLiteral("application/octet-stream"));
    }
    EXPECT_EQ(requests[1].value(QStringLiteral("path")).toString(), QStringLiteral("/echo"));
}

TYPED_TEST(HttpContract, TheFifthRedirectAnswerIsReturnedAsFalse)
{
    IfxHttpResponsePtr response;
    EXPECT_FALSE(this->FHttp->Get(this->FServer.Url(QStringLiteral("/loop/0")), QString(), response));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->GetStatusCode(), 302);
    EXPECT_TRUE(response->GetHeaders().Values(QStringLiteral("location")).endsWith(QStringLiteral("/loop/5")));
    const auto requests = this->FServer.Requests();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[4].value(QStringLiteral("path")).toString(), QStringLiteral("/loop/4"));
}

TYPED_TEST(HttpContract, ThreeOneRedirectIsFollowedAndFourRedirectsStillSucceed)
{
    QString text;
    ASSERT_TRUE(this->FHttp->GetText(
        this->FServer.Url(QStringLiteral("/redirect/301?to=")) + this->FServer.Url(QStringLiteral("/ok")), text));
    EXPECT_EQ(text, QStringLiteral("hello"));
}

TYPED_TEST(HttpContract, DoRequestFollowsNoRedirect)
{
    TfxHttpRequestParams params;
    params.Init(QStringLiteral("GET"), this->FServer.Url(QStringLiteral("/redirect/302?to=/ok")));
    IfxHttpResponsePtr response;
    this->FLib->DoRequest(params, response);
    EXPECT_EQ(response->GetStatusCode(), 302);
    EXPECT_EQ(response->GetHeaders().Values(QStringLiteral("Location")), QStringLiteral(" /ok"));
    EXPECT_EQ(this->FServer.Requests().size(), 1);
}

TYPED_TEST(HttpContract, FormsAreUtf8AndContentTypeOverrides)
{
    IfxHttpResponsePtr response;
    const QString url = this->FServer.Url(QStringLiteral("/echo"));
    ASSERT_TRUE(this->FHttp->PostForm(url, QStringLiteral("name=Жук"), QString(), response));
    this->FHttp->SetContentType(QStringLiteral("text/xml"));
    ASSERT_TRUE(this->FHttp->PostForm(url, QStringLiteral("a=1"), QString(), response));
    ASSERT_TRUE(this->FHttp->Post(url, "x", QString(), response));
    const auto requests = this->FServer.Requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(TTestServer::Header(requests[0], QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded;charset=utf-8"));
    EXPECT_EQ(TTestServer::Body(requests[0]), QByteArray("name=\xD0\x96\xD1\x83\xD0\xBA"));
    EXPECT_EQ(TTestServer::Header(requests[1], QStringLiteral("Content-Type")), QStringLiteral("text/xml"));
    EXPECT_EQ(TTestServer::Header(requests[2], QStringLiteral("Content-Type")), QStringLiteral("text/xml"));
}

TYPED_TEST(HttpContract, PostFormTextDecodesAndReturnsCookies)
{
    QString text, cookies;
    ASSERT_TRUE(this->FHttp->PostFormText(this->FServer.Url(QStringLiteral("/cookies?set=sid=42")),
                                          QStringLiteral("x=1"), text, cookies));
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(cookies.startsWith(QStringLiteral("sid=42"))) << cookies.toStdString();
    ASSERT_TRUE(this->FHttp->PostFormText(this->FServer.Url(QStringLiteral("/body?hex=efbbbfd0af")),
                                          QStringLiteral("x=1"), text));
    EXPECT_EQ(text, QStringLiteral("Я"));
}

TYPED_TEST(HttpContract, CustomHeadersAndCookiesAreSent)
{
    this->FHttp->CustomHeaders() << QStringLiteral("method=job_process") << QStringLiteral("sessionid=0");
    IfxHttpResponsePtr response;
    ASSERT_TRUE(this->FHttp->Get(this->FServer.Url(QStringLiteral("/cookies")), QStringLiteral("a=1; b=2"), response));
    const auto requests = this->FServer.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(TTestServer::Header(requests[0], QStringLiteral("method")), QStringLiteral("job_process"));
    EXPECT_EQ(TTestServer::Header(requests[0], QStringLiteral("sessionid")), QStringLiteral("0"));
    QStringList sent = TTestServer::Header(requests[0], QStringLiteral("Cookie")).split(QStringLiteral("; "));
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
}

TYPED_TEST(HttpContract, AnUnreachablePortIsClass901)
{
    TClosedPort closed;
    const QString url = QStringLiteral("http://127.0.0.1:%1/ok").arg(closed.Port());
    QString text;
    const TCaught c = Catch(this->FLib, [&] { this->FHttp->GetText(url, text); });
    ASSERT_TRUE(c.Raised);
    EXPECT_TRUE(c.Class901) << c.Message.toStdString();
    EXPECT_FALSE(c.OtherClass);
    EXPECT_FALSE(this->FHttp->SameError(std::runtime_error("x"), 901));
}

TYPED_TEST(HttpContract, BadAddressesRaiseClearErrors)
{
    const QString addresses[] = {QString(), QStringLiteral("not a url"), QStringLiteral("ftp://127.0.0.1/x"),
                                 QStringLiteral("http://"), QStringLiteral("/ok")};
    for (const QString& url : addresses) {
        QString text;
        const TCaught c = Catch(this->FLib, [&] { this->FHttp->GetText(url, text); });
        EXPECT_TRUE(c.Raised) << url.toStdString();
        EXPECT_FALSE(c.Class901) << url.toStdString();
        EXPECT_FALSE(c.Message.isEmpty());
    }
}

TYPED_TEST(HttpContract, RelativeLocationIsResolvedEmptyOrMissingRaises)
{
    QString text;
    ASSERT_TRUE(this->FHttp->GetText(this->FServer.Url(QStringLiteral("/redirect/307?to=../ok")), text));
    EXPECT_EQ(text, QStringLiteral("hello"));
    EXPECT_EQ(this->FServer.Requests().last().value(QStringLiteral("path")).toString(), QStringLiteral("/ok"));
    for (const char* path : {"/redirect/302?to=", "/redirect/302?to=%20", "/redirect/301"}) {
        const TCaught c =
            Catch(this->FLib, [&] { this->FHttp->GetText(this->FServer.Url(QString::fromLatin1(path)), text); });
        EXPECT_TRUE(c.Raised) << path;
        EXPECT_FALSE(c.Class901) << path;
    }
}

TYPED_TEST(HttpContract, ABodyCutShortRaisesAndIsNotClass901)
{
    QString text;
    const TCaught c = Catch(
        this->FLib, [&] { this->FHttp->GetText(this->FServer.Url(QStringLiteral("/truncate?size=100000")), text); });
    EXPECT_TRUE(c.Raised);
    EXPECT_FALSE(c.Class901) << c.Message.toStdString();
    // The next request works.
    EXPECT_TRUE(this->FHttp->GetText(this->FServer.Url(QStringLiteral("/ok")), text));
}

TYPED_TEST(HttpContract, GetFileStreamsALargeBodyIntoPlace)
{
    const QString folder = this->FServer.Folder() + QStringLiteral("/down");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/file.bin");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    const qint64 size = 3 * 1024 * 1024 + 7;
    ASSERT_TRUE(this->FHttp->GetFile(this->FServer.Url(QStringLiteral("/big?size=%1").arg(size)), target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_EQ(data.size(), size);
    bool pattern = true;
    for (qint64 i = 0; i < size && pattern; i += 4093)
        pattern = uchar(data[i]) == uchar(i % 256);
    EXPECT_TRUE(pattern);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.bin")});
    EXPECT_TRUE(QFile::permissions(target) & QFile::ReadOther);

    ASSERT_TRUE(this->FHttp->GetFile(this->FServer.Url(QStringLiteral("/ok")), target));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("hello"));
}

TYPED_TEST(HttpContract, AFailedGetFileLeavesTheOldFileAlone)
{
    const QString target = this->FServer.Folder() + QStringLiteral("/kept.txt");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    const QString url = this->FServer.Url(QStringLiteral("/status/404"));
    bool result = true;
    const TCaught c = Catch(this->FLib, [&] { result = this->FHttp->GetFile(url, target); });
    EXPECT_EQ(c.Raised, TypeParam::RaisesErrorStatus);
    if (!c.Raised) {
        EXPECT_FALSE(result);
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old content"));

    for (const char* path : {"/ok", "/big?size=2000000"}) {
        const TCaught missing = Catch(this->FLib, [&] {
            this->FHttp->GetFile(this->FServer.Url(QString::fromLatin1(path)),
                                 this->FServer.Folder() + QStringLiteral("/no/such/folder/x"));
        });
        EXPECT_TRUE(missing.Raised) << path;
        EXPECT_FALSE(missing.Class901) << path;
    }
}

TYPED_TEST(HttpContract, ProxyWithCredentialsCarriesTheRequest)
{
    TTestServer proxy(QStringLiteral("proxy_server.py"), {QStringLiteral("--user"), QStringLiteral("agent"),
                                                          QStringLiteral("--password"), QStringLiteral("s3cret")});
    this->FHttp->SetProxyServer(QStringLiteral("127.0.0.1"));
    this->FHttp->SetProxyPort(QString::number(proxy.Port()));
    this->FHttp->SetProxyAutoAuth(false);
    this->FHttp->SetProxyUserName(QStringLiteral("agent"));
    this->FHttp->SetProxyPassword(QStringLiteral("s3cret"));
    QString text;
    ASSERT_TRUE(this->FHttp->PostFormText(this->FServer.Url(QStringLiteral("/echo")), QStringLiteral("a=b"), text));
    EXPECT_EQ(text, QStringLiteral("a=b"));
    bool authorised = false;
    for (const auto& r : proxy.Requests())
        authorised |= r.value(QStringLiteral("auth")).toBool() &&
                      r.value(QStringLiteral("target")).toString() == this->FServer.Url(QStringLiteral("/echo"));
    EXPECT_TRUE(authorised);
    EXPECT_EQ(this->FServer.Requests().size(), 1);
}

TYPED_TEST(HttpContract, NoProxyIsTakenFromTheEnvironment)
{
    TClosedPort closed;
    const QByteArray bogus = QByteArray("http://127.0.0.1:") + QByteArray::number(closed.Port());
    const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
    QList<QByteArray> saved;
    for (const char* name : names) {
        saved.append(qgetenv(name));
        qputenv(name, bogus);
    }
    QString text;
    const bool ok = this->FHttp->GetText(this->FServer.Url(QStringLiteral("/ok")), text);
    for (int i = 0; i < 6; ++i)
        if (saved[i].isEmpty())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, QStringLiteral("hello"));
}

TYPED_TEST(HttpContract, HttpsVerifiesThePeerAgainstTheGivenCA)
{
    TTestServer tls(QStringLiteral("recording_server.py"), {QStringLiteral("--tls")});
    const QString url = QStringLiteral("https://localhost:%1/ok").arg(tls.Port());
    QString text;
    // Not trusted by the system store: refused, and not as "cannot connect".
    const TCaught untrusted = Catch(this->FLib, [&] { this->FHttp->GetText(url, text); });
    EXPECT_TRUE(untrusted.Raised);
    EXPECT_FALSE(untrusted.Class901);

    this->FHttp->SetCAFile(tls.Folder() + QStringLiteral("/ca.pem"));
    ASSERT_TRUE(this->FHttp->GetText(url, text));
    EXPECT_EQ(text, QStringLiteral("hello"));

    // The certificate names localhost only.
    const TCaught wrongName = Catch(
        this->FLib, [&] { this->FHttp->GetText(QStringLiteral("https://127.0.0.1:%1/ok").arg(tls.Port()), text); });
    EXPECT_TRUE(wrongName.Raised);
    EXPECT_FALSE(wrongName.Class901);
    EXPECT_EQ(tls.Requests().size(), 1);
}

TYPED_TEST(HttpContract, HttpsGoesThroughTheProxyTunnel)
{
    TTestServer tls(QStringLiteral("recording_server.py"), {QStringLiteral("--tls")});
    TTestServer proxy(QStringLiteral("proxy_server.py"), {QStringLiteral("--user"), QStringLiteral("agent"),
                                                          QStringLiteral("--password"), QStringLiteral("s3cret")});
    this->FHttp->SetCAFile(tls.Folder() + QStringLiteral("/ca.pem"));
    this->FHttp->SetProxyServer(QStringLiteral("127.0.0.1"));
    this->FHttp->SetProxyPort(QString::number(proxy.Port()));
    this->FHttp->SetProxyUserName(QStringLiteral("agent"));
    this->FHttp->SetProxyPassword(QStringLiteral("s3cret"));
    QString text;
    ASSERT_TRUE(this->FHttp->GetText(QStringLiteral("https://localhost:%1/ok").arg(tls.Port()), text));
    EXPECT_EQ(text, QStringLiteral("hello"));
    EXPECT_EQ(proxy.Requests().last().value(QStringLiteral("method")).toString(), QStringLiteral("CONNECT"));
}

// A body's announced length reserves memory only up to the spill limit: a
// peer that announces 1 TiB gets no such buffer.
TEST(HttpBody, ReservesTheAnnouncedLengthUpToTheSpillLimit)
{
    for (const qint64 announced : {qint64(3000), qint64(1) << 40}) {
        THttpBody body(QString(), 4096);
        body.Reserve(announced);
        ASSERT_TRUE(body.Write("abc", 3));
        const std::unique_ptr<QIODevice> device = body.Take();
        const auto* buffer = qobject_cast<QBuffer*>(device.get());
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->data(), QByteArray("abc"));
        EXPECT_EQ(buffer->data().capacity() >= 3000, announced == 3000) << announced;
        EXPECT_LT(buffer->data().capacity(), 4096) << announced;
    }
}

TYPED_TEST(HttpContract, ALargeBodyIsSpooledToAFile)
{
    IfxHttpResponsePtr response;
    const qint64 size = 2 * 1024 * 1024;
    ASSERT_TRUE(this->FHttp->Get(this->FServer.Url(QStringLiteral("/big?size=%1").arg(size)), QString(), response));
    EXPECT_NE(qobject_cast<QFileDevice*>(response->GetDocument()), nullptr);
    EXPECT_EQ(response->GetDocument()->size(), size);
    ASSERT_TRUE(this->FHttp->Get(this->FServer.Url(QStringLiteral("/ok")), QString(), response));
    EXPECT_EQ(qobject_cast<QFileDevice*>(response->GetDocument()), nullptr);
}
