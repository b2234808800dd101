/*
 * Builds an ENError from its parts, from text carrying <ALTERMSG>/<EXINFO> markers, or from a
 * server response. An XML response supplies code, MESSAGE, ALTERMSG, PARAMS and IGNORE_PARAMS, and
 * plain text carries its code at offset 4. The ignore parameters are held in a unique_ptr and
 * deep-copied on copy and assignment. AssignIgnoreParams later writes them as ignore_exception
 * elements into a retry's task data.
 */
#include "common/ENError.h"
#include "common/XmlElement.h"

namespace {
const QString kAlterMarker = QStringLiteral("<ALTERMSG>");
const QString kExInfoMarker = QStringLiteral("<EXINFO>");
} // namespace

bool TIgnoreParams::Load(const TXmlNode& data)
{
    TXmlNode container = FindChildElement(data, QStringLiteral("IGNORE_PARAMS"));
    if (container.IsNull())
        return false;
    // Items are nested elements with the container's own tag name; the first one is looked up,
    // then its following siblings are walked.
    for (TXmlNode item = FindChildElement(container, QStringLiteral("IGNORE_PARAMS")); !item.IsNull();
         item = NextSiblingElement(item))
        Add(TIgnoreParam(item.Attribute(QStringLiteral("CODE")).toString(),
                         item.Attribute(QStringLiteral("PARAM")).toString()));
    // True even for an empty container, which is enough to make a server error Ignorable.
    return true;
}

TXmlNode TIgnoreParams::AssignParam(const TXmlNode& taskData, const QString& code)
{
    TXmlNode item = TXmlNode(taskData).AppendElement(QStringLiteral("ignore_exception"));
    item.SetAttribute(QStringLiteral("id"), code);
    return item;
}

TXmlNode TIgnoreParams::AssignParam(const TXmlNode& taskData, const QString& code, const QString& param)
{
    TXmlNode item = AssignParam(taskData, code);
    item.SetAttribute(QStringLiteral("param"), param);
    return item;
}

ENError::ENError(const QString& source, const QString& msg, const QString& info, int code)
    : Exception(source), FCode(code), FMsg(msg), FInfo(info)
{
}

ENError::ENError(const QString& msg, const QString& info) : ENError(msg, msg, info, -1) {}

// "A<ALTERMSG>B<EXINFO>C" gives FMsg "A", FInfo "B" and FParams "C". Without the first marker,
// "A<EXINFO>C" gives FMsg "A" and an empty FInfo.
ENError::ENError(const QString& msg, int code) : Exception(msg), FCode(code)
{
    QString rest = msg;
    QString main, alter, extra;
    const qsizetype p = msg.indexOf(kAlterMarker);
    const bool hasAlter = p >= 0;
    if (hasAlter) {
        main = msg.left(p);
        rest = msg.mid(p + kAlterMarker.size());
    }
    const qsizetype q = rest.indexOf(kExInfoMarker);
    const QString beforeExInfo = q >= 0 ? rest.left(q) : rest;
    if (q >= 0)
        extra = rest.mid(q + kExInfoMarker.size());
    (hasAlter ? alter : main) = beforeExInfo;
    FMsg = main;
    FInfo = alter;
    FParams = extra;
}

ENError::ENError(const ENError& other)
    : Exception(other), FCode(other.FCode), FMsg(other.FMsg), FInfo(other.FInfo), FParams(other.FParams),
      FIgnoreParams(other.FIgnoreParams ? std::make_unique<TIgnoreParams>(*other.FIgnoreParams) : nullptr),
      FIgnorable(other.FIgnorable), FResponseData(other.FResponseData)
{
}

ENError& ENError::operator=(const ENError& other)
{
    if (this != &other) {
        Exception::operator=(other);
        FCode = other.FCode;
        FMsg = other.FMsg;
        FInfo = other.FInfo;
        FParams = other.FParams;
        FIgnoreParams = other.FIgnoreParams ? std::make_unique<TIgnoreParams>(*other.FIgnoreParams) : nullptr;
        FIgnorable = other.FIgnorable;
        FResponseData = other.FResponseData;
    }
    return *this;
}

ENError::~ENError() = default;

ENError ENError::CreateFromServerResult(const QString& msg)
{
    TXmlNode root = LoadXMLElement(msg, false);
    if (!root.IsNull()) {
        bool ok = false;
        int code = root.Attribute(QStringLiteral("code")).toString().toInt(&ok);
        // A missing, unreadable or zero code becomes -1.
        if (!ok || code == 0)
            code = -1;
        // The whole raw response becomes the exception's message, while MESSAGE and ALTERMSG
        // supply the user's text and details.
        ENError e(msg, GetTagCDataText(root, QStringLiteral("MESSAGE")),
                  GetTagCDataText(root, QStringLiteral("ALTERMSG")), code);
        e.FResponseData = msg;
        e.FIgnoreParams = std::make_unique<TIgnoreParams>();
        e.FIgnorable = e.FIgnoreParams->Load(root);
        e.FParams = GetTagCDataText(root, QStringLiteral("PARAMS"));
        return e;
    }
    // Plain texts start with "TAV-" and four digits of code.
    bool ok = false;
    // "TAV-0123 ..." gives "0123", which is 123.
    int code = msg.mid(4, 4).toInt(&ok);
    if (!ok)
        code = -1;
    // Goes through the marker-splitting constructor, so markers inside the raw text are still
    // split out; FIgnorable stays false.
    ENError e(QStringLiteral("Произошла серверная ошибка \r") + msg, code);
    e.FResponseData = msg;
    // An empty list, so IgnoreParams is never null after either path.
    e.FIgnoreParams = std::make_unique<TIgnoreParams>();
    return e;
}

void ENError::AddIgnoreParam(const QString& code, const QString& param)
{
    if (!FIgnoreParams)
        FIgnoreParams = std::make_unique<TIgnoreParams>();
    FIgnoreParams->Add(TIgnoreParam(code, param));
}

void ENError::AssignIgnoreParams(const TXmlNode& taskData, bool codeOnly) const
{
    if (!FIgnoreParams)
        return;
    bool written = false;
    for (const auto& p : *FIgnoreParams) {
        // Entries without a code are skipped and do not count as written.
        if (p.Code.isEmpty())
            continue;
        if (codeOnly)
            TIgnoreParams::AssignParam(taskData, p.Code);
        else
            TIgnoreParams::AssignParam(taskData, p.Code, p.Param);
        written = true;
    }
    // With a list but nothing written, the error's own code is sent instead. With no list at all,
    // the early return above writes nothing.
    if (!written)
        TIgnoreParams::AssignParam(taskData, QString::number(FCode));
}

QString GetErrorMessage(const std::exception& E)
{
    // Msg falls back to the message when FMsg is empty.
    if (auto* n = dynamic_cast<const ENError*>(&E))
        return n->Msg();
    return ExceptionMessage(E);
}
