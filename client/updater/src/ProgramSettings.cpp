/*
 * Defines two program-wide values: GuiReady, which starts false, and RegRoot.
 */
#include "client/updater/src/ProgramSettings.h"

bool GuiReady = false;
QString RegRoot = QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\");
