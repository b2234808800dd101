// A session built from a configuration object: connection kind and options.

#include "platform/Exceptions.h"
#include "common/IniFile.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServer.h"
#include "server_client/tests/support/QtTestApp.h"

#include <gtest/gtest.h>

namespace {

// A stand-in transport that the CORBA factory hands out; it only names itself.
class TNamedConnection : public INServerConnection {
public:
    QString GetConnectionMode() override { return QStringLiteral("CORBA"); }
    void Connect(const QString&, bool) override {}
    void Disconnect() override {}
    void SetSessionID(int64_t) override {}
    void PrepareLogout() override {}
    QString ProcessJob(const QString&, bool) override { return QString(); }
    int32_t StartJob(const QString&) override { return 0; }
    bool CancelJob(int32_t) override { return false; }
    QVariant GetJobStatus(int32_t) override { return QVariant(); }
    QString FetchJob(int32_t) override { return QString(); }
    QVariant GetMetadata(const QString&) override { return QVariant(); }
};

TMemIniFile Ini(const QString& AText)
{
    return TMemIniFile::FromText(AText);
}

} // namespace

TEST(SessionConfig, ServerModeSelectsTheConnection)
{
    SetCorbaConnectionFactory(nullptr);
    TNServer server;
    const TMemIniFile http = Ini(QStringLiteral("[SERVER]\nServerMode=http\n[HTTP]\nURL=http://127.0.0.1:9/\n"));
    EXPECT_EQ(TNServer::GetServerMode(&http), "HTTP");
    server.Init(&http);
    EXPECT_EQ(server.ConnectionMode(), "HTTP");
    EXPECT_EQ(std::dynamic_pointer_cast<TfxHTTPConnection>(server.Connection())->URL(), "http://127.0.0.1:9/");

    for (const QString& text : {QStringLiteral("[SERVER]\n"), QStringLiteral("[SERVER]\nServerMode=CORBA\n"),
                                QStringLiteral("[SERVER]\nServerMode=https\n")}) {
        const TMemIniFile ini = Ini(text);
        EXPECT_THROW(server.Init(&ini), Exception) << text.toStdString();
    }
    SetCorbaConnectionFactory([](const TMemIniFile*) { return std::make_shared<TNamedConnection>(); });
    const TMemIniFile none = Ini(QStringLiteral("[SERVER]\n"));
    server.Init(&none);
    EXPECT_EQ(server.ConnectionMode(), "CORBA");
    SetCorbaConnectionFactory(nullptr);
}

TEST(SessionConfig, OptionsTable)
{
    struct Case {
        QString Value;
        bool Expected;
    };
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
    EXPECT_TRUE(server.AcquireInteractive());
    EXPECT_FALSE(server.AcquireInteractive());
    server.EnableInteractive();
    server.DisableInteractive();
    EXPECT_FALSE(server.AcquireInteractive());
    server.EnableInteractive();
    EXPECT_TRUE(server.AcquireInteractive());
    server.EnableInteractive();
}
