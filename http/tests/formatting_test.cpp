// Form text, URL encoding, ISO date-times, the user's proxy, body text and
// header lookup: the pieces of the request model that need no server.

#include "http/HttpHeaders.h"
#include "http/HttpParams.h"
#include "http/HttpRequest.h"
#include "http/FormatISODateTime.h"
#include "http/SystemProxy.h"
#include "http/UrlEncode.h"
#include "http/WinHttpLib.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

TEST(UrlEncode, EncodesExactlyThePunctuationClasses)
{
    EXPECT_EQ(UrlEncode(QStringLiteral("a b/c@d-e_f.g~h")), QStringLiteral("a%20b%2Fc@d%2De%5Ff%2Eg%7Eh"));
    struct Case { QString in, out; };
    const Case cases[] = {
        {QStringLiteral("!\"#$%&'()*+,-./"), QStringLiteral("%21%22%23%24%25%26%27%28%29%2A%2B%2C%2D%2E%2F")},
        {QStringLiteral(":;<=>?"), QStringLiteral("%3A%3B%3C%3D%3E%3F")},
        {QStringLiteral("[\\]^_`"), QStringLiteral("%5B%5C%5D%5E%5F%60")},
        {QStringLiteral("{|}~"), QStringLiteral("%7B%7C%7D%7E")},
        {QStringLiteral("AZaz09@"), QStringLiteral("AZaz09@")},
        {QStringLiteral("\t\n\x7f"), QStringLiteral("\t\n\x7f")},
        {QStringLiteral("Жж€"), QStringLiteral("Жж€")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in.toStdString();
}

TEST(HttpParams, GetURLStrJoinsNamesAndEncodedValues)
{
    TfxHttpParams params;
    params.SetParam(QStringLiteral("method"), QStringLiteral("job_start"));
    params.SetParam(QString(), 1);
    params.SetParam(QStringLiteral("flag"), HttpNull());
    EXPECT_EQ(params.GetURLStr(), QStringLiteral("method=job%5Fstart=1&flag"));

    TfxHttpParams more;
    more.SetParam(QStringLiteral("empty"), QVariant());
    more.SetParam(QStringLiteral("when"), QDateTime(QDate(2020, 5, 1), QTime(13, 45)));
    more.SetParam(QStringLiteral("day"), QDate(2020, 5, 1));
    more.SetParam(QStringLiteral("name"), QStringLiteral("Иван Ф"));
    EXPECT_EQ(more.GetURLStr(), QStringLiteral("empty=&when=2020-05-01T13:45:00.000&day=2020-05-01&name=Иван%20Ф"));
}

TEST(HttpParams, SetParamReplacesIgnoringCaseAndKeepsPlace)
{
    TfxHttpParams params;
    params.SetParam(QStringLiteral("a"), 1);
    params.SetParam(QStringLiteral("Session"), 2);
    params.SetParam(QStringLiteral("c"), 3);
    params.SetParam(QStringLiteral("SESSION"), 9);
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.GetURLStr(), QStringLiteral("a=1&Session=9&c=3"));

    TfxHttpParams other;
    other.SetParam(QStringLiteral("c"), 4);
    other.SetParam(QStringLiteral("d"), 5);
    params.Append(other);
    EXPECT_EQ(params.GetURLStr(), QStringLiteral("a=1&Session=9&c=4&d=5"));
    params.Clear();
    EXPECT_EQ(params.Count(), 0);
    EXPECT_EQ(params.GetURLStr(), QString());
}

TEST(HttpParams, ArrayGrowsByEight)
{
    TfxHttpParams params;
    for (int i = 0; i < 9; ++i) {
        params.SetParam(QStringLiteral("p%1").arg(i), i);
        EXPECT_EQ(params.FParams.size(), (i / 8 + 1) * 8);
    }
    EXPECT_EQ(params.Count(), 9);
}

TEST(FormatISODateTime, DateTimeAndGeneralForms)
{
    const double may1 = double(QDate(1899, 12, 30).daysTo(QDate(2020, 5, 1)));
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {may1, "2020-05-01"},
        {0.5, "12:00:00.000"},
        {13.75 / 24, "13:45:00.000"},
        {may1 + 0.5, "2020-05-01T12:00:00.000"},
        {may1 + 1.0 / 86400000 * 7, "2020-05-01T00:00:00.007"},
        {0, "30.12.1899"},
        {-1, "29.12.1899"},
        {-1.5, "29.12.1899 12:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatISODateTime(c.value), QString::fromUtf8(c.text)) << c.value;
}

class SystemProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : Names) {
            FSaved.append(qgetenv(name));
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i)
            if (FSaved[i].isEmpty()) qunsetenv(Names[i]); else qputenv(Names[i], FSaved[i]);
    }
    static constexpr const char* Names[4] = {"https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY"};
    QList<QByteArray> FSaved;
};

TEST_F(SystemProxyTest, HostAndPortTakenApart)
{
    struct Case { const char* env; const char* host; const char* port; bool found; };
    const Case cases[] = {
        {"proxy.corp:3128", "proxy.corp", "3128", true},
        {"proxy.corp", "proxy.corp", "", true},
        {" proxy.corp : 8080 ", "proxy.corp", "8080", true},
        {"http://user:secret@proxy.corp:3128/", "proxy.corp", "3128", true},
        {":3128", "", "3128", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        qputenv("http_proxy", c.env);
        QString host = QStringLiteral("x"), port = QStringLiteral("y");
        EXPECT_EQ(GetSystemProxy(host, port), c.found) << c.env;
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.env;
        EXPECT_EQ(port, QString::fromUtf8(c.port)) << c.env;
    }
}

TEST_F(SystemProxyTest, UseSystemProxySetsTheRequestObject)
{
    auto request = NewHttpRequest(NewWinHttpLib());
    EXPECT_FALSE(request->UseSystemProxy());
    EXPECT_EQ(request->ProxyServer(), QString());

    qputenv("http_proxy", "gate.example:3128");
    qputenv("https_proxy", "secure.example");
    EXPECT_TRUE(request->UseSystemProxy());
    EXPECT_EQ(request->ProxyServer(), QStringLiteral("secure.example"));
    EXPECT_EQ(request->ProxyPort(), QString());
    qunsetenv("https_proxy");
    EXPECT_TRUE(request->UseSystemProxy());
    EXPECT_EQ(request->ProxyServer(), QStringLiteral("gate.example"));
    EXPECT_EQ(request->ProxyPort(), QStringLiteral("3128"));
}

TEST(DecodeBodyText, ByteOrderMarksUtf8AndWindows1251)
{
    EXPECT_EQ(DecodeBodyText(QByteArray("\xEF\xBB\xBF\xD0\xAF", 5)), QStringLiteral("Я"));
    EXPECT_EQ(DecodeBodyText(QByteArray("\xFF\xFE\x2F\x04", 4)), QStringLiteral("Я"));
    EXPECT_EQ(DecodeBodyText(QByteArray("\xFE\xFF\x04\x2F", 4)), QStringLiteral("Я"));
    EXPECT_EQ(DecodeBodyText(QByteArray("\xD0\xAF z", 4)), QStringLiteral("Я z"));
    EXPECT_EQ(DecodeBodyText(QByteArray("\xDF\xE1", 2)), QStringLiteral("Яб"));
    EXPECT_EQ(DecodeBodyText(QByteArray()), QString());
}

TEST(HttpHeaders, LookupIgnoresCaseAndKeepsTheBlank)
{
    TfxHttpHeaders headers(QStringList{QStringLiteral("Content-Type: text/plain"),
                                       QStringLiteral("Location: http://h/a:b"),
                                       QStringLiteral("X-Empty:")});
    EXPECT_EQ(headers.Values(QStringLiteral("location")), QStringLiteral(" http://h/a:b"));
    EXPECT_EQ(headers.Values(QStringLiteral("X-EMPTY")), QString());
    EXPECT_EQ(headers.IndexOfName(QStringLiteral("missing")), -1);
    EXPECT_EQ(headers.IndexOfName(QStringLiteral("content-type")), 0);
    EXPECT_EQ(headers.Name(1), QStringLiteral("Location"));
}
