/*
 * Tests the Windows-1251 conversions: all 256 bytes decode to one character each and encode back
 * unchanged, fixed letters map to known bytes, and characters without a byte become question
 * marks.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = FromWindows1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToWindows1251(text), all);
    EXPECT_TRUE(CanEncodeWindows1251(text));
}

TEST(CodePage, KnownLettersAndSigns)
{
    EXPECT_EQ(ToWindows1251(QStringLiteral("АЯаяЁё№€ѓ")), QByteArray::fromHex("c0dfe0ffa8b8b988"
                                                                              "83"));
    EXPECT_EQ(FromWindows1251(QByteArray::fromHex("cff0e8e2e5f2")), QStringLiteral("Привет"));
    EXPECT_EQ(FromWindows1251(QByteArray::fromHex("98")), QString(QChar(0x98)));
}

TEST(CodePage, UnmappableCharactersBecomeOneQuestionMarkEach)
{
    const QString text = QStringLiteral("a") + QChar(0x4E2D) + QStringLiteral("b") + QString::fromUcs4(U"\U0001F600") +
                         QStringLiteral("ü");
    EXPECT_EQ(ToWindows1251(text), QByteArray("a?b??"));
    EXPECT_FALSE(CanEncodeWindows1251(text));
}
