// Test entry point: a QApplication on the offscreen platform for every test,
// and no checking thread left running at the end.
#include "spellcheck/widgets/SpellControllThread.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    orthova::TSpellControllThread::StopAll();
    return rc;
}
