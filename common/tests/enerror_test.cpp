/*
 * Checks how ENError builds its parts from three sources: marker text split at the ALTERMSG and
 * EXINFO markers, plain server answers whose code comes from a "TAV-" prefix, and XML server
 * answers read node by node. It also covers how the ignore parameters collected from an error are
 * written back as ignore_exception children of a task node. Finally it checks which text
 * GetErrorMessage takes from an error.
 */
#include "common/ENError.h"
#include "common/XmlNodes.h"

#include "common/tests/QtPrinters.h"

#include <gtest/gtest.h>

TEST(ENError, MarkerFormSplitsMainAlternativeAndExtra)
{
    // One marker text and the Msg, Info/AlterMsg and Params parts it should split into.
    struct Case {
        QString text;
        QString msg, info, params;
    };
    const Case cases[] = {
        {"A<ALTERMSG>B<EXINFO>C", "A", "B", "C"}, {"A<EXINFO>C", "A", "", "C"},
        {"A<ALTERMSG>B", "A", "B", ""},           {"plain", "plain", "", ""},
        {"<ALTERMSG>B", "<ALTERMSG>B", "B", ""}, // empty main text: Msg falls back to Message
    };
    // Info and AlterMsg must give the same text for every case, and Message always keeps the whole
    // unsplit text.
    for (const auto& c : cases) {
        // The code passed to the constructor is kept as is, with no parsing of the text.
        ENError e(c.text, 5);
        EXPECT_EQ(e.Msg(), c.msg) << c.text.toStdString();
        EXPECT_EQ(e.Info(), c.info);
        EXPECT_EQ(e.AlterMsg(), c.info);
        EXPECT_EQ(e.Params(), c.params);
        EXPECT_EQ(e.Message(), c.text);
        EXPECT_EQ(e.Code(), 5);
        EXPECT_EQ(e.ClassName(), "ENError");
    }
}

TEST(ENError, PlainServerResults)
{
    // The number after the "TAV-" prefix becomes the code. The full answer is kept as
    // ResponseData.
    ENError tav = ENError::CreateFromServerResult("TAV-1234 Нет прав");
    EXPECT_EQ(tav.Code(), 1234);
    EXPECT_FALSE(tav.Ignorable());
    // Even with no XML and no ignore entries, IgnoreParams is a non-null empty list, so callers
    // can call Count without a null check.
    ASSERT_NE(tav.IgnoreParams(), nullptr);
    EXPECT_EQ(tav.IgnoreParams()->Count(), 0);
    EXPECT_EQ(tav.ResponseData(), "TAV-1234 Нет прав");

    // Without the prefix the code falls back to -1, and Msg puts a fixed server-error prefix and a
    // carriage return in front of the raw text.
    ENError abc = ENError::CreateFromServerResult("abc");
    EXPECT_EQ(abc.Code(), -1);
    EXPECT_EQ(abc.Msg(), QString("Произошла серверная ошибка \rabc"));

    // A plain text with markup in it is not an XML result.
    const QString marked = "TAV-1234 Документ <b>15</b> не проведён";
    // The code still comes from the prefix, and Msg still gets the fixed prefix, because the tags
    // do not turn the answer into an XML result.
    ENError m = ENError::CreateFromServerResult(marked);
    EXPECT_EQ(m.Code(), 1234);
    EXPECT_EQ(m.Msg(), "Произошла серверная ошибка \r" + marked);
    EXPECT_EQ(m.ResponseData(), marked);
    EXPECT_FALSE(m.Ignorable());
}

TEST(ENError, XmlServerResult)
{
    // MESSAGE is found even when nested inside another element. Its CDATA sections are joined
    // ("main" + " text") and the bare "ignored" text is dropped. Only IGNORE_PARAMS children named
    // IGNORE_PARAMS count, so OTHER is skipped, and a missing PARAM attribute reads as "".
    const QString xml = "<error code=\"77\"><X><MESSAGE><![CDATA[main]]>ignored<![CDATA[ text]]></MESSAGE></X>"
                        "<ALTERMSG><![CDATA[alt]]></ALTERMSG><PARAMS><![CDATA[p1]]></PARAMS>"
                        "<IGNORE_PARAMS><IGNORE_PARAMS CODE=\"10\" PARAM=\"a\"/><OTHER/>"
                        "<IGNORE_PARAMS CODE=\"11\"/></IGNORE_PARAMS></error>";
    ENError e = ENError::CreateFromServerResult(xml);
    EXPECT_EQ(e.Code(), 77);
    EXPECT_EQ(e.Msg(), "main text");
    EXPECT_EQ(e.Info(), "alt");
    EXPECT_EQ(e.Params(), "p1");
    EXPECT_EQ(e.Message(), xml);
    EXPECT_TRUE(e.Ignorable());
    ASSERT_EQ(e.IgnoreParams()->Count(), 2);
    EXPECT_EQ(e.IgnoreParams()->at(0), TIgnoreParam("10", "a"));
    EXPECT_EQ(e.IgnoreParams()->at(1), TIgnoreParam("11", ""));

    // A missing, zero or non-numeric code attribute all give -1, and with no IGNORE_PARAMS the
    // error is not ignorable.
    for (const char* attr : {"", " code=\"0\"", " code=\"x1\""}) {
        ENError n =
            ENError::CreateFromServerResult(QString("<error%1><MESSAGE><![CDATA[m]]></MESSAGE></error>").arg(attr));
        EXPECT_EQ(n.Code(), -1) << attr;
        EXPECT_FALSE(n.Ignorable());
    }
    EXPECT_FALSE(ENError::CreateFromServerResult("<e/>").IsServerConnectionInvalid());
    // Only the E_ABORT_CODE code marks the server connection as invalid. A parsed XML answer does
    // not.
    EXPECT_TRUE(ENError("lost", E_ABORT_CODE).IsServerConnectionInvalid());
    EXPECT_EQ(E_ABORT_CODE, -2147467260);
}

TEST(ENError, AssignIgnoreParams)
{
    TXmlNode task = NewXMLRoot("task");

    // An error with no AddIgnoreParam call writes no children at all.
    ENError none("x", 3);
    none.AssignIgnoreParams(task, false);
    EXPECT_EQ(task.ChildCount(), 0); // no list: nothing written

    ENError empties("x", 42);
    // An entry with an empty id is written with the error's own code as id and without its param
    // attribute.
    empties.AddIgnoreParam("", "p");
    empties.AssignIgnoreParams(task, false);
    EXPECT_EQ(task.Xml(), "<task><ignore_exception id=\"42\"/></task>");

    TXmlNode task2 = NewXMLRoot("task");
    ENError two("x", 1);
    two.AddIgnoreParam("A", "pa");
    two.AddIgnoreParam("B", "pb");
    // Entries are appended as children in the order they were added.
    two.AssignIgnoreParams(task2, false);
    EXPECT_EQ(task2.Xml(),
              "<task><ignore_exception id=\"A\" param=\"pa\"/><ignore_exception id=\"B\" param=\"pb\"/></task>");
    TXmlNode task3 = NewXMLRoot("task");
    // With the second argument true, only the ids are written and the param attributes are
    // dropped.
    two.AssignIgnoreParams(task3, true);
    EXPECT_EQ(task3.Xml(), "<task><ignore_exception id=\"A\"/><ignore_exception id=\"B\"/></task>");
    EXPECT_FALSE(two.Ignorable()); // AddIgnoreParam does not make it ignorable

    ENError copy = two; // errors are copied when handed between threads
    EXPECT_EQ(copy.IgnoreParams()->Count(), 2);
    // The copy has its own list rather than sharing the original's pointer.
    EXPECT_NE(copy.IgnoreParams(), two.IgnoreParams());
}

TEST(GetErrorMessage, PrefersOwnText)
{
    // The main text (second constructor argument) wins when it is non-empty. Otherwise the source
    // text (first argument) is used. A plain Exception gives its message.
    EXPECT_EQ(GetErrorMessage(ENError(QStringLiteral("src"), QStringLiteral("main"), QString(), 1)), "main");
    EXPECT_EQ(GetErrorMessage(ENError(QStringLiteral("src"), QString(), QString(), 1)), "src");
    EXPECT_EQ(GetErrorMessage(Exception(QStringLiteral("plain"))), "plain");
}
