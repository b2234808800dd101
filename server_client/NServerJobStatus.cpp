/*
 * Reads a job's progress from the status request's reply, which comes either as XML text or as a
 * list of six values. FromReply picks the parser by the variant's type, and both parsers fill the
 * same six fields in the same order. Every integer goes through VariantToInt, so a missing
 * attribute or text that is no integer raises EVariantTypeCastError instead of reading as zero.
 */
#include "server_client/NServerJobStatus.h"

#include "platform/Exceptions.h"
#include "common/XmlNodes.h"
#include "server_client/TextConvert.h"

TNServerJobStatus TNServerJobStatus::FromXML(const QString& AXml)
{
    // Only the "status" child of the root is read; its six attributes map one-to-one onto the
    // fields.
    const TXmlNode status = GetChildNode(ParseXMLRoot(AXml), QStringLiteral("status"));
    auto number = [&](const char* name) { return VariantToInt(status.Attribute(QString::fromLatin1(name))); };
    auto text = [&](const char* name) { return status.Attribute(QString::fromLatin1(name)).toString(); };
    TNServerJobStatus s;
    s.globalWorkAmount = number("global_work_amount");
    s.globalCompletionStatus = number("global_completion_status");
    s.globalTaskName = text("global_task_name");
    s.localWorkAmount = number("local_work_amount");
    s.localCompletionStatus = number("local_completion_status");
    s.localTaskName = text("local_task_name");
    return s;
}

TNServerJobStatus TNServerJobStatus::FromArray(const QVariantList& AData)
{
    // Fewer than six values raise EVariantBoundsError before any index is read; values past the
    // sixth are ignored.
    if (AData.size() < 6)
        RaiseBoundsError();
    TNServerJobStatus s;
    s.globalWorkAmount = VariantToInt(AData[0]);
    s.globalCompletionStatus = VariantToInt(AData[1]);
    s.globalTaskName = AData[2].toString();
    s.localWorkAmount = VariantToInt(AData[3]);
    s.localCompletionStatus = VariantToInt(AData[4]);
    s.localTaskName = AData[5].toString();
    return s;
}

TNServerJobStatus TNServerJobStatus::FromReply(const QVariant& AData)
{
    // Any variant that is not a string is treated as the array form, whatever its type.
    if (AData.typeId() == QMetaType::QString)
        return FromXML(AData.toString());
    return FromArray(AData.toList());
}
