// Helpers of the object model's tests: what the main flush gathered, bytes written in hex, and
// the file-like test streams.
#pragma once

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"
#include "tests/support/TestStreams.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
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

