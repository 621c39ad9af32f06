// The object model's tests read what the main flush gathered.
#pragma once

#include "utilities/ClassicLog.h"

#include <string>

// The main flush's text since the last call, cleared.
inline std::string TakeLog()
{
    const CClassicString& text = CClassicLog::GetPrimaryText();
    std::string seen(text.Text(), text.Length());
    CClassicLog::ClearPrimaryText();
    return seen;
}
