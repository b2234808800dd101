#pragma once
// The transport a session talks through: HTTP (TfxHTTPConnection) or CORBA.
// Every operation raises on failure; an unreachable HTTP server is an ENError
// with code E_ABORT.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

class INServerConnection {
public:
    virtual ~INServerConnection() = default;

    virtual QString GetConnectionMode() = 0;
    virtual void Connect(const QString& AUserName, bool ACertMode) = 0;
    virtual void Disconnect() = 0;
    virtual void SetSessionID(int64_t ASessionID) = 0;
    virtual void PrepareLogout() = 0;
    // The job's result, or "job started:" followed by a job number, as UTF-8
    // texts both ways; the reply's bytes are handed over unconverted.
    virtual QByteArray ProcessJobUtf8(const QByteArray& ATask, bool ACompress) = 0;
    // The same with texts.
    QString ProcessJob(const QString& ATask, bool ACompress)
    {
        return QString::fromUtf8(ProcessJobUtf8(ATask.toUtf8(), ACompress));
    }
    virtual int32_t StartJob(const QString& ATask) = 0;
    virtual bool CancelJob(int32_t AJob_ID) = 0;
    // A string holding the status XML, or a list of the six status values.
    virtual QVariant GetJobStatus(int32_t AJob_ID) = 0;
    virtual QString FetchJob(int32_t AJob_ID) = 0;
    // A string holding the metadata XML, or the nested list form.
    virtual QVariant GetMetadata(const QString& AProviderName) = 0;
};
using INServerConnectionPtr = std::shared_ptr<INServerConnection>;

// What the connections say first when the server cannot be reached or does
// not answer in time (followed by two CRs and the cause, naming the server).
extern const QString kNoServerConnection;
