/*
 * Registers a gtest global environment that creates the application object before any test, unless
 * one exists, and deletes it after all tests. ProcessEventsUntil checks a predicate and serves
 * queued events between checks until it holds or time runs out.
 */
#include "server_client/tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#ifdef OST_TEST_WIDGETS
#include <QApplication>
#endif
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Tests with real windows build this file with OST_TEST_WIDGETS.
#ifdef OST_TEST_WIDGETS
using TTestApplication = QApplication;
#else
using TTestApplication = QCoreApplication;
#endif

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Static, because Qt requires argc and argv to stay valid for the application object's
        // whole lifetime.
        static int argc = 1;
        static char name[] = "server_client_test";
        static char* argv[] = {name, nullptr};
        // A process may hold only one application object.
        if (!QCoreApplication::instance())
            FApp = new TTestApplication(argc, argv);
    }
    void TearDown() override
    {
        delete FApp;
        FApp = nullptr;
    }

private:
    QCoreApplication* FApp = nullptr;
};

// Registered during static initialisation, so before any test runs.
const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace

bool ProcessEventsUntil(const std::function<bool()>& APred, int ATimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // A predicate already true returns at once, whatever the timeout.
    while (!APred()) {
        if (timer.elapsed() > ATimeoutMs)
            return false;
        // Up to 10 ms of events per pass, then a 1 ms pause.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
