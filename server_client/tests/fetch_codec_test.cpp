// The list encoding of fetch requests and the row decoding of fetch replies.

#include "server_client/Fetch.h"
#include "server_client/TextConvert.h"

#include "server_client/tests/support/QtTestApp.h"

#include <gtest/gtest.h>

// No value, null and an empty list all encode as emptyArray; otherwise items are joined with ";"
// and a backslash goes before each ";", line feed and backslash inside an item, numbers go in as
// text and a null string is an empty item.
TEST(FetchListEncoding, EncodesTable)
{
    struct Case {
        QVariant Input;
        QString Expected;
    };
    const Case cases[] = {
        {QVariant(), QStringLiteral("emptyArray")},
        {QVariant::fromValue(nullptr), QStringLiteral("emptyArray")},
        {QVariantList{}, QStringLiteral("emptyArray")},
        {QVariantList{QStringLiteral("a;b"), QStringLiteral("c")}, QStringLiteral("a\\;b;c")},
        {QVariantList{QStringLiteral("x\ny"), QStringLiteral("back\\slash"), 42},
         QStringLiteral("x\\\ny;back\\\\slash;42")},
        {QStringList{QStringLiteral("one"), QString()}, QStringLiteral("one;")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeFetchList(c.Input), c.Expected) << c.Expected.toStdString();
}

// The matrix is indexed At(field, row): ";" moves to the next field and a line feed to the next
// row.
TEST(FetchRowDecoding, TwoRowsTwoFields)
{
    TNStringMatrix rows(2, 2);
    DecodeFetchRows(QStringLiteral("1;x\n2;y\n"), rows);
    EXPECT_EQ(rows.At(0, 0), "1");
    EXPECT_EQ(rows.At(1, 0), "x");
    EXPECT_EQ(rows.At(0, 1), "2");
    EXPECT_EQ(rows.At(1, 1), "y");
}

// A value is written only when ";" or a line feed ends it; the final "y" has neither, so its cell
// keeps its empty start.
TEST(FetchRowDecoding, LastValueWithoutLineFeedIsLost)
{
    TNStringMatrix rows(2, 2);
    DecodeFetchRows(QStringLiteral("1;x\n2;y"), rows);
    EXPECT_EQ(rows.At(0, 1), "2");
    EXPECT_EQ(rows.At(1, 1), "");
}

TEST(FetchRowDecoding, EscapesAndCarriageReturns)
{
    TNStringMatrix rows(2, 1);
    // An escaped line feed and ";" stay in the value; CRs vanish, also after "\".
    DecodeFetchRows(QStringLiteral("a\\\nb;c\\;d\\\\\r\n"), rows);
    EXPECT_EQ(rows.At(0, 0), "a\nb");
    EXPECT_EQ(rows.At(1, 0), "c;d\\");

    TNStringMatrix crs(1, 1);
    // The backslash's CR is dropped, so the backslash escapes the ";" and the whole line becomes
    // one value of the 1x1 matrix.
    DecodeFetchRows(QStringLiteral("x\\\r;y\r\n"), crs);
    EXPECT_EQ(crs.At(0, 0), "x;y");
}

// Writing a second field or a second row into a 1x1 matrix raises EVariantBoundsError, and reading
// outside it with At raises the same.
TEST(FetchRowDecoding, OutOfBoundsRaises)
{
    TNStringMatrix rows(1, 1);
    EXPECT_THROW(DecodeFetchRows(QStringLiteral("1;2\n"), rows), EVariantBoundsError);
    TNStringMatrix few(1, 1);
    EXPECT_THROW(DecodeFetchRows(QStringLiteral("1\n2\n"), few), EVariantBoundsError);
    EXPECT_THROW(few.At(0, 1), EVariantBoundsError);
}

// The flat list's index moves on at ";" and goes back to 0 at a line feed, so "z" overwrites "a"
// while "b" and "c" stay.
TEST(FetchValueDecoding, PositionRestartsAtLineFeed)
{
    QStringList values(3, QString());
    DecodeFetchValues(QStringLiteral("a;b;c\nz\n"), values);
    EXPECT_EQ(values, (QStringList{"z", "b", "c"}));
    QStringList tooFew(1, QString());
    EXPECT_THROW(DecodeFetchValues(QStringLiteral("a;b\n"), tooFew), EVariantBoundsError);
}
