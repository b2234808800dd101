#pragma once
// What a component library exports, in place of a type library.
//
// A component library is a shared object (named "*.ocx" by custom) that
// exports two C functions:
//
//   const OstComLibraryDescriptor* OstGetComLibraryDescriptor();
//       the library's name and its coclasses (name and class identifier);
//       names are UTF-8. The data live as long as the library.
//   HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object);
//       the class factory of clsid, asked for the interface iid (normally
//       IClassFactory); CLASS_E_CLASSNOTAVAILABLE for a class it lacks.
//
// A library declares both with the macros below:
//
//   OST_COM_LIBRARY("ServerLib", {"Orb", CLSID_Orb}, {"Session", CLSID_Session})
//   OST_COM_CLASS_OBJECTS(
//       if (*clsid == CLSID_Orb) return CreateClassFactory<TOrb>(*iid, object);
//   )
//
// Functions of the library must not let C++ exceptions escape.

#include "platform/ComBase.h"

#include <cstdint>

#define OST_COM_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
struct OstCoclassEntry {
    const char* Name;
    GUID ClassID;
};

struct OstComLibraryDescriptor {
    uint32_t Size; // sizeof(OstComLibraryDescriptor), for later growth
    const char* LibraryName;
    uint32_t ClassCount;
    const OstCoclassEntry* Classes;
};

using OstGetComLibraryDescriptorProc = const OstComLibraryDescriptor* (*)();
using DllGetClassObjectProc = HRESULT (*)(const CLSID* clsid, const IID* iid, void** object);
}

constexpr const char kComDescriptorEntry[] = "OstGetComLibraryDescriptor";
constexpr const char kComClassObjectEntry[] = "DllGetClassObject";

#define OST_COM_LIBRARY(libraryName, ...)                                                                              \
    OST_COM_EXPORT const OstComLibraryDescriptor* OstGetComLibraryDescriptor()                                         \
    {                                                                                                                  \
        static const OstCoclassEntry classes[] = {__VA_ARGS__};                                                        \
        static const OstComLibraryDescriptor descriptor{sizeof(OstComLibraryDescriptor), libraryName,                  \
                                                        uint32_t(sizeof(classes) / sizeof(classes[0])), classes};      \
        return &descriptor;                                                                                            \
    }

// The body sees clsid, iid and object; falls through to CLASS_E_CLASSNOTAVAILABLE.
#define OST_COM_CLASS_OBJECTS(...)                                                                                     \
    OST_COM_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)                        \
    {                                                                                                                  \
        if (!clsid || !iid || !object)                                                                                 \
            return E_POINTER;                                                                                          \
        *object = nullptr;                                                                                             \
        __VA_ARGS__                                                                                                    \
        return CLASS_E_CLASSNOTAVAILABLE;                                                                              \
    }
