// Small helpers shared by the spell-checking tests.
#pragma once

#include <QString>
#include <functional>

namespace orthova::test {

// build/bin, where the library, the bridge and dict/ live.
QString BinDir();
QString DictPath(const char* file);
// Serves the event loop until `done` holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);
// Restores the package's default dictionary and engine library.
void ResetDictionaryConfig();

} // namespace orthova::test
