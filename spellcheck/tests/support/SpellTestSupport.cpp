/*
 * Helpers shared by the tests: paths under the build's binary folder, a polling wait that keeps
 * the Qt event loop running, and a reset of the dictionary settings to the package's defaults.
 */
#include "spellcheck/tests/support/SpellTestSupport.h"

#include "spellcheck/core/SpellDictionary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace orthova::test {

QString BinDir()
{
    return qEnvironmentVariable("OST_BIN_DIR");
}

QString DictPath(const char* file)
{
    return BinDir() + "/dict/" + file;
}

// Checks `done` before the clock, so a condition that already holds returns true even with a zero
// timeout; false comes only once more than timeoutMs has passed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Each round serves queued events for at most 5 ms and then sleeps 2 ms, so cross-thread
        // signals and posted events get delivered while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void ResetDictionaryConfig()
{
    // Both dictionary paths are relative, so they resolve against the process's working directory
    // rather than BinDir.
    TSpellDictionaryConfig::SetEngineLibrary("hunspelldll.so");
    TSpellDictionaryConfig::Init("dict/ru-en.aff", "dict/ru-en.dic");
}

} // namespace orthova::test
