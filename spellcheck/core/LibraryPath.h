#pragma once

#include <QString>

namespace orthova {

// Folder of the loaded Orthova library, ending in '/'.
QString GetLibraryPath();

} // namespace orthova
