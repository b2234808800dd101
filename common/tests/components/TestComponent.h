#pragma once
// The interface of the test component libraries' objects.

#include "platform/ComBase.h"

struct ITestObject : IUnknown {
    static constexpr IID kIID = MakeGuid("{5B0E1A52-6C1D-4F0B-9E43-2A7C1D0E9F01}");
    // 'A' or 'B': the library the object came from.
    virtual int32_t LibraryTag() = 0;
    // 1 for the first object the library made in this process, 2 for the next...
    virtual int32_t Ordinal() = 0;

protected:
    ~ITestObject() = default;
};

constexpr CLSID CLSID_Widget = MakeGuid("{0F3C2D1E-1111-4A5B-8C7D-000000000001}");  // library A
constexpr CLSID CLSID_Gadget = MakeGuid("{0F3C2D1E-2222-4A5B-8C7D-000000000002}");  // library B
constexpr CLSID CLSID_Shared = MakeGuid("{0F3C2D1E-3333-4A5B-8C7D-000000000003}");  // both
constexpr CLSID CLSID_Broken = MakeGuid("{0F3C2D1E-4444-4A5B-8C7D-000000000004}");  // A: factory fails
constexpr CLSID CLSID_Hollow = MakeGuid("{0F3C2D1E-5555-4A5B-8C7D-000000000005}");  // A: factory gives nothing
constexpr CLSID CLSID_Orphan = MakeGuid("{0F3C2D1E-6666-4A5B-8C7D-000000000006}");  // A: declared, no factory
constexpr CLSID CLSID_NoEntry = MakeGuid("{0F3C2D1E-7777-4A5B-8C7D-000000000007}"); // library without entry

constexpr HRESULT E_ACCESSDENIED_TEST = MakeHResult(0x80070005);
