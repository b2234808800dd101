// One source, six test component libraries (see CMakeLists.txt):
// TEST_LIBRARY_A / TEST_LIBRARY_B are proper libraries; TEST_NO_DESCRIPTOR
// exports only DllGetClassObject, TEST_NO_ENTRY only the descriptor;
// TEST_NO_CLASSES declares no class, TEST_BAD_NAME a name with a backslash.

#include "common/tests/components/TestComponent.h"
#include "platform/ComLibrary.h"
#include "platform/ComObject.h"

#include <atomic>

namespace {
#ifdef TEST_LIBRARY_B
constexpr int32_t kTag = 'B';
#else
constexpr int32_t kTag = 'A';
#endif

std::atomic<int32_t> gCreated{0};

class TTestObject final : public ComObject<ITestObject> {
public:
    int32_t LibraryTag() override { return kTag; }
    int32_t Ordinal() override { return FOrdinal; }

private:
    int32_t FOrdinal = ++gCreated;
};

// A factory that fails (or, with hr = S_OK, hands out nothing).
template <HRESULT Result>
class TFailingFactory final : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, const IID&, void** object) override
    {
        if (object)
            *object = nullptr;
        return Result;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }
};

template <class F>
HRESULT Hand(const IID& iid, void** object)
{
    auto* factory = new F();
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}
} // namespace

#if defined(TEST_LIBRARY_A)
OST_COM_LIBRARY("TestCompA", {"Widget", CLSID_Widget}, {"Shared", CLSID_Shared}, {"Broken", CLSID_Broken},
                {"Hollow", CLSID_Hollow}, {"Orphan", CLSID_Orphan})
OST_COM_CLASS_OBJECTS(if (*clsid == CLSID_Widget ||
                          *clsid == CLSID_Shared) return CreateClassFactory<TTestObject>(*iid, object);
                      if (*clsid == CLSID_Broken) return Hand<TFailingFactory<E_ACCESSDENIED_TEST>>(*iid, object);
                      if (*clsid == CLSID_Hollow) return Hand<TFailingFactory<S_OK>>(*iid, object);)
#elif defined(TEST_LIBRARY_B)
OST_COM_LIBRARY("TestCompB", {"Gadget", CLSID_Gadget}, {"Shared", CLSID_Shared})
OST_COM_CLASS_OBJECTS(if (*clsid == CLSID_Gadget ||
                          *clsid == CLSID_Shared) return CreateClassFactory<TTestObject>(*iid, object);)
#elif defined(TEST_NO_DESCRIPTOR)
OST_COM_CLASS_OBJECTS(if (*clsid == CLSID_Widget) return CreateClassFactory<TTestObject>(*iid, object);)
#elif defined(TEST_NO_ENTRY)
OST_COM_LIBRARY("TestCompNoEntry", {"Thing", CLSID_NoEntry})
#elif defined(TEST_NO_CLASSES)
OST_COM_EXPORT const OstComLibraryDescriptor* OstGetComLibraryDescriptor()
{
    static const OstComLibraryDescriptor descriptor{sizeof(OstComLibraryDescriptor), "TestCompEmpty", 0, nullptr};
    return &descriptor;
}
#elif defined(TEST_BAD_NAME)
OST_COM_LIBRARY("TestComp\\Bad", {"Thing", CLSID_NoEntry})
#endif
