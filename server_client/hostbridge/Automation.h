#pragma once
// The automation types that cross the server-interface library's boundary:
// wide strings, automation Booleans, variants and one-dimensional arrays of
// variants, all allocated with the task allocator. The least layer the
// library's interfaces need; the C++ library only, so a component library can
// include it.
//
// Ownership is the classic one: [out] strings, variants and buffers belong to
// the caller, who frees them (SysFreeString, VariantClear, CoTaskMemFree).

#include <cstdint>
#include <cstdlib>
#include <cstring>

// One allocator for the whole process: memory allocated in a library is
// freed by its caller.
inline void* CoTaskMemAlloc(size_t size)
{
    return std::malloc(size ? size : 1);
}
inline void CoTaskMemFree(void* p)
{
    std::free(p);
}

using OLECHAR = char16_t;
using BSTR = char16_t*; // NUL-terminated UTF-16, task allocator

inline BSTR SysAllocStringLen(const char16_t* text, size_t length)
{
    auto* s = static_cast<BSTR>(CoTaskMemAlloc((length + 1) * sizeof(char16_t)));
    if (!s)
        return nullptr;
    if (text && length)
        std::memcpy(s, text, length * sizeof(char16_t));
    s[length] = 0;
    return s;
}
inline void SysFreeString(BSTR s)
{
    CoTaskMemFree(s);
}

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_ARRAY = 0x2000,
};

struct VARIANT;
// A one-dimensional array of variants (VT_ARRAY | VT_VARIANT), lower bound 0.
struct SAFEARRAY {
    uint32_t cElements;
    VARIANT* pvData;
};

struct VARIANT {
    uint16_t vt;
    uint16_t wReserved1, wReserved2, wReserved3;
    union {
        int32_t lVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        SAFEARRAY* parray;
        int64_t llVal;
    };
};

inline void VariantInit(VARIANT* v)
{
    std::memset(v, 0, sizeof(VARIANT));
}

inline void VariantClear(VARIANT* v)
{
    if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (v->vt == (VT_ARRAY | VT_VARIANT) && v->parray) {
        for (uint32_t i = 0; i < v->parray->cElements; ++i)
            VariantClear(&v->parray->pvData[i]);
        CoTaskMemFree(v->parray->pvData);
        CoTaskMemFree(v->parray);
    }
    VariantInit(v);
}

// An array of count empty variants; null when memory runs out.
inline SAFEARRAY* SafeArrayCreateVariants(uint32_t count)
{
    auto* a = static_cast<SAFEARRAY*>(CoTaskMemAlloc(sizeof(SAFEARRAY)));
    if (!a)
        return nullptr;
    a->cElements = count;
    a->pvData = static_cast<VARIANT*>(CoTaskMemAlloc(sizeof(VARIANT) * count));
    if (!a->pvData) {
        CoTaskMemFree(a);
        return nullptr;
    }
    std::memset(a->pvData, 0, sizeof(VARIANT) * count);
    return a;
}
