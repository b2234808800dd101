/* The hunspell bridge: eight C entry points over the system libhunspell.
   Every string is a zero-terminated UTF-8 string. */
#ifndef OST_HUNSPELLDLL_H
#define OST_HUNSPELLDLL_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void* THunHandle;

/* Opens a dictionary; null when either file cannot be read. */
THunHandle hunspell_initialize(const char* aff_path, const char* dic_path);
void hunspell_uninitialize(THunHandle handle);
/* Nonzero when the word is correct. */
int hunspell_spell(THunHandle handle, const char* word);
/* Stores a list of suggestions in *list and returns its length; a list of
   length zero needs no hunspell_suggest_free. */
int hunspell_suggest(THunHandle handle, const char* word, char*** list);
/* Suggestions only for a misspelt word: 0 and a null list for a correct one. */
int hunspell_suggest_auto(THunHandle handle, const char* word, char*** list);
void hunspell_suggest_free(THunHandle handle, char** list, int count);
/* The encoding named by the affix file's SET line. */
const char* hunspell_get_dic_encoding(THunHandle handle);
/* Adds a word to the loaded dictionary (for this handle only); 0 on success. */
int hunspell_put_word(THunHandle handle, const char* word);

#ifdef __cplusplus
}
#endif

#endif
