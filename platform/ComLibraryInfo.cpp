/*
 * Loads a component library and copies its name and coclass list out of the descriptor it exports,
 * building each ProgID from the library name, a dot and the class name. A failure to load, a
 * missing entry point, or a malformed descriptor throws EOleSysError with TYPE_E_CANTLOADLIBRARY.
 */
#include "platform/ComLibraryInfo.h"

#include "platform/ComLibrary.h"
#include "platform/DynamicLibrary.h"
#include "platform/Exceptions.h"

#include <QFileInfo>

ComLibraryInfo ReadComLibraryInfo(const QString& APath)
{
    ComLibraryInfo info;
    info.Path = QFileInfo(APath).absoluteFilePath();
    QString error;
    void* module = LoadModule(info.Path, &error);
    if (!module)
        throw EOleSysError(QStringLiteral("Cannot load the component library \"%1\": %2").arg(APath, error),
                           TYPE_E_CANTLOADLIBRARY);
    auto describe = reinterpret_cast<OstGetComLibraryDescriptorProc>(ModuleSymbol(module, kComDescriptorEntry, &error));
    const OstComLibraryDescriptor* descriptor = describe ? describe() : nullptr;
    // A Size smaller than this struct means the fields after it may not exist, and a nonzero
    // ClassCount needs a non-null class array.
    if (!descriptor || descriptor->Size < sizeof(OstComLibraryDescriptor) || !descriptor->LibraryName ||
        (descriptor->ClassCount && !descriptor->Classes))
        throw EOleSysError(
            QStringLiteral("The file \"%1\" is not a component library: it exports no class descriptor").arg(APath),
            TYPE_E_CANTLOADLIBRARY);
    info.LibraryName = QString::fromUtf8(descriptor->LibraryName);
    for (uint32_t i = 0; i < descriptor->ClassCount; ++i) {
        const OstCoclassEntry& coclass = descriptor->Classes[i];
        // A null class name gives a ProgID that ends in the dot, for example "ServerLib.".
        info.Classes.append({info.LibraryName + QLatin1Char('.') + QString::fromUtf8(coclass.Name ? coclass.Name : ""),
                             coclass.ClassID});
    }
    return info;
}
