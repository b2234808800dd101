/*
 * Runs one server task document as a job on the session's connection, sent either in the caller or
 * by a background worker. RunJob stamps timeout, trust code and compression attributes onto the
 * task, and RunLoop repeats RunOnce while the result callback asks for a redo. The connection
 * either answers at once or replies "job started:" with a number, after which a worker polls the
 * status with growing pauses and fetches the result. Results and failures are stored under the
 * job's mutex, as UTF-8 bytes or as an exception_ptr, each setter clearing the other; a background
 * worker delivers them through PostToMainThread.
 */
#include "server_client/NServerJob.h"

#include "platform/Exceptions.h"
#include "server_client/JobWorkers.h"
#include "server_client/MainThreadCalls.h"
#include "server_client/NServer.h"
#include "server_client/NServerError.h"
#include "server_client/TextConvert.h"

#include <QCryptographicHash>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Never destroyed, like the workers' state (see JobWorkers.h).
std::mutex& gSleepMutex = *new std::mutex;
TJobSleepProc& gSleepProc = *new TJobSleepProc;

void JobSleep(int ms)
{
    // Copied under the lock and called outside it, so a long sleep doesn't block SetJobSleepProc.
    TJobSleepProc proc;
    {
        std::lock_guard lock(gSleepMutex);
        proc = gSleepProc;
    }
    if (proc)
        proc(ms);
    else
        JobWorkerSleep(ms);
}

constexpr const char* kJobStarted = "job started:";

class TNServerJob;

// The background worker of one job run.
struct TNServerJobThreadTask {
    // Keeps the job alive while the worker runs; Execute resets it at its end, after DropTask, so
    // the job and its task stop holding each other.
    std::shared_ptr<TNServerJob> FJob;
    // The connection the job runs on, held until the worker is gone: its
    // session may be closed, set up anew or destroyed meanwhile.
    INServerConnectionPtr FConnection;
    bool FCompress = true;
    // -1 until the job number is known; Execute then sends the task itself.
    std::atomic<int> FJob_ID{-1};
    // Set when the caller waits and takes the result itself, so the worker posts no result
    // callback.
    std::atomic<bool> FWait{false};
    std::atomic<bool> FDone{false};
    std::atomic<bool> FCancelled{false};
};
using TThreadTaskPtr = std::shared_ptr<TNServerJobThreadTask>;

class TNServerJob : public INServerJob, public std::enable_shared_from_this<TNServerJob> {
public:
    TNServerJob(TNServer* AServer, TXmlNode ADoc, int AFlags)
        : FServer(AServer), FServerLife(AServer ? AServer->LifeToken() : std::weak_ptr<const void>()),
          FTaskDoc(std::move(ADoc)), FFlags(AFlags)
    {
    }

    // Null once the session is destroyed.
    TNServer* GetServer() override { return FServerLife.expired() ? nullptr : FServer; }
    TXmlNode GetTaskDoc() override { return FTaskDoc; }
    void SetTaskDoc(const TXmlNode& ADoc) override { FTaskDoc = ADoc; }
    bool GetIsRunning() override
    {
        std::lock_guard lock(FMutex);
        return bool(FThreadTask);
    }
    QString GetResultData() override { return QString::fromUtf8(GetResultUtf8()); }
    QByteArray GetResultUtf8() override
    {
        std::exception_ptr error;
        {
            std::lock_guard lock(FMutex);
            if (!FResultError)
                return FResultData;
            error = FResultError;
        }
        // A failure is converted on each read, to text such as "exception:<ERROR …>".
        return ExceptionToResult(error).toUtf8();
    }
    void SetResultData(const QString& AValue) override { SetResultUtf8(AValue.toUtf8()); }
    void SetResultUtf8(const QByteArray& AValue) override
    {
        std::lock_guard lock(FMutex);
        FResultData = AValue;
        FResultError = nullptr;
    }
    std::exception_ptr GetResultError() override
    {
        std::lock_guard lock(FMutex);
        return FResultError;
    }
    void SetResultError(std::exception_ptr AError) override
    {
        std::lock_guard lock(FMutex);
        FResultData.clear();
        FResultError = std::move(AError);
    }
    TNServerJobStatusProc GetStatusProc() override
    {
        std::lock_guard lock(FMutex);
        return FStatusProc;
    }
    void SetStatusProc(const TNServerJobStatusProc& AProc) override
    {
        std::lock_guard lock(FMutex);
        FStatusProc = AProc;
    }

    void RunJob(bool AWait, const TNServerJobResultProc& AResultProc) override
    {
        FResultProc = AResultProc;
        if (!AWait && !FTaskDoc.HasAttribute(QStringLiteral("timeout")))
            FTaskDoc.SetAttribute(QStringLiteral("timeout"), 1000);
        // Computed anew on each run, from the root name and the attributes TaskTrustCode reads;
        // timeout and zip_result are not among them.
        FTaskDoc.SetAttribute(QStringLiteral("TRUST_CODE"), TaskTrustCode(FTaskDoc));
        TNServer* server = GetServer();
        FTaskDoc.SetAttribute(QStringLiteral("zip_result"), server && server->ServerCompression() ? 1 : 0);
        RunLoop(AWait);
    }

    void Wait() override
    {
        TThreadTaskPtr task = CurrentTask();
        if (!task)
            return;
        // Main-thread calls are served while waiting, because the worker runs status callbacks
        // through RunOnMainThread.
        WaitServingMainThreadCalls([&] { return task->FDone.load(); });
        // Clears the task only if it is still the current one, so a task started by a redo is not
        // dropped.
        DropTask(task);
    }

    void Cancel() override
    {
        TThreadTaskPtr task = CurrentTask();
        if (!task)
            return;
        // The job number belongs to the connection the job runs on.
        task->FConnection->CancelJob(task->FJob_ID);
        task->FCancelled = true;
    }

    int GetJobID() override
    {
        TThreadTaskPtr task = CurrentTask();
        return task ? task->FJob_ID.load() : -1;
    }

    // Repeats one run while the result callback asks for a redo. A run that
    // left a worker behind ends the loop: the worker delivers the result.
    void RunLoop(bool AWait)
    {
        bool redo;
        do {
            redo = false;
            // False means the result is already in place or came from a waited run, so the
            // callback runs here and may ask for a redo.
            if (!RunOnce(AWait) && FResultProc)
                FResultProc(shared_from_this(), redo);
        } while (redo);
    }

private:
    TThreadTaskPtr CurrentTask()
    {
        std::lock_guard lock(FMutex);
        return FThreadTask;
    }

    void DropTask(const TThreadTaskPtr& ATask)
    {
        std::lock_guard lock(FMutex);
        if (FThreadTask == ATask)
            FThreadTask.reset();
    }

    // True when a worker now runs in the background and will deliver the result.
    bool RunOnce(bool AWait)
    {
        TNServer* server = GetServer();
        CheckServerInit(server);
        const INServerConnectionPtr connection = server->Connection();
        const bool compress = server->ClientCompression();
        TThreadTaskPtr task;
        // Sending in the caller: a direct answer leaves no task and RunOnce returns false; a job
        // number creates a task that only polls.
        if (AWait || (FFlags & NSJ_SEND_IN_CALLER)) {
            SetResultData(QString());
            const int jobId = SendStep(*connection, compress);
            if (jobId != -1) {
                task = std::make_shared<TNServerJobThreadTask>();
                task->FJob_ID = jobId;
            }
        } else {
            task = std::make_shared<TNServerJobThreadTask>();
        }
        if (!task)
            return false;
        task->FJob = shared_from_this();
        task->FConnection = connection;
        task->FCompress = compress;
        task->FWait = AWait;
        {
            std::lock_guard lock(FMutex);
            FThreadTask = task;
        }
        StartJobWorker([task] { Execute(task); });
        if (!AWait)
            return true;
        // A waiting run blocks here and then returns false, so RunLoop delivers the result in the
        // caller.
        Wait();
        return false;
    }

    // Sends the task; the job number when the server started a background
    // job, else -1 with the result in FResultData or the failure in
    // FResultError.
    int SendStep(INServerConnection& AConnection, bool ACompress)
    {
        try {
            const QByteArray reply = AConnection.ProcessJobUtf8(FTaskDoc.XmlUtf8(), ACompress);
            if (reply.startsWith(kJobStarted))
                return StrToInt(QString::fromUtf8(reply.mid(qsizetype(std::strlen(kJobStarted)))).trimmed());
            SetResultUtf8(reply);
        } catch (const std::exception&) {
            // Only std::exception is kept as the result; anything else reaches Execute's catch.
            SetResultError(std::current_exception());
        }
        return -1;
    }

    void Poll(INServerConnection& AConnection, int AJobID)
    {
        try {
            int p = 0;
            for (;;) {
                const TNServerJobStatus status = TNServerJobStatus::FromReply(AConnection.GetJobStatus(AJobID));
                // At the program's end nobody takes the result.
                if (JobWorkersEnding())
                    throw EAbort();
                if (TNServerJobStatusProc proc = GetStatusProc())
                    RunOnMainThread([&] { proc(status); });
                if (status.IsComplete()) {
                    SetResultData(AConnection.FetchJob(AJobID));
                    return;
                }
                // p stops at 7, so the pauses run 500, 1000, 2000, 4000, 8000, 16000 and then
                // 30000 ms from there on.
                if (p < 7)
                    ++p;
                JobSleep(JobPollPause(p));
                if (JobWorkersEnding())
                    throw EAbort();
            }
        } catch (const std::exception&) {
            SetResultError(std::current_exception());
        }
    }

    static void Execute(const TThreadTaskPtr& ATask)
    {
        std::shared_ptr<TNServerJob> job = ATask->FJob;
        std::exception_ptr failure;
        try {
            // -1 means a background run that has not sent the task yet.
            if (ATask->FJob_ID == -1) {
                job->SetResultData(QString());
                ATask->FJob_ID = job->SendStep(*ATask->FConnection, ATask->FCompress);
            }
            if (ATask->FJob_ID != -1)
                job->Poll(*ATask->FConnection, ATask->FJob_ID);
        } catch (...) {
            failure = std::current_exception();
        }
        // Dropped before the result is posted, so the callback sees GetIsRunning false and a redo
        // can start a new task.
        job->DropTask(ATask);

        if (failure) {
            // Only a failure that SendStep and Poll did not catch is rethrown, on the main thread.
            PostToMainThread([failure] { std::rethrow_exception(failure); });
        } else if (!ATask->FWait) {
            PostToMainThread([job] {
                bool redo = false;
                if (job->FResultProc)
                    job->FResultProc(job, redo);
                if (redo)
                    job->RunLoop(false);
            });
        }
        ATask->FJob.reset();
        // Set after FJob is released; NotifyMainThreadWaiters then wakes Wait.
        ATask->FDone = true;
        NotifyMainThreadWaiters();
    }

    TNServer* FServer;
    std::weak_ptr<const void> FServerLife;
    TXmlNode FTaskDoc;
    // The result as UTF-8, as the connection received it: a large reply is
    // parsed from these bytes without a conversion.
    QByteArray FResultData;
    // Set instead of FResultData when the run failed: the failure keeps its
    // class on its way to the caller.
    std::exception_ptr FResultError;
    TNServerJobStatusProc FStatusProc;
    TNServerJobResultProc FResultProc;
    TThreadTaskPtr FThreadTask;
    int FFlags;
    std::mutex FMutex;
};

} // namespace

INServerJobPtr NewNServerJob(TNServer* AServer, const TXmlNode& ADoc, int AFlags)
{
    return std::make_shared<TNServerJob>(AServer, ADoc, AFlags);
}

int JobPollPause(int p)
{
    if (p >= 7)
        return 30000;
    // p below 1 gives no pause; p from 1 to 6 gives 500 doubled p-1 times, e.g. 4 gives 4000.
    return p < 1 ? 0 : 500 << (p - 1);
}

void SetJobSleepProc(TJobSleepProc AProc)
{
    std::lock_guard lock(gSleepMutex);
    gSleepProc = std::move(AProc);
}

QString TaskTrustCode(const TXmlNode& ARoot)
{
    // The root name followed by the six attribute values, missing ones as empty text, hashed with
    // MD5 and returned as lowercase hex.
    QString text = ARoot.NodeName();
    for (const char* name : {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"})
        text += ARoot.Attribute(QString::fromLatin1(name)).toString();
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
