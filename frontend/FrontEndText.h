// Texts the player sees: every one goes through the translator, keyed by its English text.
#pragma once

#include "utilities/ClassicI18n.h"
#include "utilities/ClassicString.h"

#include <string>
#include <string_view>

inline const char16_t* Tr(const char16_t* key)
{
    return CClassicI18n::Get().Translate(key);
}

inline std::u16string_view ToView(const CClassicStringInt& text)
{
    return std::u16string_view(text.Text(), text.Length());
}
