#pragma once
// The language menu's commands: the built-in language and one command per entry of the language
// list. The range lies apart from every other command and control id (the frequency meter's
// control is 32914), and the menu offers no more languages than the range holds.
#include "platform/core/Types.h"

inline constexpr UINT kLanguageCommandFirst = 34100;  // the built-in language
inline constexpr int kMaxListedLanguages = 32;        // entries of the language list offered
inline constexpr UINT kLanguageCommandLast = kLanguageCommandFirst + kMaxListedLanguages;

inline constexpr UINT kBuiltInCodePage = 936;
inline constexpr char kBuiltInToolkitLocale[] = "zh_CN";  // the toolkit's texts for the built-in language

inline bool IsLanguageCommand(UINT command)
{
    return command >= kLanguageCommandFirst && command <= kLanguageCommandLast;
}

// Index 0 is the built-in language, k the k-th entry of the list; an index past the range (a
// settings file from elsewhere) falls back to the built-in language.
inline UINT LanguageCommandForIndex(int index)
{
    return index >= 0 && index <= kMaxListedLanguages ? kLanguageCommandFirst + static_cast<UINT>(index)
                                                      : kLanguageCommandFirst;
}
inline int LanguageIndexOfCommand(UINT command)
{
    return IsLanguageCommand(command) ? static_cast<int>(command - kLanguageCommandFirst) : 0;
}
