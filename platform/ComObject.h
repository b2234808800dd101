#pragma once
// Helpers for writing component classes and their factories inside a
// component library (header only, so a shared object needs nothing else
// from this tree):
//
//   class TOrb final : public ComObject<IOrb> { ... IOrb's functions ... };
//   ... in DllGetClassObject: return CreateClassFactory<TOrb>(*iid, object);

#include "platform/ComBase.h"

#include <atomic>
#include <tuple>
#include <new>

// Implements IUnknown for a class that implements the interfaces Is...; the
// object deletes itself with its last Release. IUnknown is answered with the
// first interface.
template <class... Is>
class ComObject : public Is... {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        using First = std::tuple_element_t<0, std::tuple<Is...>>;
        if (iid == IID_IUnknown)
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        else
            (void)((iid == InterfaceID<Is>() ? (*object = static_cast<Is*>(this), true) : false) || ...);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++FRefCount; }
    uint32_t Release() override
    {
        const uint32_t left = --FRefCount;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<uint32_t> FRefCount{0};
};

// The class factory of T (default-constructible, derived from ComObject).
template <class T>
class ClassFactory final : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        try {
            T* instance = new T();
            instance->AddRef();
            const HRESULT hr = instance->QueryInterface(iid, object);
            instance->Release();
            return hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT LockServer(int32_t) override { return S_OK; }
};

// Hands out a new factory of T for the interface iid.
template <class T>
HRESULT CreateClassFactory(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    auto* factory = new (std::nothrow) ClassFactory<T>();
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}
