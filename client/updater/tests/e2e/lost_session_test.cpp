// The server drops the updater's session (error 8) while it connects or
// while files arrive in update mode: no re-login is offered, so the updater
// ends before its event loop runs, with no message, no settings window, no
// client started and the installation as it was.
#include "client/updater/shell/ExitStatus.h"
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct TLostAt {
    const char* name;
    const char* action;
    int skip; // requests of that action answered first
};

class LostSessionTest : public ::testing::TestWithParam<TLostAt> {
protected:
    UpdaterRun run;
};

TEST_P(LostSessionTest, EndsTheUpdater)
{
    const TLostAt& at = GetParam();
    run.StartServer(QString(R"({"errors": [{"component": "CLIENTUPDATE", "action": "%1", "skip": %2, "code": 8,
                                            "message": "Сессия не найдена"}]})")
                        .arg(at.action)
                        .arg(at.skip));
    run.MakeInstallation();
    const QString inst = run.Inst();
    UpdaterRun::WriteFile(inst + "/Grid3.BPL", "an older version");
    UpdaterRun::WriteFile(inst + "/Data/Big/Odd250001.BIN", "an older version");
    const auto before = UpdaterRun::Snapshot(inst);

    EXPECT_EQ(run.RunUpdater({"/UPDATEMODE"}), esServerError);

    EXPECT_TRUE(run.UiRecord().isEmpty()) << run.UiRecord().join("\n").toStdString();
    EXPECT_TRUE(run.CorvaneStarts(1, 500).isEmpty());
    EXPECT_EQ(UpdaterRun::Snapshot(inst), before);
    const QStringList log = run.LogLines();
    EXPECT_TRUE(log.contains("The server has closed the session: the updater ends")) << run.Log().toStdString();
    // The program's own end follows.
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{"Updater finished", "Connection closing...", "Connection close: ok"}));
}

INSTANTIATE_TEST_SUITE_P(Actions, LostSessionTest,
                         ::testing::Values(TLostAt{"WhileConnecting", "get_resource_description", 0},
                                           // In the middle of the first file.
                                           TLostAt{"WhileFilesArrive", "get_file", 1}),
                         [](const ::testing::TestParamInfo<TLostAt>& AInfo) { return std::string(AInfo.param.name); });

} // namespace
