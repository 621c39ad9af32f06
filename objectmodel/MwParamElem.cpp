// Text conversion of the element types. Every type but StringInt reads the wide text as 8-bit,
// units 128 and above becoming '_'. Number text never follows the process locale.
#include "objectmodel/MwParamElem.h"

#include "utilities/ClassicLog.h"

#include <charconv>

namespace
{

// Null options count as no flags: decimal, ungrouped, width 0.
u32 Flags(const u32* options)
{
    return options ? options[0] : 0;
}

u32 Width(u32 flags)
{
    // The width has eight bits, so it is at most 255; flags 0x0100 shifted right by 5 give a width
    // of 8.
    return (flags >> kMwTextWidthShift) & kMwTextWidthMask;
}

CClassicString Narrow(const CClassicStringInt& text)
{
    CClassicString narrow;
    text.ToAscii(narrow);
    return narrow;
}

bool IsCSpace(char c)
{
    // The set is fixed here because isspace follows the process locale and is undefined for
    // negative char values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A sign and decimal digits from p; the magnitude saturates at cap.
u64 ReadDecimal(const char*& p, bool& negative, u64 cap)
{
    // At most one sign is taken, and p moves on past what was read. The sign is returned apart
    // from the magnitude so that each caller can apply its own limits.
    negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    return ClassicReadDigits(p, nullptr, 10, cap);
}

} // namespace

/*
================
Bool
================
*/

u32 CMwElemBool::FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo*, const u32*)
{
    const CClassicString t = Narrow(text);
    // Empty text yields 0, which matches none of the letters below and so reads as false.
    const char c = t.IsEmpty() ? 0 : t[0];
    // 'O' and 'o' stand for "On" and "Oui"; "Off" is the one such word that means false.
    const bool off = (c == 'O' || c == 'o') && (t.Length() > 1 && (t[1] == 'f' || t[1] == 'F'));
    // Apart from the "Off" test only the first character counts: "10" and "true" are true, while
    // "0" and " 1" with its leading blank are false.
    const bool value = !off && (c == '1' || c == 'T' || c == 't' || c == 'O' || c == 'o');
    // Stored as a u32 because that is the type ToText reads back; a one-byte bool would leave the
    // other bytes unset.
    out->SetInline(u32(value));
    return 0;
}

u32 CMwElemBool::ToText(CClassicStringInt& text, const u32& v, const CMwMemberInfo*, const u32*)
{
    text = v ? "True" : "False";
    return 0;
}

/*
================
Integer: as the C library's atoi reads it, saturating where atoi is undefined
================
*/

u32 CMwElemInteger::FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo*, const u32*)
{
    const CClassicString t = Narrow(text);
    const char* p = t.Text();
    while (IsCSpace(*p))
        ++p;
    bool negative;
    // The cap is the magnitude of the lowest s32, one more than the highest, so one cap serves
    // both signs.
    const u64 magnitude = ReadDecimal(p, negative, 0x80000000ull);
    // Negation is done unsigned, where it cannot overflow: "-2147483648" has magnitude 0x80000000
    // and yields the lowest s32. "3000000000" is capped to 0x80000000, exceeds 0x7FFFFFFF and
    // becomes 2147483647.
    const s32 value = negative ? s32(0u - u32(magnitude)) : magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : s32(magnitude);
    out->SetInline(value);
    return 0;
}

u32 CMwElemInteger::ToText(CClassicStringInt& text, const s32& v, const CMwMemberInfo*, const u32* options)
{
    const u32 flags = Flags(options);
    CClassicString t;
    t.SetInt(v, (flags & kMwTextGroup) != 0, Width(flags));
    text.AssignNarrow(t);
    return 0;
}

/*
================
Natural: the whole u32 range, in decimal both ways
================
*/

u32 CMwElemNatural::FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo*,
                             const u32* options)
{
    CClassicString t = Narrow(text);
    u32 value = 0;
    if (Flags(options) & kMwTextHex)
        t.ParseUInt(value, true);
    else
    {
        // Blanks go first so that grouped output reads back: "1 234 567" becomes 1234567.
        t.RemoveChars(" \t\r\n");
        const char* p = t.Text();
        bool negative;
        const u64 magnitude = ReadDecimal(p, negative, 0xFFFFFFFFull); // "-1" stays 0xFFFFFFFF
        // A negative number wraps modulo 2^32, its magnitude limited to 0x80000000 beforehand.
        // "-4294967295" therefore gives 0x80000000, where plain wrapping would give 1.
        value = negative ? 0u - u32(magnitude > 0x80000000ull ? 0x80000000ull : magnitude) : u32(magnitude);
    }
    out->SetInline(value);
    return 0;
}

u32 CMwElemNatural::ToText(CClassicStringInt& text, const u32& v, const CMwMemberInfo*, const u32* options)
{
    const u32 flags = Flags(options);
    const bool grouping = (flags & kMwTextGroup) != 0, zeroFill = (flags & kMwTextZeroFill) != 0;
    CClassicString t;
    if (flags & kMwTextHex)
        t.SetIntEx(v, grouping, Width(flags), zeroFill, true, true);
    else
    {
        // A u32 has at most ten digits and grouping adds three blanks, so both buffers suffice.
        // The padding, up to 255 characters, never enters body.
        char digits[16], body[32];
        // to_chars writes no terminator, so the digit count comes from the end pointer it returns.
        const u32 nd = u32(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
        u32 n = 0;
        for (u32 i = 0; i < nd; ++i)
        {
            // Groups are counted from the right: 1234567 has seven digits, so blanks fall before i
            // = 1 and i = 4, giving "1 234 567". The i > 0 test keeps 123456 from starting with a
            // blank.
            if (grouping && i > 0 && (nd - i) % 3 == 0)
                body[n++] = ' ';
            body[n++] = digits[i];
        }
        // Taking the larger value keeps width - n from wrapping below zero, and a number longer
        // than the width is written whole.
        const u32 width = Width(flags) > n ? Width(flags) : n;
        // The fill is laid down first and the number appended, which aligns it right. The fill
        // itself is not grouped: 1234 with grouping, zero fill and width 8 becomes "0001 234".
        t.SetLength(width - n, true, zeroFill ? '0' : ' ');
        t.Append(CClassicStringView(body, n));
    }
    text.AssignNarrow(t);
    return 0;
}

/*
================
Real
================
*/

u32 CMwElemReal::FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo*, const u32*)
{
    float value;
    Narrow(text).ParseFloat(value); // blanks are ignored
    out->SetInline(value);
    return 0;
}

u32 CMwElemReal::ToText(CClassicStringInt& text, const float& v, const CMwMemberInfo*, const u32*)
{
    CClassicString t;
    // Options are not consulted, so width, grouping and zero fill have no effect on reals.
    t.SetFloat(v, 3);
    text.AssignNarrow(t);
    return 0;
}

/*
================
Enum: names only
================
*/

u32 CMwElemEnum::ToText(CClassicStringInt& text, const u32& v, const CMwMemberInfo* desc, const u32*)
{
    // The names belong to the member's descriptor, so a null one is handled like a value out of
    // range. With four names, values 0 to 3 pass.
    if (desc && v < desc->m_ValueCount)
    {
        text.AssignNarrow(CClassicStringView(desc->m_ValueNames[v]));
        return 0;
    }
    // The failure shows only in the log and in the placeholder text; the result is still 0.
    ClassicLogLine = "Assertion sur EnumCount!!!\r\n";
    CClassicLog::Get().Flush();
    text = "Index hors limite!!";
    return 0;
}

/*
================
Strings
================
*/

u32 CMwElemString::FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo*, const u32*)
{
    CClassicString& scratch = MwParamScratchText();
    text.ToAscii(scratch);
    // The holder points at the static scratch string, so the value outlives this call but not the
    // next use of the scratch text.
    out->m_Value = &scratch;
    return 0;
}

u32 CMwElemString::ToText(CClassicStringInt& text, const CClassicString& v, const CMwMemberInfo*, const u32*)
{
    text.AssignNarrow(v); // UTF-8 when marked, else byte by byte
    return 0;
}

void CMwElemString::Zero(CMwCmdValueHolder* out)
{
    // Static, so the pointer stays valid after the return. One const object serves all callers,
    // and nothing may be written through the holder.
    static const CClassicString s_Empty;
    out->m_Value = const_cast<CClassicString*>(&s_Empty);
}

u32 CMwElemStringInt::FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo*,
                               const u32*)
{
    // Nothing is copied: the holder borrows the caller's text, which must outlive each use of out.
    out->m_Value = const_cast<CClassicStringInt*>(&text);
    return 0;
}

u32 CMwElemStringInt::ToText(CClassicStringInt& text, const CClassicStringInt& v, const CMwMemberInfo*, const u32*)
{
    text = v;
    return 0;
}

void CMwElemStringInt::Zero(CMwCmdValueHolder* out)
{
    // Separate from the 8-bit empty string because the holder's untyped pointer must lead to an
    // object of the type its reader casts to.
    static const CClassicStringInt s_Empty;
    out->m_Value = const_cast<CClassicStringInt*>(&s_Empty);
}
