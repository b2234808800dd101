/*
 * Finds the proxy the environment names for an address. GetSystemProxy reads the scheme's proxy
 * variable, gives up when the host is on the no-proxy list, then parses the proxy text and fills a
 * default port. NoProxyMatches compares hosts by address prefix for IP hosts and by name or domain
 * suffix otherwise.
 */
#include "http/SystemProxy.h"

#include "http/CurlExchange.h"

#include <QByteArray>
#include <QUrl>
#include <arpa/inet.h>
#include <cstring>

namespace {

// The value of an environment variable; Set tells whether it exists at all.
QString EnvValue(const char* AName, bool& ASet)
{
    ASet = qEnvironmentVariableIsSet(AName);
    return ASet ? QString::fromLocal8Bit(qgetenv(AName)).trimmed() : QString();
}

// Tries the scheme's lowercase variable, then its uppercase form except for http, then all_proxy
// and ALL_PROXY. A variable that exists but is empty still ends the search. For example, 'HTTPS'
// tries https_proxy first, then HTTPS_PROXY.
QString ProxyText(const QString& AScheme)
{
    bool set = false;
    const QByteArray lower = (AScheme.toLower() + QStringLiteral("_proxy")).toLatin1();
    QString text = EnvValue(lower.constData(), set);
    // HTTP_PROXY is not read: a CGI program gets the client's "Proxy:" header under that name.
    if (!set && lower != "http_proxy")
        text = EnvValue(lower.toUpper().constData(), set);
    if (!set)
        text = EnvValue("all_proxy", set);
    if (!set)
        text = EnvValue("ALL_PROXY", set);
    return text;
}

QString NoProxyText()
{
    bool set = false;
    const QString text = EnvValue("no_proxy", set);
    // no_proxy wins whenever it exists, even when it is empty.
    return set ? text : EnvValue("NO_PROXY", set);
}

// Whether the first ABits bits of two addresses of ASize bytes agree.
bool PrefixMatches(const unsigned char* A, const unsigned char* B, int ASize, int ABits)
{
    // For example, 20 bits compares two whole bytes and the third byte under mask 0xF0.
    if (ABits < 0 || ABits > ASize * 8)
        return false;
    const int whole = ABits / 8;
    if (std::memcmp(A, B, size_t(whole)) != 0)
        return false;
    const int rest = ABits % 8;
    if (rest == 0)
        return true;
    const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (A[whole] & mask) == (B[whole] & mask);
}

bool AddressMatches(int AFamily, const QString& AHost, QString AToken)
{
    if (AToken.startsWith(u'[') && AToken.contains(u']'))
        AToken.remove(u'[').remove(u']');
    const int slash = AToken.indexOf(u'/');
    if (slash < 0)
        return AToken.compare(AHost, Qt::CaseInsensitive) == 0;
    bool ok = false;
    const int bits = AToken.mid(slash + 1).toInt(&ok);
    unsigned char host[16], network[16];
    return ok && inet_pton(AFamily, AHost.toLatin1().constData(), host) == 1 &&
           inet_pton(AFamily, AToken.left(slash).toLatin1().constData(), network) == 1 &&
           PrefixMatches(host, network, AFamily == AF_INET ? 4 : 16, bits);
}

bool NameMatches(const QString& AHost, QString AToken)
{
    while (AToken.endsWith(u'.'))
        AToken.chop(1);
    if (AToken.startsWith(u'.'))
        AToken.remove(0, 1);
    if (AToken.isEmpty())
        return false;
    if (AToken.compare(AHost, Qt::CaseInsensitive) == 0)
        return true;
    return AHost.size() > AToken.size() && AHost.endsWith(AToken, Qt::CaseInsensitive) &&
           AHost[AHost.size() - AToken.size() - 1] == u'.';
}

} // namespace

bool ParseProxyUrl(const QString& AText, TProxyAddress& AProxy)
{
    AProxy = TProxyAddress();
    QString text = AText.trimmed();
    QString scheme;
    const int schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        scheme = text.left(schemeEnd).toLower();
        text = text.mid(schemeEnd + 3);
    }
    const int slash = text.indexOf(u'/');
    if (slash >= 0)
        text.truncate(slash);
    const int at = text.lastIndexOf(u'@');
    if (at >= 0) {
        const QString credentials = text.left(at);
        text = text.mid(at + 1);
        const int colon = credentials.indexOf(u':');
        AProxy.User = QUrl::fromPercentEncoding(credentials.left(colon < 0 ? credentials.size() : colon).toUtf8());
        if (colon >= 0)
            AProxy.Password = QUrl::fromPercentEncoding(credentials.mid(colon + 1).toUtf8());
    }
    int portColon = text.indexOf(u':');
    if (text.startsWith(u'[')) {
        const int close = text.indexOf(u']');
        portColon = close < 0 ? -1 : text.indexOf(u':', close);
    }
    AProxy.Host = (portColon < 0 ? text : text.left(portColon)).trimmed();
    if (portColon >= 0)
        AProxy.Port = text.mid(portColon + 1).trimmed();
    if (AProxy.Host.isEmpty())
        return false;
    if (!scheme.isEmpty() && scheme != QLatin1String("http"))
        AProxy.Host = scheme + QStringLiteral("://") + AProxy.Host;
    return true;
}

// A bracketed host is IPv6, a parseable IPv4 address is IPv4, and anything else is a name. A
// virtual comma past the end flushes the last token.
bool NoProxyMatches(const QString& AHost, const QString& ANoProxy)
{
    const QString list = ANoProxy.trimmed();
    if (list.isEmpty())
        return false;
    if (list == QLatin1String("*"))
        return true;
    QString host = AHost;
    int family = 0;
    unsigned char scratch[16];
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
        family = AF_INET6;
    } else if (inet_pton(AF_INET, host.toLatin1().constData(), scratch) == 1) {
        family = AF_INET;
    } else {
        while (host.endsWith(u'.'))
            host.chop(1);
    }
    QString token;
    for (int i = 0; i <= list.size(); ++i) {
        const QChar c = i < list.size() ? list[i] : QChar(u',');
        if (c != u',' && !c.isSpace()) {
            token += c;
            continue;
        }
        if (!token.isEmpty() && (family ? AddressMatches(family, host, token) : NameMatches(host, token)))
            return true;
        token.clear();
    }
    return false;
}

bool GetSystemProxy(const QString& AURL, TProxyAddress& AProxy)
{
    AProxy = TProxyAddress();
    TUrlParts url;
    if (!SplitUrl(AURL, url))
        return false;
    const QString text = ProxyText(url.Scheme);
    if (text.isEmpty() || NoProxyMatches(url.Host, NoProxyText()))
        return false;
    if (!ParseProxyUrl(text, AProxy))
        return false;
    if (AProxy.Port.isEmpty())
        AProxy.Port =
            AProxy.Host.startsWith(QLatin1String("https://")) ? QStringLiteral("443") : QStringLiteral("1080");
    return true;
}

bool HasSystemProxy()
{
    // HTTP_PROXY and no_proxy are not consulted.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}
