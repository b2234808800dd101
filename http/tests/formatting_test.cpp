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
#include <iterator>
#include <optional>

TEST(UrlEncode, EncodesExactlyThePunctuationClasses)
{
    EXPECT_EQ(UrlEncode(QStringLiteral("a b/c@d-e_f.g~h")), QStringLiteral("a%20b%2Fc@d%2De%5Ff%2Eg%7Eh"));
    struct Case {
        QString in, out;
    };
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
    struct Case {
        double value;
        const char* text;
    };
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
            FSaved.append(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(Names); ++i)
            if (FSaved[int(i)])
                qputenv(Names[i], *FSaved[int(i)]);
            else
                qunsetenv(Names[i]);
    }
    static QString Proxy(const QString& url)
    {
        TProxyAddress proxy;
        if (!GetSystemProxy(url, proxy))
            return QStringLiteral("direct");
        QString text = proxy.Host + u':' + proxy.Port;
        if (!proxy.User.isEmpty())
            text = proxy.User + u'/' + proxy.Password + u'@' + text;
        return text;
    }
    static constexpr const char* Names[] = {"https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY",
                                            "all_proxy",   "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    QList<std::optional<QByteArray>> FSaved;
};

TEST_F(SystemProxyTest, ProxyAddressesTakenApart)
{
    struct Case {
        const char* text;
        const char* host;
        const char* port;
        const char* user;
        const char* password;
        bool found;
    };
    const Case cases[] = {
        {"proxy.corp:3128", "proxy.corp", "3128", "", "", true},
        {"proxy.corp", "proxy.corp", "", "", "", true},
        {" proxy.corp : 8080 ", "proxy.corp", "8080", "", "", true},
        {"http://user:secret@proxy.corp:3128/", "proxy.corp", "3128", "user", "secret", true},
        {"HTTP://d%40main%5Cu:p%3Aw%40rd@gate:8080/x", "gate", "8080", "d@main\\u", "p:w@rd", true},
        {"http://onlyuser@gate", "gate", "", "onlyuser", "", true},
        {"socks5h://gate:1080", "socks5h://gate", "1080", "", "", true},
        {"https://gate", "https://gate", "", "", "", true},
        {"http://[::1]:3128", "[::1]", "3128", "", "", true},
        {":3128", "", "3128", "", "", false},
        {"http://user:pw@", "", "", "user", "pw", false},
        {"", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        TProxyAddress proxy;
        EXPECT_EQ(ParseProxyUrl(QString::fromUtf8(c.text), proxy), c.found) << c.text;
        EXPECT_EQ(proxy.Host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(proxy.Port, QString::fromUtf8(c.port)) << c.text;
        EXPECT_EQ(proxy.User, QString::fromUtf8(c.user)) << c.text;
        EXPECT_EQ(proxy.Password, QString::fromUtf8(c.password)) << c.text;
    }
}

TEST_F(SystemProxyTest, NoProxyMatchesAsCurlDoes)
{
    struct Case {
        const char* host;
        const char* list;
        bool direct;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},
        {"www.example.com", ".example.com", true},
        {"WWW.Example.COM.", "example.com.", true},
        {"nonexample.com", "example.com", false},
        {"example.com", "www.example.com", false},
        {"app.local", "intra.net, app.local", true},
        {"app.local", "intra.net app.local", true},
        {"app.local", ",,intra.net,,", false},
        {"anything", "*", true},
        {"anything", "*.anything", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.5", "10.0.0.0/8,127.0.0.0/24", true},
        {"127.0.1.5", "127.0.0.0/24", false},
        {"127.0.0.1", "localhost", false},
        {"[::1]", "::1", true},
        {"[fd00::5]", "fd00::/8", true},
        {"[fe80::5]", "fd00::/8", false},
        {"example.com", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoProxyMatches(QString::fromUtf8(c.host), QString::fromUtf8(c.list)), c.direct)
            << c.host << " / " << c.list;
}

TEST_F(SystemProxyTest, EachSchemeTakesItsOwnVariable)
{
    EXPECT_EQ(Proxy(QStringLiteral("http://app.corp/")), QStringLiteral("direct"));
    EXPECT_FALSE(HasSystemProxy());

    qputenv("http_proxy", "http://agent:s%40cret@plain.corp:3128");
    qputenv("https_proxy", "secure.corp");
    EXPECT_TRUE(HasSystemProxy());
    EXPECT_EQ(Proxy(QStringLiteral("http://app.corp/x")), QStringLiteral("agent/s@cret@plain.corp:3128"));
    EXPECT_EQ(Proxy(QStringLiteral("https://app.corp/x")), QStringLiteral("secure.corp:1080"));

    // HTTPS_PROXY stands in for https_proxy; HTTP_PROXY is never read.
    qunsetenv("https_proxy");
    qunsetenv("http_proxy");
    qputenv("HTTPS_PROXY", "upper.corp:8443");
    qputenv("HTTP_PROXY", "never.corp:1");
    EXPECT_EQ(Proxy(QStringLiteral("https://app.corp/")), QStringLiteral("upper.corp:8443"));
    EXPECT_EQ(Proxy(QStringLiteral("http://app.corp/")), QStringLiteral("direct"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("http_proxy"));

    // all_proxy covers what has no variable of its own; a set but empty one names no proxy.
    qputenv("all_proxy", "all.corp:3128");
    EXPECT_EQ(Proxy(QStringLiteral("http://app.corp/")), QStringLiteral("all.corp:3128"));
    qputenv("https_proxy", "");
    EXPECT_EQ(Proxy(QStringLiteral("https://app.corp/")), QStringLiteral("direct"));

    // no_proxy wins over every variable; NO_PROXY counts only without no_proxy.
    qputenv("NO_PROXY", "app.corp");
    EXPECT_EQ(Proxy(QStringLiteral("http://www.app.corp:8080/")), QStringLiteral("direct"));
    qputenv("no_proxy", "other.corp");
    EXPECT_EQ(Proxy(QStringLiteral("http://www.app.corp:8080/")), QStringLiteral("all.corp:3128"));
    EXPECT_EQ(Proxy(QStringLiteral("not a url")), QStringLiteral("direct"));
}

TEST_F(SystemProxyTest, UseSystemProxyNeedsAProxyInTheEnvironment)
{
    auto request = NewHttpRequest(NewWinHttpLib());
    EXPECT_FALSE(request->UseSystemProxy());
    EXPECT_FALSE(request->SystemProxy());

    qputenv("https_proxy", "secure.example");
    EXPECT_TRUE(request->UseSystemProxy());
    EXPECT_TRUE(request->SystemProxy());
    // The address is chosen per exchange, so the fields stay as they were.
    EXPECT_EQ(request->ProxyServer(), QString());
    EXPECT_EQ(request->ProxyPort(), QString());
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
                                       QStringLiteral("Location: http://h/a:b"), QStringLiteral("X-Empty:")});
    EXPECT_EQ(headers.Values(QStringLiteral("location")), QStringLiteral(" http://h/a:b"));
    EXPECT_EQ(headers.Values(QStringLiteral("X-EMPTY")), QString());
    EXPECT_EQ(headers.IndexOfName(QStringLiteral("missing")), -1);
    EXPECT_EQ(headers.IndexOfName(QStringLiteral("content-type")), 0);
    EXPECT_EQ(headers.Name(1), QStringLiteral("Location"));
}
