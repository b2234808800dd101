/*
 * Gives every widget test one QApplication through a gtest global environment, which creates it
 * before the first test and deletes it after the last. WhenModal and Settle both rely on the event
 * loop. WhenModal posts zero-millisecond timers, which a modal loop or processEvents then runs.
 * Settle turns the loop a few times itself.
 */
#include "ui/tests/support/QtApp.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // argc and argv are static because QApplication keeps references to them for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "ui_test";
        static char* argv[] = {name, nullptr};
        FApp = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete FApp;
        FApp = nullptr;
    }

private:
    QApplication* FApp = nullptr;
};

// Registering during static initialization lets gtest take ownership of the environment and call
// its SetUp before any test runs.
[[maybe_unused]] const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
} // namespace

void WhenModal(std::function<void(QWidget*)> action)
{
    QTimer::singleShot(0, [action] {
        // If no modal window is active yet, the call posts itself again and retries on each later
        // turn of the loop.
        if (!QApplication::activeModalWidget()) {
            WhenModal(action);
            return;
        }
        // One more turn, so what the window posted to itself when shown has run.
        QTimer::singleShot(0, [action] {
            // If the modal window closed between the two turns, the action does not run.
            if (QWidget* modal = QApplication::activeModalWidget())
                action(modal);
        });
    });
}

void Settle()
{
    // Five passes also run events that the earlier passes posted.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}
