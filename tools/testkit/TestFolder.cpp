/*
 * A QTemporaryDir below the system temp folder. Its destructor checks the keep flag, gtest's
 * failure state and pending exceptions to decide whether to keep the folder and print its path.
 */
#include "tools/testkit/TestFolder.h"

#include "tools/testkit/TestEnvironment.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <gtest/gtest.h>

TestFolder::TestFolder() : QTemporaryDir(QDir::tempPath() + QStringLiteral("/ost-case-XXXXXX")) {}

TestFolder::~TestFolder()
{
    if (!isValid())
        return;
    if (testkit::KeepTestDirs() || ::testing::Test::HasFailure() || std::uncaught_exceptions() > 0) {
        setAutoRemove(false);
        // Outside a running test this is null, and both names print as "?".
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "Test folder of %s.%s kept: %s\n", test ? test->test_suite_name() : "?",
                     test ? test->name() : "?", qPrintable(path()));
    }
}
