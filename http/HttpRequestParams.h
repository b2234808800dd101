#pragma once
// Everything one HTTP exchange needs; filled by the request object and read by
// a back end during one DoRequest call.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct TfxHttpRequestParams {
    QString Method;                             // "GET" or "POST"
    QString URL;                                // absolute address
    QByteArray URLData;                         // request body (empty for GET)
    QString ContentType;                        // empty: no Content-Type header
    QString Cookies;                            // "a=1; b=2"; empty: none
    const QStringList* CustomHeaders = nullptr; // "name=value" lines, not owned
    QString ProxyServer;                        // empty: no proxy
    QString ProxyPort;                          // port as text
    bool ProxyAutoAuth = false;                 // authenticate at the proxy as the logged-on user
    QString ProxyUserName;                      // used when ProxyAutoAuth is false
    QString ProxyPassword;                      // used when ProxyAutoAuth is false

    // Additions of this platform.
    QString CAFile;                     // extra trusted CA certificates (PEM), beside the system store
    QString BodyFolder;                 // where a large response body is spooled; empty: temp folder
    int ConnectTimeoutMs = 0;           // most time to connect (TCP, proxy tunnel, TLS); 0: no limit
    int StallTimeoutMs = 0;             // most time without a byte sent or received once connected; 0: no limit
    std::function<void()> WhileWaiting; // called now and then while the exchange waits; empty: nothing

    void Init(const QString& AMethod, const QString& AURL);
};
