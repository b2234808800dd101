// Start-up pieces in-process: suffix joining and the instance name.
#include "client/updater/shell/ClientStart.h"
#include "common/ParamStr.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientStart, JoinSuffix)
{
    // Empty parts are dropped, and the underscore goes only between two non-empty ones.
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    for (const Case& c : {Case{"", "", ""}, Case{"a", "", "a"}, Case{"", "b", "b"}, Case{"a", "b", "a_b"}})
        EXPECT_EQ(JoinSuffix(c.a, c.b), QString(c.joined)) << c.a << "|" << c.b;
}

TEST(ClientStart, InstanceNameFollowsThePrefix)
{
    ParamPrefix.clear();
    EXPECT_EQ(GetInstanceName(), "Ostrel Soft Mutex: ClientUpdater_");
    // The backslash in the prefix comes out as an underscore in the name.
    ParamPrefix = "a\\b";
    EXPECT_EQ(GetInstanceName(), "Ostrel Soft Mutex: ClientUpdater_a_b");
    // Cleared again so later tests see no prefix.
    ParamPrefix.clear();
}

TEST(ClientStart, InstanceSwitchSkipsTheCheck)
{
    InstanceName = "Ostrel Soft Mutex: ClientUpdater_client_start_test";
    // With the "/instance" switch no check is made and the answer is false; the empty list
    // afterwards restores the parameters.
    SetParamList({"/instance"});
    EXPECT_FALSE(IsOtherInstanceRunning());
    SetParamList({});
}

} // namespace
