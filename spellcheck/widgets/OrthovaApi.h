/* Entry points of the Orthova library for a host that loads it at run time
   (dlopen or QLibrary) and creates the component on its Qt forms.
   Pointers are QWidget* / QObject* of the host's own Qt; strings are UTF-8. */
#ifndef OST_ORTHOVA_API_H
#define OST_ORTHOVA_API_H

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the component owned by `form` (a QWidget*) and returns it (a
   QObject*, freed with the form). It starts on the form's first show, or
   when the host calls Orthova_Loaded. */
void* Orthova_Create(void* form, const char* visualComponents, int enabled);
typedef void* (*Orthova_Create_t)(void*, const char*, int);

/* Runs the component's start-up now (idempotent). */
void Orthova_Loaded(void* component);
typedef void (*Orthova_Loaded_t)(void*);

/* Points the package at other dictionary files; relative paths are taken
   below the library's folder. */
void Orthova_InitDictionary(const char* affPath, const char* dicPath);
typedef void (*Orthova_InitDictionary_t)(const char*, const char*);

/* Shows "Form Controls" for the component's form; on "Ok" the checked
   names become the component's VisualComponents. Returns the modal result. */
int Orthova_ChooseControls(void* component);
typedef int (*Orthova_ChooseControls_t)(void*);

/* Lets up to `count` extra dictionary engines compute suggestions side by
   side (0, the default, keeps them serial). Faster for many misspelt words,
   at about 25 MB per engine; hunspell may then shorten the tail of a list. */
void Orthova_SetSuggestionEngines(int count);
typedef void (*Orthova_SetSuggestionEngines_t)(int);

/* Stops every checking thread and waits for them; call before the
   application object goes away. */
void Orthova_StopAll(void);
typedef void (*Orthova_StopAll_t)(void);

#ifdef __cplusplus
}
#endif

#endif
