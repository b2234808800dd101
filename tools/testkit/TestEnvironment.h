#pragma once
// What every test program and benchmark gets before main (linked in by
// ost_tests and the benchmark folders), so that it runs the same inside and
// outside CTest:
// - OST_BIN_DIR, when unset: the build's bin folder, found from the program's
//   own path (<build>/tests/<program> -> <build>/bin; a program in bin: bin);
// - OST_SOURCE_DIR, when unset: the source folder the program was built from;
// - QT_QPA_PLATFORM, when unset: offscreen;
// - LSAN_OPTIONS, when unset, and this program's own leak suppressions: those
//   of cmake/lsan.supp, as CTest gives them;
// - always its own XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and
//   OST_HKLM_FILE below a temporary folder, so that no log, setting or lock
//   of the user (or of another test program) is touched. The folder is
//   removed at the end unless a test failed or OST_KEEP_TEST_DIRS=1; then its
//   path is printed.

#include <QString>

namespace testkit {

QString BinDir();    // $OST_BIN_DIR
QString SourceDir(); // $OST_SOURCE_DIR
bool KeepTestDirs(); // OST_KEEP_TEST_DIRS=1
// The temporary folder holding this program's XDG folders.
QString PrivateFolder();

} // namespace testkit
