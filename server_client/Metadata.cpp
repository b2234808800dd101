/*
 * Reads a provider's field descriptions into the three lists of TNServerMetadata from either reply
 * shape that the server's GetMetadata gives: an XML text or a nested variant list.
 * TNServer::GetMetadata picks the reader by the reply's type. Each reader fills Fields, Header and
 * Params from its own section, and a list that lacks an expected element raises a bounds error.
 */
#include "server_client/Metadata.h"

#include "common/XmlNodes.h"
#include "common/SystemUtils.h"
#include "server_client/NServer.h"
#include "server_client/TextConvert.h"

namespace {

// Each child element of ASection becomes one definition, in document order, so an element with no
// children gives an empty list.
QVector<TNServerFieldDef> FieldsFromXML(const TXmlNode& ASection)
{
    QVector<TNServerFieldDef> defs;
    for (const TXmlNode& item : ChildElements(ASection)) {
        TNServerFieldDef def;
        def.DataType = TNDataType(VariantToInt(item.Attribute(QStringLiteral("type"))));
        def.Name = item.Attribute(QStringLiteral("name")).toString();
        def.Length = VariantToInt(item.Attribute(QStringLiteral("len")));
        def.Scale = VariantToInt(item.Attribute(QStringLiteral("scale")));
        defs.append(def);
    }
    return defs;
}

// Raises instead of giving an empty list, so a reply with too few sections or columns fails at
// once rather than reading as no fields.
QVariantList Element(const QVariantList& AList, int AIndex)
{
    if (AIndex < 0 || AIndex >= AList.size())
        RaiseBoundsError();
    return AList[AIndex].toList();
}

QVector<TNServerFieldDef> FieldsFromVariant(const QVariantList& ASection)
{
    const QVariantList types = Element(ASection, 0);
    const QVariantList names = Element(ASection, 1);
    const QVariantList lengths = Element(ASection, 2);
    const QVariantList scales = Element(ASection, 3);
    QVector<TNServerFieldDef> defs;
    // The names list sets the field count. For example, three names with only two types raise at i
    // = 2, while extra entries in the other lists are ignored.
    for (int i = 0; i < names.size(); ++i) {
        if (i >= types.size() || i >= lengths.size() || i >= scales.size())
            RaiseBoundsError();
        TNServerFieldDef def;
        def.DataType = TNDataType(VariantToInt(types[i]));
        def.Name = names[i].toString();
        def.Length = VariantToInt(lengths[i]);
        def.Scale = VariantToInt(scales[i]);
        defs.append(def);
    }
    return defs;
}

} // namespace

void TNServerMetadata::LoadFromXML(const QString& AXML)
{
    // All three lists are replaced together, each from its own required child of the root.
    const TXmlNode root = ParseXMLRoot(AXML);
    Fields = FieldsFromXML(GetChildNode(root, QStringLiteral("fields")));
    Header = FieldsFromXML(GetChildNode(root, QStringLiteral("header")));
    Params = FieldsFromXML(GetChildNode(root, QStringLiteral("params")));
}

void TNServerMetadata::LoadFromVariant(const QVariant& AData)
{
    const QVariantList sections = AData.toList();
    Fields = FieldsFromVariant(Element(sections, 0));
    Header = FieldsFromVariant(Element(sections, 1));
    Params = FieldsFromVariant(Element(sections, 2));
}

void TNServer::GetMetadata(const QString& AProviderName, TNServerMetadata& Data)
{
    // At design time the call gets its own design login, and the session is closed and the
    // connection dropped once the reply has been read.
    const bool design = IsDesignTime();
    if (design)
        OpenForDesign();
    CheckInit();
    const QVariant reply = FIntf->GetMetadata(AProviderName);
    // A text reply is the XML form; a reply of any other type is read as the list form.
    if (reply.typeId() == QMetaType::QString)
        Data.LoadFromXML(reply.toString());
    else
        Data.LoadFromVariant(reply);
    if (design)
        Done();
}
