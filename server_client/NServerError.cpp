/*
 * Turns result texts and client-side exceptions into error objects, and those objects back into
 * ENError exceptions. A text starting with "error:" or "exception:" is split at its first colon,
 * and MESSAGE, ALTERMSG, PARAMS, a code attribute and IGNORE_PARAMS entries are read from the XML
 * after it; a "TAV-" text gets a fixed message and a code taken from its four characters after the
 * dash. ParseJobResult checks a finished job in order: a client-side failure, then an error
 * prefix, then the completed flags of a TASK batch. Handle passes the object to the registered
 * handlers, after which RaiseOrAbort either raises ENError, nesting any original exception, or
 * aborts silently once a handler marked it handled.
 */
#include "server_client/NServerError.h"

#include "platform/Exceptions.h"
#include "server_client/NServerErrorHandlers.h"
#include "common/XmlNodes.h"
#include "server_client/TextConvert.h"

namespace {

const QString kError = QStringLiteral("error:");
const QString kException = QStringLiteral("exception:");
const QString kTav = QStringLiteral("TAV-");

// Whether a text begins as an error report.
bool StartsAsError(const QString& AText)
{
    return AText.startsWith(kError) || AText.startsWith(kException) || AText.startsWith(kTav);
}

// The same for a result; its first ten bytes tell.
bool ReportsError(const QByteArray& AResult)
{
    // Ten bytes cover the longest prefix, "exception:", so a large reply is never decoded whole
    // just to be classified.
    return StartsAsError(QString::fromUtf8(AResult.left(10)));
}

// Code of a "TAV-" text: the four characters after the first "-", or -1.
int TavCode(const QString& AText)
{
    // Example: "TAV-0815 text" has its first dash at 3, so digits is "0815" and the code is 815; a
    // four-character group that holds a space gives -1 even where toInt would accept it.
    const QString digits = AText.mid(AText.indexOf(QLatin1Char('-')) + 1, 4);
    bool ok = false;
    const int code = digits.toInt(&ok);
    return ok && !digits.contains(QLatin1Char(' ')) ? code : -1;
}

std::shared_ptr<TNServerErrorIntf> NewTavError(const QString& AText)
{
    // The source type is "TAV-" itself, so GetErrorXML returns empty for these errors; the message
    // is the fixed text, a CR and the whole report.
    return std::make_shared<TNServerErrorIntf>(kTav, AText, QStringLiteral("Произошла серверная ошибка\r") + AText,
                                               TavCode(AText));
}

// The CDATA text of a child element (name ignoring case); empty when missing.
QString ChildCDataText(const TXmlNode& ANode, const QString& AName)
{
    QVariant value;
    GetChildCData(ANode, AName, value);
    return value.toString();
}

} // namespace

TNServerErrorIntf::TNServerErrorIntf(const QString& ASourceType, const QString& ASourceData, const QString& AMessage,
                                     int ACode)
    : FSourceType(ASourceType), FSourceData(ASourceData), FMessage(AMessage), FCode(ACode)
{
}

std::shared_ptr<TNServerErrorIntf> TNServerErrorIntf::CreateFromXML(const QString& ASource)
{
    // Starts with empty fields and code -1, which a document without those children or without a
    // code attribute leaves in place.
    auto error = std::make_shared<TNServerErrorIntf>(QString(), QString(), QString(), -1);
    // Example: "error: <ERROR code=\"5\">…" gives type "error:" and the trimmed document as data;
    // a text without a colon becomes the type with a colon appended and empty data.
    const int colon = ASource.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        error->FSourceType = ASource.trimmed() + QLatin1Char(':');
    } else {
        error->FSourceType = ASource.left(colon).trimmed() + QLatin1Char(':');
        error->FSourceData = ASource.mid(colon + 1).trimmed();
    }
    const TXmlNode root = ParseXMLRoot(error->FSourceData);
    error->FMessage = ChildCDataText(root, QStringLiteral("MESSAGE"));
    error->FExInfo = ChildCDataText(root, QStringLiteral("ALTERMSG"));
    error->FParams = ChildCDataText(root, QStringLiteral("PARAMS"));
    const QVariant code = root.Attribute(QStringLiteral("code"));
    error->FCode = code.isNull() ? -1 : StrToInt(code.toString());
    TXmlNode ignore;
    // Ignorable means only that an IGNORE_PARAMS child exists, even an empty one; only nested
    // elements with the same name (any case) become entries.
    error->FIgnorable = FindChildNode(root, QStringLiteral("IGNORE_PARAMS"), ignore);
    if (error->FIgnorable) {
        for (const TXmlNode& item : ChildElements(ignore)) {
            if (item.NodeName().compare(QLatin1String("IGNORE_PARAMS"), Qt::CaseInsensitive) != 0)
                continue;
            error->FIgnoreParams.push_back(TIgnoreParam(item.Attribute(QStringLiteral("CODE")).toString(),
                                                        item.Attribute(QStringLiteral("PARAM")).toString()));
        }
    }
    return error;
}

std::shared_ptr<TNServerErrorIntf> TNServerErrorIntf::CreateFromException(const std::exception_ptr& AError)
{
    const QString text = ExceptionToResult(AError);
    // Read back from the error document, the fields are what the user and
    // the handlers got before the exception kept its class (line breaks as
    // the XML parser leaves them).
    std::shared_ptr<TNServerErrorIntf> error = text.startsWith(kTav) ? NewTavError(text) : CreateFromXML(text);
    // Kept so that RaiseException can nest the original exception and GetCause can return it.
    error->FCause = AError;
    return error;
}

QString TNServerErrorIntf::GetErrorXML()
{
    // Only a server "error:" report yields its document; "exception:" and TAV errors give an empty
    // string.
    return FSourceType == kError ? FSourceData : QString();
}

void TNServerErrorIntf::AssignIgnoreParams(const INServerJobPtr& ATarget, bool ACodeOnly)
{
    const TXmlNode root = ATarget->GetTaskDoc();
    bool written = false;
    for (const TIgnoreParam& p : FIgnoreParams) {
        // Entries without a code are skipped; ACodeOnly writes the codes without their params.
        if (p.Code.isEmpty())
            continue;
        if (ACodeOnly)
            TIgnoreParams::AssignParam(root, p.Code);
        else
            TIgnoreParams::AssignParam(root, p.Code, p.Param);
        written = true;
    }
    // With nothing written, the error's own code is written instead: code 5 writes "5", and an
    // error without a code writes "-1".
    if (!written)
        TIgnoreParams::AssignParam(root, QString::number(FCode));
}

ENError TNServerErrorIntf::CreateException()
{
    ENError error(FSourceData, FMessage, FExInfo, FCode);
    error.SetParams(FParams);
    for (const TIgnoreParam& p : FIgnoreParams)
        error.AddIgnoreParam(p.Code, p.Param);
    return error;
}

void TNServerErrorIntf::RaiseException()
{
    // throw_with_nested inside the catch attaches the cause, so rethrow_if_nested on the ENError
    // reaches the original exception.
    if (FCause) {
        try {
            std::rethrow_exception(FCause);
        } catch (...) {
            std::throw_with_nested(CreateException());
        }
    }
    throw CreateException();
}

void TNServerErrorIntf::RaiseOrAbort()
{
    // SetHandled can only turn FHandled on, so once any handler has dealt with the error it ends
    // in Abort and never in ENError.
    if (FHandled)
        Abort();
    // Named, so that the compiler sees the call never returns.
    TNServerErrorIntf::RaiseException();
}

void TNServerErrorIntf::ReraiseOrAbort(std::exception_ptr& E)
{
    if (!E)
        return;
    if (!FHandled)
        std::rethrow_exception(E);
    // Cleared before Abort, so the caller's pointer no longer holds the handled exception.
    E = nullptr;
    Abort();
}

void TNServerErrorIntf::Handle(const INServerJobPtr& AJob, bool& Redo, bool ARaise)
{
    TNServerErrorHandlers::Handle(AJob, shared_from_this(), Redo);
    // A redo means the caller sends the job again, so nothing is raised then.
    if (ARaise && !Redo)
        RaiseOrAbort();
}

bool ParseServerError(const QString& AText, INServerErrorPtr& AError)
{
    // Reset first, so AError is null whenever false is returned.
    AError.reset();
    if (!StartsAsError(AText))
        return false;
    AError = AText.startsWith(kTav) ? NewTavError(AText) : TNServerErrorIntf::CreateFromXML(AText);
    return true;
}

namespace {

bool SkippedInBatch(const TXmlNode& ANode)
{
    // Non-element nodes and ignore_exception entries have no partner in the result, so both lists
    // skip them to keep subtasks paired by position.
    return ANode.NodeType() != ntElement || ANode.NodeName() == QLatin1String("ignore_exception");
}

// Walks task and result subtasks in step; removes completed subtasks from
// the task and returns the error of the first failed one.
bool CheckBatch(TXmlNode ATask, const TXmlNode& AResult, INServerErrorPtr& AError)
{
    // Example: task subtasks A, B, C with results completed="true", completed="false": A is
    // removed, B's errStr becomes the error, and B and C stay in the task.
    TXmlNode t = ATask.FirstChild();
    TXmlNode q = AResult.FirstChild();
    for (;;) {
        while (t && SkippedInBatch(t))
            t = t.NextSibling();
        while (q && SkippedInBatch(q))
            q = q.NextSibling();
        // Running out of either list means no subtask failed; AError stays as the caller left it.
        if (!t || !q)
            return false;
        const QString completed = q.Attribute(QStringLiteral("completed")).toString();
        if (completed == QLatin1String("false"))
            return ParseServerError(kError + ChildCDataText(q, QStringLiteral("errStr")), AError);
        if (completed == QLatin1String("true")) {
            const TXmlNode next = t.NextSibling();
            // The next sibling is taken before the removal, which would otherwise lose the walk's
            // position.
            ATask.RemoveChild(t);
            t = next;
        } else {
            t = t.NextSibling();
        }
        q = q.NextSibling();
    }
}

} // namespace

bool ParseJobResult(const INServerJobPtr& AJob, INServerErrorPtr& AError)
{
    AError.reset();
    // A failure on this side is classified here, once, keeping its exception.
    if (const std::exception_ptr failure = AJob->GetResultError()) {
        // SetResultData also clears the stored failure, so the exception now lives only in the
        // error object.
        AError = TNServerErrorIntf::CreateFromException(failure);
        AJob->SetResultData(QString());
        return true;
    }
    // Only a result that starts like an error report, or one of a batch, is
    // read as text here: a large reply stays in its bytes.
    const QByteArray result = AJob->GetResultUtf8();
    if (ReportsError(result) && ParseServerError(QString::fromUtf8(result), AError)) {
        AJob->SetResultData(QString());
        return true;
    }
    const TXmlNode task = AJob->GetTaskDoc();
    // Only a TASK root is a batch; any other job whose result doesn't start as an error report
    // counts as successful.
    if (task.NodeName() != QLatin1String("TASK"))
        return false;
    const TXmlNode root = ParseXMLRoot(QString::fromUtf8(result));
    if (!CheckBatch(task, root, AError))
        return false;
    // Reached only when a subtask failed; the job's result becomes the result document as the
    // parser serializes it again.
    AJob->SetResultData(root.Xml());
    return true;
}

QString ExceptionToResult(const std::exception& E)
{
    const QString message = ExceptionMessage(E);
    // TAV messages pass through unwrapped so that CreateFromException sends them back through
    // NewTavError.
    if (message.startsWith(kTav))
        return message;
    TXmlNode root = TXmlNode::NewDocument().AppendElement(QStringLiteral("ERROR"));
    // Only ENError and EOleSysError carry a code; other exceptions get no attribute and read back
    // as code -1.
    if (auto* n = dynamic_cast<const ENError*>(&E))
        root.SetAttribute(QStringLiteral("code"), qint64(n->Code()));
    else if (auto* o = dynamic_cast<const EOleSysError*>(&E))
        root.SetAttribute(QStringLiteral("code"), qint64(o->ErrorCode()));
    root.AppendElement(QStringLiteral("MESSAGE")).AppendCData(message);
    // CreateFromXML later splits this at the colon of the prefix, so the document after it stays
    // whole.
    return kException + root.Xml();
}

QString ExceptionToResult(const std::exception_ptr& AError)
{
    try {
        // An exception that is not a std::exception is not caught here and leaves through the
        // rethrow.
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        return ExceptionToResult(e);
    }
}
