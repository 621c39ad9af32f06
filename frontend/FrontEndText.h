// Texts the player sees: every one goes through the translator, keyed by its English text.
#pragma once

#include "platform/fs/Path.h"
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

// A path of the engine in the form the player's system writes it (for boxes and logs).
inline std::string NativePath(const CClassicStringInt& path)
{
    std::string native;
    platform::ToNativeForm(ToView(path), native);
    return native;
}

inline CClassicStringInt ShownPath(const CClassicStringInt& path)
{
    CClassicStringInt shown;
    shown.AssignUtf8(CClassicStringView(NativePath(path).c_str()));
    return shown;
}
