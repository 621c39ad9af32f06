// Language codes and translation catalogues. The catalogues lie under the root folder:
//
//   GameData\Translations\fr\fr.mo          (or messages.mo)
//   GameData\Translations\pt_BR\pt_BR.mo
//
// A code names a folder only when it is two ASCII letters, optionally followed by '_' and two
// more ("fr", "pt_BR"): any other text from a settings file or the registry is refused before
// it reaches the disk. "**", "xx" and the empty code mean no translation.
#pragma once

#include "utilities/ClassicString.h"

class CSystemFid;
class CSystemFids;

// The code of the user's language from LC_ALL, LC_MESSAGES or LANG (the first one set and not
// empty): "de", "es", "fr", "it" or "pl" for those languages, "en" for any other.
const char* GetSystemLanguageCode();
// "xx" or "pt_BR": two letters, optionally '_' and two letters.
bool IsLanguageCode(const CClassicStringView& code);
bool IsNoTranslationCode(const CClassicStringView& code); // "", "**" or "xx"

// In a language folder: the fid of "<code>.mo", added when the file is on disk, else the fid of
// "messages.mo" found the same way; null when neither is there (or the code is refused).
CSystemFid* FindTranslationFile(CSystemFids* folder, const CClassicStringView& code);
