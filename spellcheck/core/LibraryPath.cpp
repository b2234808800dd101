/*
 * Asks dladdr which loaded file holds this very function and returns that file's folder ending in
 * '/', or empty on failure.
 */
#include "spellcheck/core/LibraryPath.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace orthova {

QString GetLibraryPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetLibraryPath), &info) || !info.dli_fname)
        return QString();
    QString folder = QFileInfo(QString::fromUtf8(info.dli_fname)).absolutePath();
    return folder.endsWith('/') ? folder : folder + '/';
}

} // namespace orthova
