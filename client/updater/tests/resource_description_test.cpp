/*
 * Checks how a resource description is read: the built-in text, the entry names GetResNames
 * returns, the file masks GetResourceMasks collects for the entries asked for, and the errors
 * raised for malformed descriptions. Each test parses XML with ParseXMLRoot and passes the root
 * node to these functions.
 */
#include "client/updater/engine/ResourceDescription.h"
#include "client/updater/engine/UpdateFromShare.h"
#include "platform/Exceptions.h"
#include "common/XmlNodes.h"

#include <gtest/gtest.h>

TEST(ResourceDescription, BuiltInTextIsOneLineWithTheThreeResources)
{
    const QString text = BuiltInResData();
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<RESOURCELIST CAPTION=\"Список ресурсов\">")));
    const TXmlNode root = ParseXMLRoot(text);
    // The true call leaves out INI, which the false call lists first; names keep the description's
    // order.
    EXPECT_EQ(GetResNames(root, true), (QStringList{"UPDATER", "CLIENT"}));
    EXPECT_EQ(GetResNames(root, false), (QStringList{"INI", "UPDATER", "CLIENT"}));
    // Names match regardless of case, and masks follow the description's order of entries, not the
    // request's: client is asked for first, yet the INI mask leads.
    EXPECT_EQ(GetResourceMasks(root, {QStringLiteral("client"), QStringLiteral("INI")}),
              (QStringList{"*.INI", "CORVANE", "*.OCX", "VESTRIL.BAT", "*.BPL"}));
    EXPECT_EQ(GetResourceMasks(root, {QStringLiteral("UPDATER")}), QStringList{"UPDATER"});
    EXPECT_TRUE(text.contains(QStringLiteral("CAPTION=\"Конфигурация подключения\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("CAPTION=\"Обновление клиентской части\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("CAPTION=\"Клиентское приложение\"")));
}

TEST(ResourceDescription, MasksAreListedOnceInOrderOfFirstAppearance)
{
    const TXmlNode root = ParseXMLRoot(QStringLiteral(
        "<R><resource>"
        "<RESOURCE NAME=\"A\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"x\\*.dll\"/><ITEM PATH=\"\"/><ITEM/></ITEM></RESOURCE>"
        "<RESOURCE NAME=\"B\" REQUIRED=\"yes\"><ITEM><ITEM PATH=\"X\\*.DLL\"/><ITEM PATH=\"b.txt\"/></ITEM></RESOURCE>"
        "<resource NAME=\"C\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"c.txt\"/></ITEM></resource>"
        "</resource></R>"));
    // x\*.dll and X\*.DLL count as one mask, the first spelling kept; empty or absent PATH
    // attributes add nothing, and the request a finds A.
    EXPECT_EQ(GetResourceMasks(root, {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("C")}),
              (QStringList{"x\\*.dll", "b.txt"})); // "resource" in lower case is not an entry
    // B is left out because its REQUIRED is "yes", not "1"; C is listed although its mask was not
    // collected above.
    EXPECT_EQ(GetResNames(root, true), (QStringList{"A", "C"}));
}

TEST(ResourceDescription, BrokenDescriptionsRaise)
{
    struct {
        const char* xml;
        const char* error;
    } cases[] = {
        {"<R><ITEM/></R>", "XML format error: child node with name \"RESOURCE\" not found"},
        {"<R><RESOURCE><RESOURCE NAME=\"A\"><X/></RESOURCE></RESOURCE></R>",
         "XML format error: child node with name \"ITEM\" not found"},
    };
    for (const auto& c : cases) {
        const TXmlNode root = ParseXMLRoot(QString::fromUtf8(c.xml));
        try {
            GetResourceMasks(root, {QStringLiteral("A")});
            // Reached only when nothing was thrown; ADD_FAILURE records the case and the loop goes
            // on.
            ADD_FAILURE() << c.xml;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
    }
    // A required entry without NAME.
    EXPECT_THROW(
        GetResNames(ParseXMLRoot(QStringLiteral("<R><RESOURCE><RESOURCE REQUIRED=\"1\"/></RESOURCE></R>")), true),
        Exception);
    // No RESOURCE at all: no names.
    EXPECT_TRUE(GetResNames(ParseXMLRoot(QStringLiteral("<R/>")), true).isEmpty());
    // Not XML: the engine cannot be created.
    EXPECT_THROW(TUpdateFromShare(QStringLiteral("/tmp"), false, QStringLiteral("/tmp"), QStringLiteral("not xml <")),
                 Exception);
}
