#pragma once
// A temporary folder for one test case. It is removed at the end of the case
// unless the case failed (or is being left by an exception) or
// OST_KEEP_TEST_DIRS=1: then it stays and its path is printed, so that its
// files and logs can be looked at.

#include <QTemporaryDir>

class TestFolder : public QTemporaryDir {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
};
