// Every user-visible text of the package, in one place.
#pragma once

namespace orthova::texts {

inline constexpr const char* LoadError = "Ощшибка загрузки ";
inline constexpr const char* DictionaryNotLoaded = "Словарь не загружен";
inline constexpr const char* NoSuggestions = "Нет вариантов";
inline constexpr const char* SearchingSuggestions = "Поиск вариантов…";
inline constexpr const char* DialogCaption = "Form Controls";
inline constexpr const char* OkButton = "Ok";

} // namespace orthova::texts
