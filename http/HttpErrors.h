#pragma once
// Errors of the HTTP library. Each reports its own class name, since log
// lines are written as "<class name>: <message>".

#include "platform/Exceptions.h"

#include <QByteArray>

// Base of the library's own transport errors.
OST_DECLARE_EXCEPTION(EHttpError, Exception)

// Fresh-handle back end: a failed call of the request object. Carries an
// HRESULT in the WinHTTP facility (0x8007xxxx with the WinHTTP error number),
// so callers that know those codes keep working. Derives from EOleSysError.
class EWinHttpError : public EOleSysError {
public:
    using EOleSysError::EOleSysError;
    QString ClassName() const override { return QStringLiteral("EWinHttpError"); }
};

// WinHTTP error numbers and their HRESULTs as reported by EWinHttpError.
namespace WinHttpErrors {
constexpr int Timeout = 12002;
constexpr int InvalidUrl = 12005;
constexpr int UnrecognizedScheme = 12006;
constexpr int NameNotResolved = 12007;
constexpr int CannotConnect = 12029;   // class 901
constexpr int ConnectionError = 12030; // connection aborted after it was made
constexpr int InvalidServerResponse = 12152;
constexpr int SecureFailure = 12175; // certificate could not be verified
constexpr int32_t HResult(int winHttpError)
{
    return int32_t(0x80070000u | uint32_t(winHttpError));
}
} // namespace WinHttpErrors

// Pooled back end: a socket failure. ErrorCode is the socket error number in
// the form the callers know (10053 aborted, 10054 reset, 10060 timed out,
// 10061 refused, 11001 host not found); 0 when none applies.
class EHttpSocketError : public EHttpError {
public:
    EHttpSocketError(QString message, int errorCode) : EHttpError(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    QString ClassName() const override { return QStringLiteral("EHttpSocketError"); }

private:
    int FErrorCode;
};

// Pooled back end: the server answered with an error status (4xx, 5xx). The
// message is the status line as received ("HTTP/1.1 404 Not Found").
// FromProxy: the answer is the proxy's own (a refused tunnel, or a 407).
class EHttpProtocolError : public EHttpError {
public:
    EHttpProtocolError(QString statusLine, int errorCode, QByteArray errorBody, bool fromProxy = false)
        : EHttpError(std::move(statusLine)), FErrorCode(errorCode), FErrorBody(std::move(errorBody)),
          FFromProxy(fromProxy)
    {
    }
    int ErrorCode() const { return FErrorCode; }               // the status code
    const QByteArray& ErrorBody() const { return FErrorBody; } // the body of the error answer
    bool FromProxy() const { return FFromProxy; }
    QString ClassName() const override { return QStringLiteral("EHttpProtocolError"); }

private:
    int FErrorCode;
    QByteArray FErrorBody;
    bool FFromProxy;
};

// Pooled back end: TLS failed (the peer's certificate or host name could not be
// verified, or the handshake failed).
OST_DECLARE_EXCEPTION(EHttpTlsError, EHttpError)

// Error classes for SameError. A failure may belong to more than one.
// The server cannot be reached: refused, reset, aborted, no connection
// possible, or a time limit ran out.
constexpr int HttpErrorCannotConnect = 901;
// The connect or stall limit of the request ran out (also class 901).
constexpr int HttpErrorTimedOut = 902;
// TLS failed: the peer's certificate chain or host name could not be
// verified, the CA file could not be read, or the handshake failed.
constexpr int HttpErrorTls = 903;
// The proxy refused (pooled back end only; the fresh-handle back end returns
// the proxy's answer as a response, see IfxHttpResponse::GetFromProxy).
constexpr int HttpErrorProxyRefused = 904;
