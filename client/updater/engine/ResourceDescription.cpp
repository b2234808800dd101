/*
 * Builds the built-in resource description and reads resource names and their file masks out of a
 * parsed description. Both readers look under the first RESOURCE child of AData, the grouping
 * element, whose RESOURCE children each hold an ITEM child listing ITEM elements with PATH masks.
 */
#include "client/updater/engine/ResourceDescription.h"

#include "client/updater/engine/ProgramSettings.h"
#include "common/XmlNodes.h"

QString BuiltInResData()
{
    // %1 and %2 take the upper-cased updater and client program names as the masks of their
    // resources.
    return QStringLiteral("<RESOURCELIST CAPTION=\"Список ресурсов\"> <RESOURCE>"
                          " <RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\">"
                          " <ITEM> <ITEM PATH=\"*.INI\"/> </ITEM> </RESOURCE>"
                          " <RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской части\" REQUIRED=\"1\">"
                          " <ITEM> <ITEM PATH=\"%1\"/> </ITEM> </RESOURCE>"
                          " <RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\">"
                          " <ITEM> <ITEM PATH=\"%2\"/> <ITEM PATH=\"*.OCX\"/> <ITEM PATH=\"VESTRIL.BAT\"/>"
                          " <ITEM PATH=\"*.BPL\"/> </ITEM> </RESOURCE>"
                          " </RESOURCE> </RESOURCELIST>")
        .arg(UpdaterExeName.toUpper(), ClientExeName.toUpper());
}

QStringList GetResNames(const TXmlNode& AData, bool ARequiredOnly)
{
    QStringList names;
    TXmlNode group;
    // Without the grouping element the result is empty rather than an error.
    if (!FindChildNode(AData, QStringLiteral("RESOURCE"), group))
        return names;
    // Every child element is taken, whatever its tag; GetResourceMasks keeps RESOURCE elements
    // only.
    for (const TXmlNode& res : ChildElements(group)) {
        QString required;
        // With ARequiredOnly, a missing REQUIRED attribute or any value other than "1" drops the
        // resource.
        const bool wanted = !ARequiredOnly || (TryGetAttrStr(res, QStringLiteral("REQUIRED"), required) &&
                                               required == QLatin1String("1"));
        if (!wanted)
            continue;
        QVariant name;
        GetAttr(res, QStringLiteral("NAME"), name);
        names.append(name.toString());
    }
    return names;
}

QStringList GetResourceMasks(const TXmlNode& AData, const QStringList& ANames)
{
    QStringList masks;
    const TXmlNode group = GetChildNode(AData, QStringLiteral("RESOURCE"));
    for (const TXmlNode& res : ChildElements(group)) {
        if (res.NodeName() != QLatin1String("RESOURCE"))
            continue;
        QString name;
        // Here a resource without NAME is skipped rather than raising.
        if (!TryGetAttrStr(res, QStringLiteral("NAME"), name) || !ANames.contains(name, Qt::CaseInsensitive))
            continue;
        const TXmlNode items = GetChildNode(res, QStringLiteral("ITEM"));
        for (const TXmlNode& item : ChildElements(items)) {
            QString path;
            // Duplicates are found without regard to case and the first spelling wins: "*.INI"
            // then "*.ini" keeps only "*.INI".
            if (TryGetAttrStr(item, QStringLiteral("PATH"), path) && !path.isEmpty() &&
                !masks.contains(path, Qt::CaseInsensitive))
                masks.append(path);
        }
    }
    return masks;
}
