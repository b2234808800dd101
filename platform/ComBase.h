#pragma once
// The component-object ABI: HRESULT codes and reference-counted interfaces.
//
// An interface is a struct of pure virtual functions only (no destructor, no
// data), derived in a single line from IUnknown; its vtable layout is then
// the same for every compiler of the platform's C++ ABI, so interfaces cross
// shared-object boundaries. Functions of an interface never let a C++
// exception escape: they report failures as HRESULTs.
//
// The rules of reference counting are the classic ones: QueryInterface and
// CreateInstance return an interface that already holds one reference for
// the caller; the caller releases it. ComPtr does that bookkeeping.

#include "platform/Guid.h"

#include <cstdint>
#include <type_traits>
#include <utility>

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t value)
{
    return HRESULT(value);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHResult(0x80029C4A);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default; // objects go with their last Release
};

struct IClassFactory : IUnknown {
    // outer must be null: aggregation is not supported by this runtime.
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");

// The identifier of an interface type: each interface declares
//   static constexpr IID kIID = MakeGuid("{...}");
// A function rather than a variable, so that no component library gets a
// process-unique symbol (which would keep it from ever being unloaded).
template <class T>
constexpr IID InterfaceID()
{
    if constexpr (std::is_same_v<T, IUnknown>)
        return IID_IUnknown;
    else if constexpr (std::is_same_v<T, IClassFactory>)
        return IID_IClassFactory;
    else
        return T::kIID;
}

// Holds one reference to an interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference of its own.
    explicit ComPtr(T* p) : FPtr(p)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.FPtr) {}
    ComPtr(ComPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(FPtr, other.FPtr);
        return *this;
    }

    // Takes over a reference the caller already holds.
    static ComPtr Attach(T* p)
    {
        ComPtr r;
        r.FPtr = p;
        return r;
    }
    T* Detach() { return std::exchange(FPtr, nullptr); }
    void Reset()
    {
        if (T* p = std::exchange(FPtr, nullptr))
            p->Release();
    }
    // For out parameters: releases the old reference first.
    void** Out()
    {
        Reset();
        return reinterpret_cast<void**>(&FPtr);
    }

    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

    // Asks for another interface of the same object; empty when it has none.
    template <class U>
    ComPtr<U> As() const
    {
        ComPtr<U> result;
        if (FPtr && FAILED(FPtr->QueryInterface(InterfaceID<U>(), result.Out())))
            result.Reset();
        return result;
    }

private:
    T* FPtr = nullptr;
};
