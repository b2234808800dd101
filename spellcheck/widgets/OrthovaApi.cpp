/*
 * Exposes the component to a host as C functions. Orthova_Create returns the new TOrthova as a
 * QObject*, and the functions taking a component turn it back with qobject_cast, ignoring a
 * QObject that is not a TOrthova or answering mrCancel for it. Null strings are read as empty, and
 * the dictionary and thread functions forward to static members.
 */
#include "spellcheck/widgets/OrthovaApi.h"

#include "spellcheck/widgets/Orthova.h"
#include "spellcheck/widgets/OrthovaDlg.h"
#include "spellcheck/widgets/SpellControllThread.h"
#include "spellcheck/core/SpellDictionary.h"

#include <QWidget>

using namespace orthova;

// Default visibility exports these symbols from the shared library even when the build hides
// symbols by default.
#define ORTHOVA_EXPORT __attribute__((visibility("default")))

extern "C" ORTHOVA_EXPORT void* Orthova_Create(void* form, const char* visualComponents, int enabled)
{
    auto* component = new TOrthova(static_cast<QWidget*>(form));
    component->setObjectName("Orthova");
    component->SetVisualComponents(QString::fromUtf8(visualComponents ? visualComponents : ""));
    component->SetEnabled(enabled != 0);
    // Casting to QObject* before void* gives the address that the other entry points'
    // static_cast<QObject*> expects back.
    return static_cast<QObject*>(component);
}

extern "C" ORTHOVA_EXPORT void Orthova_Loaded(void* component)
{
    if (auto* c = qobject_cast<TOrthova*>(static_cast<QObject*>(component)))
        c->Loaded();
}

extern "C" ORTHOVA_EXPORT void Orthova_InitDictionary(const char* affPath, const char* dicPath)
{
    TSpellDictionaryConfig::Init(QString::fromUtf8(affPath ? affPath : ""), QString::fromUtf8(dicPath ? dicPath : ""));
}

extern "C" ORTHOVA_EXPORT int Orthova_ChooseControls(void* component)
{
    auto* c = qobject_cast<TOrthova*>(static_cast<QObject*>(component));
    if (!c)
        return TOrthovaDlg::mrCancel;
    QString names = c->VisualComponents();
    const int result = TOrthovaDlg::ChooseVisualComponents(c->OwnerForm(), names);
    // The names are written back whatever the result; ChooseVisualComponents changes them only on
    // mrOk.
    c->SetVisualComponents(names);
    return result;
}

extern "C" ORTHOVA_EXPORT void Orthova_SetSuggestionEngines(int count)
{
    TSpellDictionaryConfig::SetSuggestionEngines(count);
}

extern "C" ORTHOVA_EXPORT void Orthova_StopAll(void)
{
    TSpellControllThread::StopAll();
}
