// Taking 8-bit text apart at delimiter bytes, and the argument list of the positional formatter
// (CClassicStringInt::FormatArgs). The formatting calls themselves are members of the string
// classes (ClassicString.h).
#pragma once

#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

// Arguments of CClassicStringInt::FormatArgs: item k is argument k + 1 ("%1" is item 0); a
// null item counts as missing. The views are not owned.
class CClassicFormatArgs : public CFastArray<const CClassicStringIntView*>
{
};

// State of one split with CClassicString::NextToken. Bound to no string: every call passes the
// string, which must not change in between. After the false result it is reset, so the next
// call starts again from the beginning.
//
// Without skipping, adjacent delimiters give an empty token between them and a leading one an
// empty first token; with skipping a leading delimiter still gives one empty first token. A
// delimiter at the very end gives no empty last token.
class CClassicStringTokenizer
{
public:
    enum
    {
        kLastToken = 1,    // the current token is the last one
        kSkipRepeated = 2, // a run of delimiters counts as one
    };

    u32 m_Flags;
    s32 m_TokenStart;          // index of the current token in the text, -1 when none
    CClassicString m_Token;    // the current token
    u32 m_Count;               // tokens returned so far
    u32 m_ScanPos;             // where the next search starts
    const char* m_Delimiters;  // zero-terminated set of delimiter bytes, not owned

    CClassicStringTokenizer(const char* delimiters, bool skipRepeated);

    bool IsLast() const { return m_Flags & kLastToken; }
    void Reset();
};
