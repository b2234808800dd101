#include "server_client/ResultXml.h"

#include "common/Notifier.h"
#include "common/XmlElement.h"

#include <QStringList>

namespace {

void Collect(const TXmlNode& AList, QStringList& ATexts)
{
    for (TXmlNode child = AList.FirstChild(); child; child = child.NextSibling()) {
        const QString text = child.Text();
        if (!ATexts.contains(text))
            ATexts << text;
    }
}

// Takes the warnings and hints out of one result element.
void Scan(TXmlNode AElement, QStringList& AWarnings, QStringList& AHints)
{
    TXmlNode warnings, hints;
    for (TXmlNode child = AElement.FirstChild(); child; child = child.NextSibling()) {
        if (child.NodeType() != ntElement)
            continue;
        if (child.NodeName().compare(QLatin1String("WARNINGS"), Qt::CaseInsensitive) == 0) {
            Collect(child, AWarnings);
            warnings = child;
        } else if (child.NodeName().compare(QLatin1String("HINTS"), Qt::CaseInsensitive) == 0) {
            Collect(child, AHints);
            hints = child;
        }
    }
    if (warnings)
        AElement.RemoveChild(warnings);
    if (hints)
        AElement.RemoveChild(hints);
}

TXmlNode NextElement(TXmlNode ANode)
{
    for (ANode = ANode.NextSibling(); ANode; ANode = ANode.NextSibling())
        if (ANode.NodeType() == ntElement)
            return ANode;
    return TXmlNode();
}

} // namespace

TXmlNode LoadResultXML(const QString& AText)
{
    if (AText.isEmpty())
        return TXmlNode::NewDocument();
    const TXmlNode root = LoadXMLElement(AText, true);
    QStringList warnings, hints;
    if (root.NodeName().compare(QLatin1String("TASK"), Qt::CaseInsensitive) == 0) {
        for (TXmlNode sub = FirstChildElement(root); sub; sub = NextElement(sub))
            Scan(sub, warnings, hints);
    } else {
        Scan(root, warnings, hints);
    }
    // Handed over as data: the user interface shows them.
    if (!warnings.isEmpty() || !hints.isEmpty())
        Notifier().ServerMessages(warnings, hints);
    return root.OwnerDocument();
}

QString PrepareResultXML(const QString& AText)
{
    return LoadResultXML(AText).Xml();
}
