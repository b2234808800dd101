/*
 * Serves the three CORBA objects by forwarding each call to the HTTP emulator over a connection
 * kept per ORB thread and URL. Every call goes through Forward, which counts it as in progress and
 * turns ENError and std::exception into ServerError. Callers pass only 32 bits of a session, so
 * FullSessionID maps them to the full identifier through a table shared under a mutex. The table
 * is filled from login replies seen in process_job, or by asking the emulator. Results go back as
 * UTF-8 byte sequences, compressed when the task asks for it or when a fetched result is large.
 */
#include "tools/corba_appserver/Servants.h"

#include "common/Compression.h"
#include "common/ENError.h"
#include "http/HttpParams.h"
#include "http/HttpRequest.h"
#include "http/IndyHttpLib.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServerJobStatus.h"

#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace {

// CORBA callers name their session by the low 32 bits of its identifier; the
// HTTP emulator's identifiers are wider. The full identifiers are learnt from
// the login replies that pass through here, or, for a session opened through
// another front end of the same emulator, asked of the emulator.
std::mutex gSessionLock;
std::map<uint32_t, int64_t> gSessions;

void LearnSession(int64_t AFullID)
{
    std::lock_guard lock(gSessionLock);
    // Keyed by the low half, so a later session with the same low 32 bits replaces the earlier
    // one; 0x100000005 is stored under 5.
    gSessions[uint32_t(uint64_t(AFullID))] = AFullID;
}

// The emulator's answer for a low half, or -1.
int64_t AskFullSessionID(const QString& AUrl, uint32_t ALow)
{
    try {
        IfxHttpRequestPtr http = NewHttpRequest(NewIndyHttpLib());
        TfxHttpParams form;
        form.SetParam(QStringLiteral("method"), QStringLiteral("front_end_session"));
        form.SetParam(QStringLiteral("sessionid"), QStringLiteral("0"));
        form.SetParam(QStringLiteral("low"), QString::number(ALow));
        IfxHttpResponsePtr reply;
        if (!http->PostForm(AUrl, form.GetURLStr(), QString(), reply))
            return -1;
        // The reply document is rewound before it is read whole.
        reply->GetDocument()->seek(0);
        static const QRegularExpression id(QStringLiteral("<SESSION id=\"(\\d+)\""));
        const QRegularExpressionMatch m = id.match(QString::fromUtf8(reply->GetDocument()->readAll()));
        // Only the first SESSION element counts; a failed post, a reply without one, or a
        // std::exception all give -1.
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

int64_t FullSessionID(const TForwarder& AForwarder, CORBA::Long ASession)
{
    const auto low = uint32_t(ASession);
    {
        std::lock_guard lock(gSessionLock);
        const auto it = gSessions.find(low);
        if (it != gSessions.end())
            return it->second;
    }
    // A low half of 0 that was never learnt stays 0 and is not asked of the emulator.
    if (low == 0)
        return 0;
    const int64_t full = AskFullSessionID(AForwarder.Url(), low);
    // Without an answer the low half itself is used, zero-extended, and it is not stored, so the
    // next call asks again.
    if (full < 0)
        return int64_t(low);
    LearnSession(full);
    return full;
}

void LearnSessions(const QString& AReply)
{
    // Only the first SESSIONPROVIDER element of a reply is learnt.
    static const QRegularExpression login(QStringLiteral("<SESSIONPROVIDER SESSION_ID=\"(\\d+)\""));
    const QRegularExpressionMatch m = login.match(AReply);
    if (m.hasMatch())
        LearnSession(m.captured(1).toLongLong());
}

// One HTTP connection per ORB thread: the connection serialises its
// requests, and a job that waits must not hold up the other callers.
TfxHTTPConnection& Http(const TForwarder& AForwarder, CORBA::Long ASession)
{
    // thread_local: each ORB thread has its own connections, one per URL, kept until the thread
    // ends.
    thread_local std::map<QString, std::unique_ptr<TfxHTTPConnection>> connections;
    auto& c = connections[AForwarder.Url()];
    if (!c) {
        THttpConnectionSettings s;
        s.URL = AForwarder.Url();
        c = std::make_unique<TfxHTTPConnection>(s);
    }
    // Set on every call, because one thread's connection serves callers of different sessions.
    c->SetSessionID(FullSessionID(AForwarder, ASession));
    return *c;
}

std::atomic<int> gCallsInProgress{0};

// Runs ACall and turns every failure into the IDL's ServerError.
template <class F>
auto Forward(F ACall) -> decltype(ACall())
{
    ++gCallsInProgress;
    // The destructor lowers the count on every way out, including the rethrows below.
    struct TDone {
        ~TDone() { --gCallsInProgress; }
    } done;
    try {
        return ACall();
    } catch (const ENError& e) {
        // ENError keeps its message and code, and other std::exception failures get code 0;
        // exceptions of any other type pass through unchanged.
        throw Ostrel::ServerError(e.Message().toUtf8().constData(), e.Code());
    } catch (const std::exception& e) {
        throw Ostrel::ServerError(ExceptionMessage(e).toUtf8().constData(), 0);
    }
}

Ostrel::Bytes* ToBytes(const QByteArray& AData)
{
    auto* b = new Ostrel::Bytes;
    // The sequence is returned to the ORB, which releases it after sending; empty data gives a
    // zero-length sequence and skips the copy.
    b->length(CORBA::ULong(AData.size()));
    if (!AData.isEmpty())
        std::memcpy(b->get_buffer(), AData.constData(), size_t(AData.size()));
    return b;
}

// Results travel compressed when the task asked for it, as over HTTP.
Ostrel::Bytes* Reply(const QString& AResult, bool AZip)
{
    QByteArray data = AResult.toUtf8();
    if (AZip)
        CompressIfLarge(data);
    return ToBytes(data);
}

bool WantsZip(const QString& ATask)
{
    // A plain substring test: the attribute written with other quotes or spacing is not seen.
    return ATask.contains(QLatin1String("zip_result=\"1\""));
}

} // namespace

// Read by the stop-signal thread in main to decide whether to exit at once.
int CallsInProgress()
{
    return gCallsInProgress;
}

// Each ping ignores its session and does nothing, so it only shows that the object is reachable.
void TSessionProviderServant::ping(CORBA::Long) {}
void TDataSetProviderServant::ping(CORBA::Long) {}
void TTransactEngineServant::ping(CORBA::Long) {}

char* TDataSetProviderServant::get_metadata(CORBA::Long session_id, const char* provider_name)
{
    return Forward([&] {
        const QString xml = Http(FForwarder, session_id).GetMetadata(QString::fromUtf8(provider_name)).toString();
        return CORBA::string_dup(xml.toUtf8().constData());
    });
}

Ostrel::Bytes* TTransactEngineServant::process_job(CORBA::Long session_id, const Ostrel::Bytes& request)
{
    return Forward([&] {
        QByteArray body(reinterpret_cast<const char*>(request.get_buffer()), int(request.length()));
        DecompressIfMarked(body);
        const QString task = QString::fromUtf8(body);
        const QString result = Http(FForwarder, session_id).ProcessJob(task, true);
        // Login replies carry the full session identifier, so later calls using its low half
        // resolve without asking the emulator.
        LearnSessions(result);
        return Reply(result, WantsZip(task));
    });
}

CORBA::Long TTransactEngineServant::start_job(CORBA::Long session_id, const char* task)
{
    return Forward([&] { return CORBA::Long(Http(FForwarder, session_id).StartJob(QString::fromUtf8(task))); });
}

Ostrel::JobStatus* TTransactEngineServant::get_job_status(CORBA::Long session_id, CORBA::Long job_id)
{
    return Forward([&] {
        const TNServerJobStatus s = TNServerJobStatus::FromReply(Http(FForwarder, session_id).GetJobStatus(job_id));
        auto* r = new Ostrel::JobStatus;
        r->global_work_amount = s.globalWorkAmount;
        r->global_completion_status = s.globalCompletionStatus;
        r->global_task_name = CORBA::string_dup(s.globalTaskName.toUtf8().constData());
        r->local_work_amount = s.localWorkAmount;
        r->local_completion_status = s.localCompletionStatus;
        r->local_task_name = CORBA::string_dup(s.localTaskName.toUtf8().constData());
        return r;
    });
}

CORBA::Boolean TTransactEngineServant::cancel_job(CORBA::Long session_id, CORBA::Long job_id)
{
    return Forward([&] { return CORBA::Boolean(Http(FForwarder, session_id).CancelJob(job_id)); });
}

Ostrel::Bytes* TTransactEngineServant::fetch_job(CORBA::Long session_id, CORBA::Long job_id)
{
    return Forward([&] {
        const QString result = Http(FForwarder, session_id).FetchJob(job_id);
        // A fetch has only the job number and not the task, so it compresses by result size
        // instead.
        return Reply(result, result.size() > CompressThreshold);
    });
}
