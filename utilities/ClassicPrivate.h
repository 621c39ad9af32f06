// Private to the utilities' sources; include it last. It gives the C locale for the few C
// library calls that need one, process-wide objects that are never destroyed, and poisons the
// calls whose results follow the process locale (Qt sets it from the environment).
#pragma once

#include <locale.h>

#include <new>

class CClassicString;
class CClassicStringInt;

// The two shared scratch strings (constant-initialised): temporary results of CompareNarrow and
// AppendFormat. Whoever uses one must not call anything that may use it too.
CClassicString& ClassicScratchString();
CClassicStringInt& ClassicScratchStringInt();

// The "C" locale, made on first use. Use with strtod_l, or uselocale around a formatter.
locale_t ClassicCLocale();

// A process-wide object built on first use and never destroyed, so that it outlives every static
// object of other files that may still use it at exit.
template <class T> T& ClassicLastingObject()
{
    alignas(T) static unsigned char s_Storage[sizeof(T)];
    static T* const s_Object = new (s_Storage) T();
    return *s_Object;
}

// Locale-dependent number text and case: use CClassicString::ParseUInt / ParseFloat / SetInt /
// SetFloat, std::to_chars / std::from_chars, strtod_l with ClassicCLocale(), ClassicFoldCase and
// ClassicAsciiUpper / ClassicAsciiLower instead.
#pragma GCC poison atof atoi atol atoll strtod strtof strtold strtol strtoll strtoul strtoull
#pragma GCC poison sscanf scanf fscanf vsscanf setlocale
#pragma GCC poison toupper tolower isalpha isdigit isalnum isspace isupper islower isxdigit
#ifndef CLASSIC_PRIVATE_ALLOW_PRINTF // the one formatter, which switches to the C locale itself
#pragma GCC poison sprintf snprintf vsprintf vsnprintf printf fprintf
#endif
