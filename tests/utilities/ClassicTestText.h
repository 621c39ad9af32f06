// Helpers of the utilities' tests: string contents as std strings, and a comma-decimal locale.
#pragma once

#include "utilities/ClassicString.h"

#include <clocale>
#include <string>

inline std::string S(const CClassicString& s) { return std::string(s.Text(), s.Length()); }
inline std::u16string W(const CClassicStringInt& s) { return std::u16string(s.Text(), s.Length()); }
inline CClassicStringView V(const std::string& bytes) { return CClassicStringView(bytes.data(), u32(bytes.size())); }

// Switches LC_ALL to a comma-decimal locale for one scope; Active() is false when none is
// installed.
class CommaLocale
{
public:
    CommaLocale() : m_Old(std::setlocale(LC_ALL, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name))
            {
                m_Active = std::localeconv()->decimal_point[0] == ',';
                break;
            }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, m_Old.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool Active() const { return m_Active; }

private:
    std::string m_Old;
    bool m_Active = false;
};
