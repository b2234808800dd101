/*
 * Tests the COM runtime: GUID parsing, formatting and creation, a class factory that builds a
 * counter object, and the standard result codes and their message text. The factory test counts
 * live TCounter objects in gAlive, so it can tell when an instance the factory created is
 * destroyed again. That happens when the caller asks for an interface the object lacks, and when
 * every ComPtr in the inner block goes out of scope.
 */
#include "platform/ComObject.h"
#include "platform/ComText.h"

#include <gtest/gtest.h>

TEST(ComRuntime, GuidText)
{
    // MakeGuid is constexpr and accepts lower-case hex, while GuidToString always writes upper
    // case inside braces.
    constexpr GUID id = MakeGuid("{00000001-0000-0000-c000-000000000046}");
    EXPECT_EQ(id, IID_IClassFactory);
    EXPECT_EQ(GuidToString(id), QStringLiteral("{00000001-0000-0000-C000-000000000046}"));
    struct Case {
        const char* text;
        bool valid;
    };
    // Braces are optional and surrounding blanks are ignored. A missing closing brace, a missing
    // hyphen, a non-hex digit or empty text all give no value.
    const Case cases[] = {
        {"{0F3C2D1E-1111-4A5B-8C7D-00000000000A}", true},
        {"0f3c2d1e-1111-4a5b-8c7d-00000000000a", true},
        {" {0F3C2D1E-1111-4A5B-8C7D-00000000000A} ", true},
        {"{0F3C2D1E-1111-4A5B-8C7D-00000000000A", false},
        {"{0F3C2D1E-1111-4A5B-8C7D000000000000A}", false},
        {"{0F3C2D1E-1111-4A5B-8C7D-00000000000G}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto parsed = StringToGuid(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        if (parsed) {
            EXPECT_EQ(GuidToString(*parsed), QStringLiteral("{0F3C2D1E-1111-4A5B-8C7D-00000000000A}"));
        }
    }
    const GUID fresh = CreateGuid();
    // A new GUID survives a text round trip, and a second call yields a different one.
    EXPECT_EQ(StringToGuid(GuidToString(fresh)), fresh);
    EXPECT_NE(CreateGuid(), fresh);
}

namespace {
struct ICounter : IUnknown {
    static constexpr IID kIID = MakeGuid("{A1B2C3D4-0000-4000-8000-000000000001}");
    virtual int32_t Next() = 0;

protected:
    // The protected destructor stops code from deleting the object through an ICounter pointer, so
    // only the reference count can end its life.
    ~ICounter() = default;
};

int gAlive = 0;

class TCounter final : public ComObject<ICounter> {
public:
    TCounter() { ++gAlive; }
    ~TCounter() override { --gAlive; }
    int32_t Next() override { return ++FValue; }

private:
    int32_t FValue = 0;
};
} // namespace

TEST(ComRuntime, FactoryAndReferenceCounting)
{
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(CreateClassFactory<TCounter>(IID_IClassFactory, factory.Out()), S_OK);
        ComPtr<ICounter> counter;
        EXPECT_EQ(factory->CreateInstance(nullptr, InterfaceID<ICounter>(), counter.Out()), S_OK);
        ASSERT_TRUE(counter);
        EXPECT_EQ(gAlive, 1);
        EXPECT_EQ(counter->Next(), 1);

        ComPtr<IUnknown> unknown = counter.As<IUnknown>();
        ComPtr<ICounter> again = unknown.As<ICounter>();
        EXPECT_EQ(again.Get(), counter.Get());
        EXPECT_FALSE(unknown.As<IClassFactory>());

        // The pointer starts non-null so the test can see that a refused request writes null into
        // it.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(unknown.Get(), IID_IUnknown, &none), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(none, nullptr);
        // Asking for an interface the counter lacks gives E_NOINTERFACE.
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &none), E_NOINTERFACE);
        EXPECT_EQ(gAlive, 1); // the refused instance is gone again
    }
    EXPECT_EQ(gAlive, 0);
}

TEST(ComRuntime, ResultCodes)
{
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_EQ(HResultMessage(REGDB_E_CLASSNOTREG), QStringLiteral("Class not registered (0x80040154)"));
}
