#pragma once
// INServerTask: builds a server request document and executes it as a job,
// with the status window and the server error handlers.

#include "server_client/NServerError.h"
#include "server_client/NServerJob.h"
#include "server_client/ResultXml.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TNServer;

using TNServerTaskResultProc =
    std::function<void(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo)>;
using TNServerResultDataProc = std::function<void(const QString& AData, const INServerErrorPtr& AError)>;

// Execution flags.
enum TNServerExecFlags : int {
    NSE_STATUS_WINDOW = 0x10, // show a status window while the job runs in the background
    NSE_STATUS_MODAL = 0x20,  // show it modally
    NSE_CANCEL_BUTTON = 0x40, // with a cancel button
    NSE_HIDE_BUTTON = 0x80,   // with a hide button ("Скрыть")
    NSE_ALL = 0xF0,
};

class INServerTask {
public:
    virtual ~INServerTask() = default;
    virtual TNServer* GetServer() = 0;
    virtual TXmlNode GetDoc() = 0;
    virtual QString GetXML() = 0;
    virtual QVariant GetTaskAttr(const QString& AName) = 0;
    virtual void SetTaskAttr(const QString& AName, const QVariant& AValue) = 0;
    virtual QVariant GetTaskParam(const QString& AName) = 0;
    virtual void SetTaskParam(const QString& AName, const QVariant& AValue) = 0;
    virtual INServerJobPtr Exec(bool AWait, int AFlags, const TNServerTaskResultProc& AResultProc) = 0;
    virtual INServerJobPtr Exec(bool AWait, int AFlags, const TNServerResultDataProc& ADataProc) = 0;
    virtual QString ExecStr(bool AWait, int AFlags) = 0;
    virtual void ExecStr(bool AWait, int AFlags, QString& AResult) = 0;
    virtual INServerJobPtr Exec(bool AWait, const TNServerTaskResultProc& AResultProc) = 0;
    virtual INServerJobPtr Exec(bool AWait, const TNServerResultDataProc& ADataProc) = 0;
    virtual void ExecDrop(bool AWait, const TNServerResultDataProc& ADataProc) = 0;
    virtual QString ExecSync() = 0;
    // ExecSync's result as the connection received it (UTF-8, no conversion).
    virtual QByteArray ExecSyncUtf8() = 0;
    virtual void ExecSync(QString& AResult) = 0;
    // The result parsed as XML (root required).
    virtual TXmlNode ExecXML() = 0;
};
using INServerTaskPtr = std::shared_ptr<INServerTask>;

// AProcType 1: root named AName upper-cased; 2: root "REFERENCE" with
// ref_name = AName; else "GetNServerTaskIntf: Invalid ProcType!".
INServerTaskPtr GetNServerTaskIntf(TNServer* AServer, int AProcType, const QString& AName, const QString& AAction);
INServerTaskPtr GetNServerTaskIntf(int AProcType, const QString& AName, const QString& AAction);
// Wraps an existing root element.
INServerTaskPtr GetNServerTaskIntf(TNServer* AServer, const TXmlNode& ARoot);
INServerTaskPtr GetNServerTaskIntf(const TXmlNode& ARoot);

// The session's edge: runs the task tree synchronously (as ExecSync: status
// window, error handlers) and parses the reply once from its bytes, the
// warnings and hints taken out for the caller to hand to the user interface
// (ShowServerMessages). The task goes out as it is; the job adds its
// attributes (TRUST_CODE, zip_result) to the tree. AScreen, when given, sees
// the reply's bytes before they are parsed and may raise.
using TReplyScreen = std::function<void(const QByteArray& AReply)>;
TServerReply ExecTask(TNServer* AServer, const TXmlNode& ATask, const TReplyScreen& AScreen = {});
TServerReply ExecTask(const TXmlNode& ATask, const TReplyScreen& AScreen = {});

// Parses AText and runs it synchronously on DefaultServer.
QString ExecXMLText(const QString& AText);
