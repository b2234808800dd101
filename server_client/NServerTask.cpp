/*
 * Wraps a task's root element as an INServerTask. The attribute and parameter accessors edit that
 * element in place. Every Exec variant ends in the first Exec, which hands the document to the
 * server's ExecJob with a result callback. That callback turns the job's outcome into an error,
 * lets the caller's procedure act or ask for a redo, and otherwise runs the error's own handler.
 * The string and synchronous variants read the finished job through ExecResult, and the free
 * functions build roots by procedure type or wrap given ones, on DefaultServer when no server is
 * passed.
 */
#include "server_client/NServerTask.h"

#include "platform/Exceptions.h"
#include "common/UserInterface.h"
#include "server_client/NServer.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"

namespace {

class TNServerTask : public INServerTask, public std::enable_shared_from_this<TNServerTask> {
public:
    TNServerTask(TNServer* AServer, TXmlNode ADoc) : FDoc(std::move(ADoc)), FServer(AServer) {}

    TNServer* GetServer() override { return FServer; }
    TXmlNode GetDoc() override { return FDoc; }
    QString GetXML() override { return FDoc.Xml(); }

    QVariant GetTaskAttr(const QString& AName) override
    {
        const QVariant value = FDoc.Attribute(AName);
        // A null value comes back as a default-constructed, invalid QVariant, so callers have one
        // form of empty to test.
        return value.isNull() ? QVariant() : value;
    }

    void SetTaskAttr(const QString& AName, const QVariant& AValue) override
    {
        // The value is stored as its text form, so a number or boolean becomes its string.
        FDoc.SetAttribute(AName, AValue.toString());
    }

    QVariant GetTaskParam(const QString& AName) override
    {
        TXmlNode child;
        // A parameter is a child element of the root; its CDATA text is returned, and an absent
        // child gives an invalid QVariant.
        return FindChildNode(FDoc, AName, child) ? QVariant(GetCDataText(child)) : QVariant();
    }

    void SetTaskParam(const QString& AName, const QVariant& AValue) override
    {
        // SetChildCData keeps a lone text beside the new section; the server
        // would then read the old value followed by the new one.
        TXmlNode child;
        // Only a single child that is not CDATA is cleared; a child already holding CDATA, or
        // several nodes, is left for SetChildCData to update.
        if (FindChildNode(FDoc, AName, child) && child.ChildCount() == 1 && child.FirstChild().NodeType() != ntCData)
            child.RemoveAllChildren();
        SetChildCData(FDoc, AName, AValue);
    }

    INServerJobPtr Exec(bool AWait, int AFlags, const TNServerTaskResultProc& AResultProc) override
    {
        // The status window, shared by the callbacks; released when Exec returns.
        auto window = std::make_shared<IStatusFormPtr>();
        // Runs when the job finishes. The window is hidden while the caller's procedure and the
        // error handler run, then shown again for a redo or closed otherwise. On an exception the
        // window is closed and the exception passed on.
        TNServerJobResultProc onResult = [window, AResultProc](const INServerJobPtr& job, bool& redo) {
            IStatusFormPtr s = *window;
            if (s)
                s->Hide();
            try {
                INServerErrorPtr error;
                ParseJobResult(job, error);
                if (AResultProc)
                    AResultProc(job, error, redo);
                // The error's default handler runs only when the caller neither asked for a redo
                // nor marked the error handled.
                if (!redo && error && !error->GetHandled())
                    error->Handle(job, redo, true);
            } catch (...) {
                if (s)
                    s->Close();
                throw;
            }
            if (s) {
                if (redo)
                    s->Show();
                else
                    s->Close();
            }
        };

        INServerJobPtr job = FServer->ExecJob(FDoc, AWait, onResult);
        // A status window is made only for a job still running after ExecJob returns, so a waited
        // or already finished job never gets one.
        if (job->GetIsRunning() && (AFlags & NSE_STATUS_WINDOW)) {
            // Status callbacks that arrive before the form is stored find a null pointer and
            // return. A progress bar is used only when the work has more than one unit: an amount
            // of 10 with status 3 shows 3 of 10, while 0 or 1 shows just the task name.
            job->SetStatusProc([window](const TNServerJobStatus& status) {
                IStatusFormPtr s = *window;
                if (!s)
                    return;
                s->SetInfo(status.globalTaskName);
                s->SetProgressMode(status.globalWorkAmount > 1);
                if (s->GetProgressMode()) {
                    s->SetMax(status.globalWorkAmount);
                    s->SetPosition(status.globalCompletionStatus);
                }
            });
            int formFlags = 0;
            if (AFlags & NSE_CANCEL_BUTTON)
                formFlags |= sfCancelButton;
            if (AFlags & NSE_HIDE_BUTTON)
                formFlags |= sfBackgroundButton;
            *window = UI().CreateStatusForm(formFlags);
            try {
                // A modal window blocks here until it is closed; a Cancel result cancels the job.
                if (AFlags & NSE_STATUS_MODAL) {
                    if ((*window)->ShowModal() == mrCancel)
                        job->Cancel();
                } else {
                    (*window)->Show();
                }
            } catch (...) {
                window->reset();
                throw;
            }
            // Clearing the shared pointer means later status and result callbacks find no window
            // and skip every window call.
            window->reset();
        }
        return job;
    }

    INServerJobPtr Exec(bool AWait, int AFlags, const TNServerResultDataProc& ADataProc) override
    {
        return Exec(
            AWait, AFlags,
            TNServerTaskResultProc([ADataProc](const INServerJobPtr& job, const INServerErrorPtr& error, bool&) {
                if (ADataProc)
                    ADataProc(job->GetResultData(), error);
            }));
    }

    QString ExecStr(bool AWait, int AFlags) override { return ExecResult(AWait, AFlags, &INServerJob::GetResultData); }

    void ExecStr(bool AWait, int AFlags, QString& AResult) override { AResult = ExecStr(AWait, AFlags); }

    INServerJobPtr Exec(bool AWait, const TNServerTaskResultProc& AResultProc) override
    {
        // NSE_ALL sets all four flags: status window, modal display, cancel button and hide
        // button.
        return Exec(AWait, NSE_ALL, AResultProc);
    }

    INServerJobPtr Exec(bool AWait, const TNServerResultDataProc& ADataProc) override
    {
        return Exec(AWait, NSE_ALL, ADataProc);
    }

    void ExecDrop(bool AWait, const TNServerResultDataProc& ADataProc) override { Exec(AWait, ADataProc); }

    // ExecSyncUtf8 always waits; its bytes are decoded here once.
    QString ExecSync() override { return QString::fromUtf8(ExecSyncUtf8()); }

    QByteArray ExecSyncUtf8() override { return ExecResult(true, NSE_ALL, &INServerJob::GetResultUtf8); }
    void ExecSync(QString& AResult) override { AResult = ExecSync(); }

    TXmlNode ExecXML() override { return ParseXMLRoot(ExecSync()); }

private:
    // Runs the task and gives what AGet reads from the finished job. The
    // result is shared with the procedure, which a job that is not waited
    // for runs later.
    template <class T>
    T ExecResult(bool AWait, int AFlags, T (INServerJob::*AGet)())
    {
        // The job that is not waited for and still running has not called the procedure yet, so
        // the default-constructed T is returned. After a failure, AGet reads the client-side error
        // text.
        auto result = std::make_shared<T>();
        Exec(AWait, AFlags,
             TNServerTaskResultProc([result, AGet](const INServerJobPtr& job, const INServerErrorPtr&, bool&) {
                 *result = (job.get()->*AGet)();
             }));
        return *result;
    }

    TXmlNode FDoc;
    TNServer* FServer;
};

} // namespace

INServerTaskPtr GetNServerTaskIntf(TNServer* AServer, int AProcType, const QString& AName, const QString& AAction)
{
    TXmlNode root;
    // Example: type 1 with "test" gives the root TEST; type 2 with "test" gives REFERENCE with
    // ref_name="test".
    if (AProcType == 1) {
        root = NewXMLRoot(AName.toUpper());
    } else if (AProcType == 2) {
        root = NewXMLRoot(QStringLiteral("REFERENCE"));
        root.SetAttribute(QStringLiteral("ref_name"), AName);
    } else {
        throw Exception(QStringLiteral("GetNServerTaskIntf: Invalid ProcType!"));
    }
    // An empty action leaves the attribute off entirely.
    if (!AAction.isEmpty())
        root.SetAttribute(QStringLiteral("action"), AAction);
    return std::make_shared<TNServerTask>(AServer, root);
}

INServerTaskPtr GetNServerTaskIntf(int AProcType, const QString& AName, const QString& AAction)
{
    return GetNServerTaskIntf(DefaultServer(), AProcType, AName, AAction);
}

INServerTaskPtr GetNServerTaskIntf(TNServer* AServer, const TXmlNode& ARoot)
{
    return std::make_shared<TNServerTask>(AServer, ARoot);
}

INServerTaskPtr GetNServerTaskIntf(const TXmlNode& ARoot)
{
    return GetNServerTaskIntf(DefaultServer(), ARoot);
}

TServerReply ExecTask(TNServer* AServer, const TXmlNode& ATask, const TReplyScreen& AScreen)
{
    // The screen sees the bytes first, so a screen that raises stops the reply from being parsed.
    QByteArray reply = GetNServerTaskIntf(AServer, ATask)->ExecSyncUtf8();
    if (AScreen)
        AScreen(reply);
    return ReadResultXML(std::move(reply));
}

TServerReply ExecTask(const TXmlNode& ATask, const TReplyScreen& AScreen)
{
    return ExecTask(DefaultServer(), ATask, AScreen);
}

QString ExecXMLText(const QString& AText)
{
    return GetNServerTaskIntf(ParseXMLRoot(AText))->ExecSync();
}
