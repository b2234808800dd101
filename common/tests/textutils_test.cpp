/*
 * Checks small text and system helpers against worked examples. These cover path normalization,
 * splitting and joining text, CRLF line breaks, conversion of variants to int, the password
 * digest, the developer switch in the environment, and message boxes answered by a scripted user
 * interface. The SystemUtils test changes the process environment and the global user interface,
 * and sets the interface back to null at its end.
 */
#include "platform/Exceptions.h"
#include "common/Password.h"
#include "common/Paths.h"
#include "common/ScriptedUserInterface.h"
#include "common/SystemUtils.h"
#include "common/TextUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Paths, NormalizeAndTrailingBackslash)
{
    // Slashes become backslashes and a trailing separator is dropped. The leading pair of
    // "\\server" stays, a run of three backslashes becomes two, and "//" alone becomes a single
    // backslash.
    const std::pair<const char*, const char*> cases[] = {
        {"//server/share/dir/", "\\\\server\\share\\dir"},
        {"C:\\a\\\\b\\\\\\c", "C:\\a\\b\\\\c"},
        {"a/b//", "a\\b"},
        {"\\", "\\"},
        {"//", "\\"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizePath(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("C:\\x")), QStringLiteral("C:\\x\\"));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("C:\\x\\")), QStringLiteral("C:\\x\\"));
    // An empty path gets no backslash.
    EXPECT_EQ(AddTrailingBackslash(QString()), QString());
}

TEST(TextUtils, SplitPairTrimsBothHalves)
{
    QString left, right;
    // The split is at the first separator only, and both halves lose spaces and tabs.
    SplitPair(QStringLiteral("  proxy.example.org : 3128 \t"), QLatin1Char(':'), left, right);
    EXPECT_EQ(left, QStringLiteral("proxy.example.org"));
    EXPECT_EQ(right, QStringLiteral("3128"));
    SplitPair(QStringLiteral(" a:b:c"), QLatin1Char(':'), left, right);
    EXPECT_EQ(right, QStringLiteral("b:c"));
    // With no separator, everything goes to the left half and the right half is emptied.
    SplitPair(QStringLiteral(" host "), QLatin1Char(':'), left, right);
    EXPECT_EQ(left, QStringLiteral("host"));
    EXPECT_TRUE(right.isEmpty());
}

TEST(TextUtils, AppendingAndLineBreaks)
{
    QString text = QStringLiteral("ab");
    AppendText(text, QStringLiteral("вг"));
    EXPECT_EQ(text, QStringLiteral("abвг"));
    QString list;
    // Empty items are skipped, so a separator appears only between two non-empty items.
    AppendWithSeparator(list, QString(), QStringLiteral(", "));
    EXPECT_EQ(list, QString());
    AppendWithSeparator(list, QStringLiteral("x"), QStringLiteral(", "));
    AppendWithSeparator(list, QString(), QStringLiteral(", "));
    AppendWithSeparator(list, QStringLiteral("y"), QStringLiteral(", "));
    EXPECT_EQ(list, QStringLiteral("x, y"));
    // A bare LF becomes CRLF, an existing CRLF is left alone, and a lone CR is not touched.
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("a\nb\r\nc\n")), QStringLiteral("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("\n")), QStringLiteral("\r\n"));
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("a\rb")), QStringLiteral("a\rb"));
}

TEST(TextUtils, VariantToIntDef)
{
    // A variant holding nullptr gives the default, but an invalid QVariant gives 0.
    EXPECT_EQ(VariantToIntDef(QVariant::fromValue(nullptr), 7), 7);
    EXPECT_EQ(VariantToIntDef(QVariant::fromValue(nullptr)), 0);
    EXPECT_EQ(VariantToIntDef(QVariant(), 7), 0);
    EXPECT_EQ(VariantToIntDef(QVariant(42), 7), 42);
    // Halves round to even: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(VariantToIntDef(QVariant(2.5), 7), 2);
    EXPECT_EQ(VariantToIntDef(QVariant(3.5), 7), 4);
    EXPECT_EQ(VariantToIntDef(QVariant(true)), -1);
    EXPECT_EQ(VariantToIntDef(QVariant(QStringLiteral(" 12 "))), 12);
    EXPECT_EQ(VariantToIntDef(QVariant(qlonglong(-5))), -5);
    // Non-numeric text, a double outside int range and a list all raise EConvertError.
    for (const QVariant& bad : {QVariant(QStringLiteral("abc")), QVariant(1e12), QVariant(QStringList{})})
        EXPECT_THROW(VariantToIntDef(bad, 1), EConvertError) << bad.typeName();
}

TEST(Password, DigestOfWindows1251Bytes)
{
    // The result is "ver3:" followed by an upper-case hex MD5 of the password's bytes.
    EXPECT_EQ(EncodePassword(QString()), QStringLiteral("ver3:D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(EncodePassword(QStringLiteral("abc")), QStringLiteral("ver3:900150983CD24FB0D6963F7D28E17F72"));
    // "пароль" in Windows-1251 is EF E0 F0 EE EB FC, one byte per letter.
    EXPECT_EQ(EncodePassword(QStringLiteral("пароль")),
              QStringLiteral("ver3:") + Md5Hex(QByteArray::fromHex("efe0f0eeebfc")));
    EXPECT_NE(EncodePassword(QStringLiteral("пароль")),
              QStringLiteral("ver3:") + Md5Hex(QStringLiteral("пароль").toUtf8()));
}

TEST(SystemUtils, DeveloperSwitchDesignTimeAndMessageBox)
{
    const auto with = [](const char* value) {
        if (value)
            setenv("developer", value, 1);
        else
            unsetenv("developer");
        return IsDeveloperMode();
    };
    // Only the exact value "1" switches developer mode on.
    EXPECT_TRUE(with("1"));
    EXPECT_FALSE(with("1 "));
    EXPECT_FALSE(with("true"));
    EXPECT_FALSE(with(nullptr));
    EXPECT_FALSE(IsDesignTime());

    auto ui = std::make_shared<ScriptedUserInterface>();
    SetUserInterface(ui);
    // The scripted answer is queued before the call; ShowMessageBox returns it and the interface
    // records the text it was shown.
    ui->Answer(IDCANCEL);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Готово"), MB_ICONINFORMATION | MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ui->Texts(), QStringList{QStringLiteral("Готово")});
    SetUserInterface(nullptr);
}
