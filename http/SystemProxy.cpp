#include "http/SystemProxy.h"

#include <QByteArray>

bool GetSystemProxy(QString& AHost, QString& APort)
{
    AHost.clear();
    APort.clear();
    QString text;
    for (const char* name : {"https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY"}) {
        text = QString::fromUtf8(qgetenv(name)).trimmed();
        if (!text.isEmpty())
            break;
    }
    if (text.isEmpty())
        return false;
    const int scheme = text.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        text = text.mid(scheme + 3);
    const int slash = text.indexOf(u'/');
    if (slash >= 0)
        text.truncate(slash);
    const int at = text.lastIndexOf(u'@');
    if (at >= 0)
        text = text.mid(at + 1);
    const int colon = text.indexOf(u':');
    if (colon >= 0) {
        AHost = text.left(colon).trimmed();
        APort = text.mid(colon + 1).trimmed();
    } else {
        AHost = text.trimmed();
    }
    return !AHost.isEmpty();
}
