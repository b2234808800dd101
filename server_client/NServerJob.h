#pragma once
// One execution of a server task document (TNServerJob) and its background
// worker on the shared thread pool (TNServerJobThreadTask).
//
// A task is sent with ProcessJob; a long job answers "job started:" and a job
// number, and a worker then polls its status after 0, 500, 1000, ... 16000 ms
// and every 30000 ms, fetches the result and delivers it on the main thread.

#include "server_client/NServerJobStatus.h"
#include "common/XmlNode.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class TNServer;
class INServerJob;
using INServerJobPtr = std::shared_ptr<INServerJob>;

using TNServerJobStatusProc = std::function<void(const TNServerJobStatus&)>;
using TNServerJobResultProc = std::function<void(const INServerJobPtr& AJob, bool& Redo)>;

class INServerJob {
public:
    virtual ~INServerJob() = default;
    virtual TNServer* GetServer() = 0;
    // The task's root element.
    virtual TXmlNode GetTaskDoc() = 0;
    virtual void SetTaskDoc(const TXmlNode& ADoc) = 0;
    virtual bool GetIsRunning() = 0;
    // The result text; after a failure, its client-side error text
    // (ExceptionToResult).
    virtual QString GetResultData() = 0;
    // The same as UTF-8, as the connection received it (no conversion).
    virtual QByteArray GetResultUtf8() = 0;
    // Sets the result text and clears a failure.
    virtual void SetResultData(const QString& AValue) = 0;
    virtual void SetResultUtf8(const QByteArray& AValue) = 0;
    // The exception that ended the last run instead of a result, as it was
    // raised (null when the run gave a text); ParseJobResult turns it into
    // the job's error on the caller's side.
    virtual std::exception_ptr GetResultError() = 0;
    virtual void SetResultError(std::exception_ptr AError) = 0;
    virtual TNServerJobStatusProc GetStatusProc() = 0;
    virtual void SetStatusProc(const TNServerJobStatusProc& AProc) = 0;
    virtual void RunJob(bool AWait, const TNServerJobResultProc& AResultProc) = 0;
    virtual void Wait() = 0;
    virtual void Cancel() = 0;
    virtual int GetJobID() = 0;
};

// Bit 0 of the job flags: send the task from the calling thread.
constexpr int NSJ_SEND_IN_CALLER = 1;

// Creates a job for ADoc (not started).
INServerJobPtr NewNServerJob(TNServer* AServer, const TXmlNode& ADoc, int AFlags);

// Pause before poll number p (1-based): 500 ms doubling to 16000, then 30000.
int JobPollPause(int p);

// The sleep between polls. Tests replace it so no test waits out a pause;
// an empty function restores the real sleep.
using TJobSleepProc = std::function<void(int AMilliseconds)>;
void SetJobSleepProc(TJobSleepProc AProc);

// The TRUST_CODE of a task root: MD5 (lower-case hex) of the UTF-8 bytes of
// the root's name and its attributes action, ID, VERSION, DOCUMENT_ID,
// DOCUMENTCLASS_ID and ref_name.
QString TaskTrustCode(const TXmlNode& ARoot);
