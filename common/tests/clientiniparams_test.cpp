/*
 * Tests how client parameters are read from an ini file, together with the ini-file and
 * line-splitting helpers they rest on. The fixture writes raw bytes to a file in a temporary
 * folder, points SetIniFileName at it and resets the parameter list. Because the list is built
 * once and kept, every new file needs that reset before GetClientParam sees it. Tests that build a
 * TMemIniFile or split lines directly do not use the fixture.
 */
#include "common/ClientIniParams.h"
#include "platform/Exceptions.h"
#include "common/IniFile.h"
#include "common/TextFile.h"
#include "platform/CodePage.h"
#include "platform/KnownFolders.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class ClientIni : public ::testing::Test {
protected:
    // Clears any list left built by an earlier test.
    void SetUp() override { ResetClientParams(); }
    void TearDown() override
    {
        ResetClientParams();
        // Restores the default name so later tests do not read a file from this test's removed
        // folder.
        SetIniFileName(ClientIniName);
    }
    void Use(const QByteArray& bytes)
    {
        const QString path = FDir.filePath(ClientIniName);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        SetIniFileName(path);
        // The reset comes after the new name, so the next read builds the list from this file.
        ResetClientParams();
    }
    QTemporaryDir FDir;
};
} // namespace

TEST_F(ClientIni, FileWithoutSectionsIsReadLineByLine)
{
    Use("ServerMode=HTTP\r\nURL=x\r\n");
    EXPECT_EQ(GetClientParam(QStringLiteral("servermode")), QStringLiteral("HTTP"));
    EXPECT_EQ(GetClientParam(QStringLiteral("URL")), QStringLiteral("x"));
    // An absent key gives an empty string, not an error.
    EXPECT_EQ(GetClientParam(QStringLiteral("Missing")), QString());
}

TEST_F(ClientIni, CorbaSectionWithoutServerModeSelectsCorba)
{
    // With no ServerMode given, the presence of [CORBA] yields "CORBA". Only [COMMON] and [CORBA]
    // are merged, so the URL from [HTTP] is not found.
    Use("[COMMON]\nLibPath=*.ocx\n[CORBA]\nServer=host:2001\nUseSSL=TRUE\n[HTTP]\nURL=http://h/\n");
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QStringLiteral("CORBA"));
    EXPECT_EQ(GetClientParam(QStringLiteral("Server")), QStringLiteral("host:2001"));
    EXPECT_EQ(GetClientParam(QStringLiteral("LibPath")), QStringLiteral("*.ocx"));
    EXPECT_EQ(GetClientParam(QStringLiteral("URL")), QString());

    // An empty ServerMode line is replaced, not kept beside the new value.
    Use("[SERVER]\nServerMode=\n[CORBA]\nServer=h\n");
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QStringLiteral("CORBA"));
    // The stored lines come back sorted, with the filled-in ServerMode line replacing the empty
    // one.
    EXPECT_EQ(ClientParamLines(), (QStringList{QStringLiteral("Server=h"), QStringLiteral("ServerMode=CORBA")}));
}

TEST_F(ClientIni, ModeInLowerCaseMergesItsSectionOnlyThatOne)
{
    // The lower-case mode is kept as written and selects only [HTTP]. Blanks around '=' and after
    // the value are trimmed, while [CORBA] and [OTHER] are left out.
    Use("[SERVER]\nServerMode = http\nInteractive=false\n[HTTP]\nURL = http://srv/app \nHttpLib=WINHTTP\n"
        "[CORBA]\nServer=corba-host\n[OTHER]\nSecret=1\n");
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QStringLiteral("http"));
    EXPECT_EQ(GetClientParam(QStringLiteral("URL")), QStringLiteral("http://srv/app"));
    EXPECT_EQ(GetClientParam(QStringLiteral("httplib")), QStringLiteral("WINHTTP"));
    EXPECT_EQ(GetClientParam(QStringLiteral("Server")), QString());
    EXPECT_EQ(GetClientParam(QStringLiteral("Secret")), QString());
}

TEST_F(ClientIni, ValueThatSortsFirstWinsAndDuplicatesAreHeldOnce)
{
    // Lines sort without regard to case, so "key=A" comes before "Key=b" and is the one found for
    // KEY. The two "Same=1" lines become one.
    Use("[COMMON]\nKey=b\nSame=1\n[SERVER]\nkey=A\nSame=1\n");
    EXPECT_EQ(GetClientParam(QStringLiteral("KEY")), QStringLiteral("A"));
    EXPECT_EQ(ClientParamLines(),
              (QStringList{QStringLiteral("key=A"), QStringLiteral("Key=b"), QStringLiteral("Same=1")}));
}

TEST_F(ClientIni, ListIsBuiltOnceAndMissingFileFailsOnce)
{
    Use("[SERVER]\nServerMode=HTTP\n");
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QStringLiteral("HTTP"));
    Use("[SERVER]\nServerMode=CORBA\n");
    ResetClientParams();
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QStringLiteral("CORBA"));
    // Once the list is built, a new file name is ignored until the next reset.
    SetIniFileName(FDir.filePath(QStringLiteral("other.ini"))); // later changes are not seen
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QStringLiteral("CORBA"));

    ResetClientParams();
    const QString missing = FDir.filePath(QStringLiteral("missing.ini"));
    SetIniFileName(missing);
    // The first read of a missing file raises EFOpenError with the file's path. The read after it
    // returns empty without raising.
    try {
        GetClientParam(QStringLiteral("ServerMode"));
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    }
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QString());

    ResetClientParams();
    // An empty file name gives empty values and no error.
    SetIniFileName(QString());
    EXPECT_EQ(GetClientParam(QStringLiteral("ServerMode")), QString());
}

TEST_F(ClientIni, EncodingByBomElseUtf8ElseWindows1251)
{
    const QString text = QStringLiteral("[COMMON]\nИмя=Значение\n");
    // Builds the BOM, then each character's two bytes in the chosen byte order.
    const auto utf16 = [&](bool le) {
        QByteArray out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(le ? lo : hi).append(le ? hi : lo);
        }
        return out;
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"utf-8 bom", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-8", text.toUtf8()},
        {"utf-16le", utf16(true)},
        {"utf-16be", utf16(false)},
        {"windows-1251", ToWindows1251(text)},
    };
    for (const auto& [what, bytes] : cases) {
        Use(bytes);
        EXPECT_EQ(GetClientParam(QStringLiteral("имя")), QStringLiteral("Значение")) << what;
    }
    // Invalid UTF-8 with stray bytes still reads, as Windows-1251.
    Use(QByteArray("[COMMON]\nURL=http://h/\xFF\x98\xC0\n"));
    EXPECT_EQ(GetClientParam(QStringLiteral("URL")), QStringLiteral("http://h/я") + QChar(0x98) + QStringLiteral("А"));
}

TEST_F(ClientIni, InitIniFileNameFromSwitchOrProgramFolder)
{
    // No switch means the program folder plus "Tav2Clnt.ini". A given name is taken as is, even an
    // empty one.
    InitIniFileName(std::nullopt);
    EXPECT_EQ(IniFileName(), ProgramFolder() + QStringLiteral("/Tav2Clnt.ini"));
    InitIniFileName(QStringLiteral("/etc/x.ini"));
    EXPECT_EQ(IniFileName(), QStringLiteral("/etc/x.ini"));
    InitIniFileName(QString());
    EXPECT_EQ(IniFileName(), QString());
}

TEST(IniFile, SectionsNamesAndValues)
{
    // "orphan=1" comes before any section, so it belongs to none. Blanks inside "[ Http ]" and
    // around key and value are trimmed, and "; comment" lines are skipped.
    const TMemIniFile ini =
        TMemIniFile::FromText(QStringLiteral("orphan=1\r\n[ Http ]\r\n; comment\r\n  URL =  http://x/  \r\nbare "
                                             "line\r\nPort=$1F\r\nOn=1\r\n\r\n[Empty]\r\n"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Http"), QStringLiteral("Empty")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("HTTP")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("orphan")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("http"), QStringLiteral("url")), QStringLiteral("http://x/"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("http"), QStringLiteral("bare line"), QStringLiteral("d")),
              QStringLiteral("d"));
    // "bare line" has no '=', so it is not a key. ReadSectionValues still counts four entries
    // where ReadSection names three.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("HTTP")),
              (QStringList{QStringLiteral("URL"), QStringLiteral("Port"), QStringLiteral("On")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Http")).size(), 4);
    // "$1F" reads as hex 31. A value that is not a number gives the default.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Http"), QStringLiteral("Port")), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Http"), QStringLiteral("URL"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Http"), QStringLiteral("On")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Http"), QStringLiteral("ON")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Empty"), QStringLiteral("On")));

    // The copy is edited on its own. Writing to a section that does not exist creates it.
    TMemIniFile edited = ini;
    edited.WriteString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QStringLiteral("CORBA"));
    edited.WriteString(QStringLiteral("http"), QStringLiteral("url"), QStringLiteral("y"));
    EXPECT_EQ(edited.ReadString(QStringLiteral("Server"), QStringLiteral("servermode")), QStringLiteral("CORBA"));
    EXPECT_EQ(edited.ReadString(QStringLiteral("Http"), QStringLiteral("URL")), QStringLiteral("y"));
    // A file that does not exist gives an empty ini instead of an error.
    EXPECT_TRUE(TMemIniFile(QStringLiteral("/nonexistent/Tav2Clnt.ini")).ReadSections().isEmpty());
}

TEST(TextFile, LineSplitting)
{
    // CR LF, a lone CR and a lone LF each end a line.
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\nb\rc\nd")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // A final line break adds no empty line after it, but the empty line between the two breaks is
    // kept.
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\n\n")), (QStringList{QStringLiteral("a"), QString()}));
    EXPECT_TRUE(SplitTextLines(QString()).isEmpty());
}
