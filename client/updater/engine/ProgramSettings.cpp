/*
 * Defines the two settings declared extern in the header, at their initial values.
 */
#include "client/updater/engine/ProgramSettings.h"

bool GuiReady = false;
QString RegRoot = QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\");
