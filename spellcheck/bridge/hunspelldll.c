/* Thin C bridge over libhunspell, loaded at run time by Orthova. */
#include "hunspelldll.h"

#include <ctype.h>
#include <hunspell.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#define EXPORT __attribute__((visibility("default")))

static int is_regular_file(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

/* A word list starts with its approximate word count; libhunspell quietly
   opens an empty dictionary when it does not, which would judge every word
   wrong, so such a file counts as a failed load. */
static int starts_with_count(const char* dic_path)
{
    FILE* f = fopen(dic_path, "rb");
    if (!f)
        return 0;
    char line[64] = {0};
    int ok = fgets(line, sizeof line, f) != NULL;
    fclose(f);
    const char* p = line;
    if (ok && (unsigned char)p[0] == 0xEF && (unsigned char)p[1] == 0xBB && (unsigned char)p[2] == 0xBF)
        p += 3;
    if (!ok || !isdigit((unsigned char)*p))
        return 0;
    while (isdigit((unsigned char)*p))
        ++p;
    return *p == '\0' || isspace((unsigned char)*p);
}

EXPORT THunHandle hunspell_initialize(const char* aff_path, const char* dic_path)
{
    /* libhunspell gives an empty dictionary for missing files */
    if (!is_regular_file(aff_path) || !is_regular_file(dic_path) || !starts_with_count(dic_path))
        return NULL;
    return Hunspell_create(aff_path, dic_path);
}

EXPORT void hunspell_uninitialize(THunHandle handle)
{
    if (handle)
        Hunspell_destroy((Hunhandle*)handle);
}

EXPORT int hunspell_spell(THunHandle handle, const char* word)
{
    return Hunspell_spell((Hunhandle*)handle, word);
}

EXPORT int hunspell_suggest(THunHandle handle, const char* word, char*** list)
{
    *list = NULL;
    int n = Hunspell_suggest((Hunhandle*)handle, list, word);
    if (n <= 0 && *list) {
        Hunspell_free_list((Hunhandle*)handle, list, n < 0 ? 0 : n);
        *list = NULL;
    }
    return n < 0 ? 0 : n;
}

EXPORT int hunspell_suggest_auto(THunHandle handle, const char* word, char*** list)
{
    *list = NULL;
    if (Hunspell_spell((Hunhandle*)handle, word))
        return 0;
    return hunspell_suggest(handle, word, list);
}

EXPORT void hunspell_suggest_free(THunHandle handle, char** list, int count)
{
    if (list)
        Hunspell_free_list((Hunhandle*)handle, &list, count);
}

EXPORT const char* hunspell_get_dic_encoding(THunHandle handle)
{
    return Hunspell_get_dic_encoding((Hunhandle*)handle);
}

EXPORT int hunspell_put_word(THunHandle handle, const char* word)
{
    return Hunspell_add((Hunhandle*)handle, word);
}
