/*
 * Parses server replies and takes out their WARNINGS and HINTS elements, keeping each distinct
 * text once. A TASK root is treated as a batch, so each of its element children is scanned; any
 * other root is scanned itself. ReadResultXML returns the messages as data, while LoadResultXML
 * also hands them to the notifier.
 */
#include "server_client/ResultXml.h"

#include "common/Notifier.h"
#include "common/XmlElement.h"

namespace {

void Collect(const TXmlNode& AList, QStringList& ATexts)
{
    // Every child node's text is collected, text nodes included; a repeated text is kept once, in
    // first-seen order.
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
        // Element names are matched in any case, so "Warnings" counts the same as "WARNINGS".
        if (child.NodeName().compare(QLatin1String("WARNINGS"), Qt::CaseInsensitive) == 0) {
            Collect(child, AWarnings);
            warnings = child;
        } else if (child.NodeName().compare(QLatin1String("HINTS"), Qt::CaseInsensitive) == 0) {
            Collect(child, AHints);
            hints = child;
        }
    }
    // Removal waits until the loop ends, so NextSibling is never read from a node already taken
    // out.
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

// Takes the warnings and hints out of a parsed reply.
TServerReply TakeMessages(const TXmlNode& ARoot)
{
    TServerReply reply;
    reply.Root = ARoot;
    if (ARoot.NodeName().compare(QLatin1String("TASK"), Qt::CaseInsensitive) == 0) {
        for (TXmlNode sub = FirstChildElement(ARoot); sub; sub = NextElement(sub))
            Scan(sub, reply.Warnings, reply.Hints);
    } else {
        Scan(ARoot, reply.Warnings, reply.Hints);
    }
    return reply;
}

} // namespace

TServerReply ReadResultXML(QByteArray AUtf8)
{
    // Empty bytes give a reply with a null root rather than a parse error.
    if (AUtf8.isEmpty())
        return TServerReply();
    return TakeMessages(LoadXMLElementUtf8(std::move(AUtf8), true));
}

void ShowServerMessages(const TServerReply& AReply)
{
    if (!AReply.Warnings.isEmpty() || !AReply.Hints.isEmpty())
        Notifier().ServerMessages(AReply.Warnings, AReply.Hints);
}

TXmlNode LoadResultXML(const QString& AText)
{
    if (AText.isEmpty())
        return TXmlNode::NewDocument();
    const TServerReply reply = TakeMessages(LoadXMLElement(AText, true));
    // Handed over as data: the user interface shows them.
    ShowServerMessages(reply);
    // The owner document is returned, so the caller gets the whole tree and not only the root
    // element.
    return reply.Root.OwnerDocument();
}

QString PrepareResultXML(const QString& AText)
{
    return LoadResultXML(AText).Xml();
}
