// Helpers of the object model's tests: what the main flush gathered, and bytes written in hex.
#pragma once

#include "utilities/ClassicLog.h"

#include <cstdlib>
#include <string>

// The main flush's text since the last call, cleared.
inline std::string TakeLog()
{
    const CClassicString& text = CClassicLog::GetPrimaryText();
    std::string seen(text.Text(), text.Length());
    CClassicLog::ClearPrimaryText();
    return seen;
}

// Bytes from hexadecimal pairs; blanks are ignored.
inline std::string Bin(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; *p; ++p)
        if (*p != ' ')
        {
            const char pair[3] = {p[0], p[1], 0};
            bytes += char(std::strtoul(pair, nullptr, 16));
            ++p;
        }
    return bytes;
}
