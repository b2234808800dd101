// A session built from a configuration object: connection kind and options.

#include "platform/Exceptions.h"
#include "common/IniFile.h"
#include "server_client/CorbaIntf.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServer.h"
#include "server_client/tests/support/QtTestApp.h"

#include <gtest/gtest.h>

namespace {

TMemIniFile Ini(const QString& AText)
{
    // Builds an in-memory ini file from text, so each case needs no file on disk.
    return TMemIniFile::FromText(AText);
}

} // namespace

TEST(SessionConfig, ServerModeSelectsTheConnection)
{
    TNServer server;
    const TMemIniFile http = Ini(QStringLiteral("[SERVER]\nServerMode=http\n[HTTP]\nURL=http://127.0.0.1:9/\n"));
    // The mode value is upper-cased, so "http" reads as "HTTP". The HTTP connection takes its URL
    // from the [HTTP] section.
    EXPECT_EQ(TNServer::GetServerMode(&http), "HTTP");
    server.Init(&http);
    EXPECT_EQ(server.ConnectionMode(), "HTTP");
    EXPECT_EQ(std::dynamic_pointer_cast<TfxHTTPConnection>(server.Connection())->URL(), "http://127.0.0.1:9/");

    // Every other mode is CORBA: without locations its creation names the file.
    for (const QString& text : {QStringLiteral("[SERVER]\n"), QStringLiteral("[SERVER]\nServerMode=CORBA\n"),
                                QStringLiteral("[SERVER]\nServerMode=https\n")}) {
        const TMemIniFile ini = Ini(text);
        try {
            // One server is initialized again in each loop pass, and after these failures it still
            // accepts the CORBA configuration below.
            server.Init(&ini);
            ADD_FAILURE() << "no error for " << text.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("не найдены параметры соединения к серверу")))
                << e.Message().toStdString();
        }
    }
    const TMemIniFile corba = Ini(QStringLiteral("[SERVER]\nServerMode=corba\n[CORBA]\nServer=127.0.0.1:9\n"));
    server.Init(&corba);
    EXPECT_EQ(server.ConnectionMode(), "CORBA");
    EXPECT_TRUE(std::dynamic_pointer_cast<TCorbaIntf>(server.Connection()));
}

TEST(SessionConfig, OptionsTable)
{
    struct Case {
        QString Value;
        bool Expected;
    };
    // Only an empty value or "true" in any letter case counts as true. "1" and "yes" are false.
    // The same rule applies to all three options.
    const Case cases[] = {{"", true}, {"TRUE", true}, {"true", true}, {"1", false}, {"yes", false}, {"FALSE", false}};
    for (const Case& c : cases) {
        const TMemIniFile ini = Ini(QStringLiteral("[SERVER]\nServerMode=HTTP\nClientCompression=%1\n"
                                                   "ServerCompression=%1\nInteractive=%1\n")
                                        .arg(c.Value));
        TNServer server;
        server.Init(&ini);
        EXPECT_EQ(server.ClientCompression(), c.Expected) << c.Value.toStdString();
        EXPECT_EQ(server.ServerCompression(), c.Expected) << c.Value.toStdString();
        EXPECT_EQ(server.Interactive(), c.Expected) << c.Value.toStdString();
    }
    // Missing keys count as true.
    const TMemIniFile bare = Ini(QStringLiteral("[SERVER]\nServerMode=HTTP\n"));
    TNServer server;
    server.Init(&bare);
    EXPECT_TRUE(server.ClientCompression());
    EXPECT_TRUE(server.Interactive());
}

TEST(SessionConfig, InteractiveGuard)
{
    TNServer server;
    // A second acquire fails until EnableInteractive releases the guard. DisableInteractive holds
    // it the same way, so the acquire after it fails until the next enable. The last enable leaves
    // the guard free.
    EXPECT_TRUE(server.AcquireInteractive());
    EXPECT_FALSE(server.AcquireInteractive());
    server.EnableInteractive();
    server.DisableInteractive();
    EXPECT_FALSE(server.AcquireInteractive());
    server.EnableInteractive();
    EXPECT_TRUE(server.AcquireInteractive());
    server.EnableInteractive();
}
