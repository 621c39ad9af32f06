/*
 * Stores narrow and 16-bit text in heap blocks that carry their capacity just before the first
 * unit, and builds conversion, number, search and encoding functions on that store. Changes that
 * may need more room go through Reserve, which allocates exactly what is asked, and the new length
 * is set after the units are written. Where the source may lie in the string's own block, a
 * HandBack keeps the old block readable during the copy. Empty strings without a block share one
 * static text, which must not be freed or written. Lengths are summed in 64 bits and checked
 * against kMaxCapacity, beyond which the process aborts.
 */
#include "utilities/ClassicString.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "utilities/ClassicPrivate.h"

// Capacity and LongHeader read the byte in front of the text, for an empty string too; two zero
// units have room for a zero header and a terminator.
char g_ClassicEmptyText[2];
char16_t g_ClassicEmptyTextInt[2];

static CClassicString s_Scratch;       // constant-initialised: usable from any static initialiser
static CClassicStringInt s_ScratchInt;

CClassicString& ClassicScratchString() { return s_Scratch; }
CClassicStringInt& ClassicScratchStringInt() { return s_ScratchInt; }

locale_t ClassicCLocale()
{
    static const locale_t s_Locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_Locale;
}

/*
================
Blocks
================
*/

namespace {

const u32 kMaxCapacity = 0x7FFFFFF0u; // the 4-byte header keeps 31 bits

[[noreturn]] void TooLong()
{
    std::fputs("CClassicString: length beyond 2 GiB\n", stderr);
    std::abort();
}

// Takes 64 bits so that a caller's sum or product arrives unwrapped: 0xFFFFFFF0 + 0x20 would pass
// as 0x10 in 32 bits.
u32 Checked(u64 n)
{
    if (n > kMaxCapacity)
        TooLong();
    return u32(n);
}

u32 Total(u32 a, u32 b) { return Checked(u64(a) + b); }

// Returns the address of the text, not of the block. Capacities below 128 sit in the single byte
// before the text; larger ones take four bytes with the top bit set. Both have one extra unit for
// the terminator. A 16-bit block for 5 units takes 2 + 12 bytes, a narrow one for 128 takes 4 +
// 129.
template <class T> T* NewBlock(u32 capacity)
{
    if (capacity > kMaxCapacity)
        TooLong();
    const size_t header = capacity < 128 ? sizeof(T) : 4;
    u8* block = static_cast<u8*>(::operator new(header + (size_t(capacity) + 1) * sizeof(T)));
    if (capacity < 128)
    {
        block[0] = 0;
        block[header - 1] = u8(capacity);
    }
    else
        ClassicStoreU32(block, capacity | 0x80000000u);
    return reinterpret_cast<T*>(block + header);
}

// The byte before the text holds either a short capacity below 128 or the flagged top byte of a
// long one, so bit 7 tells them apart. This relies on ClassicStoreU32 putting the top byte last.
template <class T> bool LongHeader(const T* text) { return reinterpret_cast<const u8*>(text)[-1] & 0x80; }

// Must mirror the header sizes of NewBlock, since operator delete needs the address that operator
// new returned.
template <class T> void* BlockStart(T* text)
{
    return reinterpret_cast<u8*>(text) - (LongHeader(text) ? 4 : sizeof(T));
}

// Going through u8 keeps bytes above 127 positive, so they sort after ASCII.
inline u32 UnitValue(char c) { return u8(c); }
inline u32 UnitValue(char16_t c) { return c; }

template <class T, class Fold>
int CompareUnits(const TClassicView<T>& a, const TClassicView<T>& b, u32 limit, Fold fold)
{
    u32 na = a.m_Length, nb = b.m_Length;
    // With a limit, exactly that many units are compared, and a text shorter than the limit gives
    // -1 even when both are equal. Without one, a text that is a prefix of the other sorts first.
    if (limit)
    {
        if (na < limit || nb < limit)
            return -1;
        na = nb = limit;
    }
    const u32 n = na < nb ? na : nb;
    for (u32 i = 0; i < n; ++i)
    {
        const u32 x = fold(UnitValue(a.m_Text[i])), y = fold(UnitValue(b.m_Text[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return na < nb ? -1 : na > nb ? 1 : 0;
}

u32 SameUnit(u32 unit) { return unit; }

} // namespace

/*
================
TClassicStringCore
================
*/

template <class T> u32 TClassicStringCore<T>::Capacity() const
{
    if (LongHeader(m_Text))
        return ClassicLoadU32(reinterpret_cast<const u8*>(m_Text) - 4) & 0x7FFFFFFFu;
    return reinterpret_cast<const u8*>(m_Text)[-1];
}

template <class T> void TClassicStringCore<T>::Free()
{
    if (m_Text != TClassicUnit<T>::EmptyText())
        ::operator delete(BlockStart(m_Text));
    m_Length = 0;
    m_Text = TClassicUnit<T>::EmptyText();
}

// Makes room for n units and leaves the length alone; it never shrinks. When a HandBack is given,
// the replaced block goes to it instead of being freed, so pointers into the old text stay
// readable while it lives. Without keepContents the units are undefined until the caller writes
// them.
template <class T> void TClassicStringCore<T>::Reserve(u32 n, bool keepContents, HandBack* handBack)
{
    if (handBack)
    {
        assert(!handBack->m_Block);
        // Set even when no new block is needed, because Prepend reads the old text through it in
        // both cases.
        handBack->m_OldText = m_Text;
    }
    if (m_Length >= n || Capacity() >= n)
        return;
    T* text = NewBlock<T>(n);
    if (keepContents)
        std::memcpy(text, m_Text, size_t(m_Length) * sizeof(T));
    // The old length still applies here, and n is larger than it, so this index is inside the new
    // block.
    text[m_Length] = 0;
    if (m_Text != TClassicUnit<T>::EmptyText())
    {
        void* old = BlockStart(m_Text);
        if (handBack)
            handBack->m_Block = old;
        else
            ::operator delete(old);
    }
    m_Text = text;
}

// Without fill, added units hold whatever the block contained, and the caller is expected to have
// written or to write them.
template <class T> void TClassicStringCore<T>::SetLength(u32 n, bool fill, T fillChar)
{
    const u32 old = m_Length;
    Reserve(n, true);
    if (fill)
        for (u32 i = old; i < n; ++i)
            m_Text[i] = fillChar;
    SetLengthUnchecked(n);
}

// Keeps the block, so a string that is emptied and rebuilt does not allocate again until it
// outgrows it.
template <class T> void TClassicStringCore<T>::Truncate(u32 n)
{
    if (n < m_Length)
        SetLengthUnchecked(n);
}

template <class T> void TClassicStringCore<T>::KeepRight(u32 n)
{
    if (n >= m_Length)
        return;
    // Source and target overlap when more than half is kept: \"hello\" with n = 3 becomes \"llo\".
    std::memmove(m_Text, m_Text + (m_Length - n), size_t(n) * sizeof(T));
    SetLengthUnchecked(n);
}

// The range includes the terminator. Addresses are compared as integers because ordering pointers
// into unrelated blocks is not defined by the language.
template <class T> bool TClassicStringCore<T>::Holds(const T* p) const
{
    if (m_Text == TClassicUnit<T>::EmptyText())
        return false;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(m_Text);
    const uintptr_t end = begin + (size_t(Capacity()) + 1) * sizeof(T);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return at >= begin && at < end;
}

// A source inside the old block stays readable: Reserve hands the old block back and it is
// freed only when the copy is done.
template <class T> void TClassicStringCore<T>::Assign(const View& source)
{
    const u32 n = source.m_Length;
    HandBack old;
    Reserve(n, false, &old);
    // If the block was large enough, the source may overlap the target in it, which memcpy does
    // not allow.
    std::memmove(m_Text, source.m_Text, size_t(n) * sizeof(T));
    SetLengthUnchecked(n);
}

// Growth is exact, so a long run of appends copies the text again and again unless the caller
// reserves ahead, as the log's buffer does. Appending a string to itself works: the view still
// points to the old text, which the HandBack holds.
template <class T> void TClassicStringCore<T>::Append(const View& source)
{
    if (!source.m_Length)
        return;
    const u32 n = Total(m_Length, source.m_Length);
    HandBack old;
    Reserve(n, true, &old);
    std::memmove(m_Text + m_Length, source.m_Text, size_t(source.m_Length) * sizeof(T));
    SetLengthUnchecked(n);
}

// The unit is passed by value, so it may come from this string even though Reserve can free the
// old block.
template <class T> void TClassicStringCore<T>::AppendChar(T c)
{
    const u32 n = Total(m_Length, 1);
    Reserve(n, true);
    m_Text[m_Length] = c;
    SetLengthUnchecked(n);
}

template <class T> void TClassicStringCore<T>::Prepend(const View& source)
{
    if (!source.m_Length)
        return;
    if (Holds(source.m_Text))
    {
        // Moving the own text would move the source under it.
        TClassicStringCore copy;
        copy.Assign(source);
        // The copy has a block of its own, so Holds fails in the nested call and the recursion
        // ends there.
        Prepend(copy.GetView());
        return;
    }
    const u32 old = m_Length;
    const u32 n = Total(old, source.m_Length);
    HandBack oldBlock;
    Reserve(n, false, &oldBlock);
    // The old text has to move to its final place before the source is copied over the front.
    // Reserve did not copy it, which saves moving it twice.
    std::memmove(m_Text + source.m_Length, oldBlock.m_OldText, size_t(old) * sizeof(T));
    std::memcpy(m_Text, source.m_Text, size_t(source.m_Length) * sizeof(T));
    SetLengthUnchecked(n);
}

template <class T> int TClassicStringCore<T>::Compare(const View& other, u32 limit) const
{
    return CompareUnits(GetView(), other, limit, SameUnit);
}

template <class T> int TClassicStringCore<T>::CompareNoCase(const View& other, u32 limit) const
{
    return CompareUnits(GetView(), other, limit, ClassicFoldCase);
}

template <class T> void TClassicStringCore<T>::MoveFrom(TClassicStringCore& other)
{
    // Without this test, Free would discard the very text that is to be moved.
    if (&other == this)
        return;
    Free();
    m_Length = other.m_Length;
    m_Text = other.m_Text;
    other.m_Length = 0;
    other.m_Text = TClassicUnit<T>::EmptyText();
}

// The member bodies are in this file, so other files link against these two instantiations.
template class TClassicStringCore<char>;
template class TClassicStringCore<char16_t>;

/*
================
Narrowing and widening
================
*/

static u32 UnitsBeforeZero(const char16_t* text, u32 n)
{
    u32 i = 0;
    while (i < n && text[i])
        ++i;
    return i;
}

// Units 0..254 keep their value; 255 and above become '_' (255 too, as the original runtime did).
static void NarrowInto(CClassicString& out, u32 at, const char16_t* text, u32 n)
{
    // Present contents need copying only when the new text is put behind them.
    out.Reserve(Total(at, n), at != 0);
    char* d = out.Data() + at;
    for (u32 i = 0; i < n; ++i)
        d[i] = text[i] < 255 ? char(text[i]) : '_';
    out.SetLength(at + n);
}

void CClassicString::AppendWide(const CClassicStringIntView& wide)
{
    NarrowInto(*this, m_Length, wide.m_Text, UnitsBeforeZero(wide.m_Text, wide.m_Length));
}

void CClassicString::AssignWideText(const char16_t* text)
{
    const CClassicStringIntView wide(text);
    NarrowInto(*this, 0, wide.m_Text, wide.m_Length);
}

void CClassicStringInt::ToNarrow(CClassicString& out) const
{
    NarrowInto(out, 0, m_Text, UnitsBeforeZero(m_Text, m_Length));
}

CClassicString CClassicStringInt::GetNarrow() const
{
    CClassicString out;
    ToNarrow(out);
    return out;
}

bool CClassicStringInt::ToAscii(CClassicString& out) const { return ToAsciiReplace(out, *this, '_'); }

// Units from 128 up are replaced, or dropped when the replacement is zero. The result tells
// whether that happened, not whether the conversion succeeded: units 61, E9, 62 (hex) give \"a_b\"
// or \"ab\", and true in both cases.
bool CClassicStringInt::ToAsciiReplace(CClassicString& out, const CClassicStringIntView& text, char replacement)
{
    const u32 n = UnitsBeforeZero(text.m_Text, text.m_Length);
    out.Reserve(n, false);
    char* d = out.Data();
    u32 w = 0;
    bool changed = false;
    for (u32 i = 0; i < n; ++i)
    {
        if (text.m_Text[i] < 128)
            d[w++] = char(text.m_Text[i]);
        else
        {
            changed = true;
            if (replacement)
                d[w++] = replacement;
        }
    }
    out.SetLength(w);
    return changed;
}

static bool HasUtf8Mark(const CClassicStringView& text)
{
    return text.m_Length >= 3 && u8(text.m_Text[0]) == 0xEF && u8(text.m_Text[1]) == 0xBB && u8(text.m_Text[2]) == 0xBF;
}

// Text that starts with the UTF-8 mark is decoded; otherwise bytes become units of the same value.
// The cast to u8 matters where char is signed: byte E9 must give 00E9, not FFE9.
void CClassicStringInt::AssignNarrow(const CClassicStringView& narrow)
{
    if (HasUtf8Mark(narrow))
    {
        AssignUtf8(narrow);
        return;
    }
    HandBack old;
    Reserve(narrow.m_Length, false, &old);
    for (u32 i = 0; i < narrow.m_Length; ++i)
        m_Text[i] = char16_t(u8(narrow.m_Text[i]));
    SetLengthUnchecked(narrow.m_Length);
}

// Unlike AssignNarrow this does not look for a mark, so the bytes EF BB BF would be added as three
// units.
void CClassicStringInt::AppendNarrow(const CClassicStringView& narrow)
{
    const u32 at = m_Length;
    const u32 n = Total(at, narrow.m_Length);
    HandBack old;
    Reserve(n, true, &old);
    for (u32 i = 0; i < narrow.m_Length; ++i)
        m_Text[at + i] = char16_t(u8(narrow.m_Text[i]));
    SetLengthUnchecked(n);
}

// Converts into the shared wide scratch string, so that string must not be in use by a caller. The
// limit counts units after conversion.
int CClassicStringInt::CompareNarrow(const CClassicStringView& narrow, u32 limit) const
{
    CClassicStringInt& wide = ClassicScratchStringInt();
    wide.AssignNarrow(narrow);
    return Compare(wide, limit);
}

void CClassicStringInt::EraseThrough(u32 i)
{
    // Widened so that i = 0xFFFFFFFF does not wrap to 0. For \"abcde\" and i = 1 the last three
    // units are kept, giving \"cde\".
    if (u64(i) + 1 >= m_Length)
    {
        Truncate(0);
        return;
    }
    KeepRight(m_Length - i - 1);
}

/*
================
UTF-8
================
*/

// Standard lead and continuation patterns, up to six bytes; 0 and values above 0x7FFFFFFF give
// nothing.
static u32 EncodeUtf8(char* d, u32 cp)
{
    if (cp == 0 || cp > 0x7FFFFFFFu)
        return 0;
    if (cp < 0x80)
    {
        d[0] = char(cp);
        return 1;
    }
    u32 n = cp < 0x800 ? 2 : cp <= 0xFFFF ? 3 : cp <= 0x1FFFFF ? 4 : cp <= 0x3FFFFFF ? 5 : 6;
    static const u8 kLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Fills from the last byte backwards, six bits at a time, until the remaining bits fit the
    // lead byte. 0x20AC needs three bytes: AC, then 82, then the lead E0 | 2 = E2.
    for (u32 k = n - 1; k > 0; --k, cp >>= 6)
        d[k] = char(0x80 | (cp & 0x3F));
    d[0] = char(kLead[n] | cp);
    return n;
}

void CClassicStringInt::AppendUtf8(CClassicString& out, u32 codePoint)
{
    char bytes[6];
    out.Append(CClassicStringView(bytes, EncodeUtf8(bytes, codePoint)));
}

// Sizes first, then one exact allocation: strings never grow geometrically.
static void Utf8Into(CClassicString& out, const char16_t* text, u32 length, int mark) // mark: 0 no, 1 yes, -1 when needed
{
    const u32 n = UnitsBeforeZero(text, length);
    char scratch[6];
    u64 size = 0;
    bool high = false;
    // This pass must skip and encode exactly as the writing pass below, or the reserved size would
    // not match. Units FEFF are left out so that the one mark in the output is the one written
    // here.
    for (u32 i = 0; i < n; ++i)
        if (text[i] != 0xFEFF)
        {
            size += EncodeUtf8(scratch, text[i]);
            high |= text[i] >= 128;
        }
    // Empty text gets no mark, even when one is asked for.
    const bool withMark = n > 0 && (mark > 0 || (mark < 0 && high));
    const u32 total = Checked(size + (withMark ? 3 : 0));
    out.Reserve(total, false);
    char* d = out.Data();
    if (withMark)
    {
        d[0] = char(0xEF), d[1] = char(0xBB), d[2] = char(0xBF);
        d += 3;
    }
    for (u32 i = 0; i < n; ++i)
        if (text[i] != 0xFEFF)
            d += EncodeUtf8(d, text[i]);
    out.SetLength(total);
}

void CClassicStringInt::ToUtf8(CClassicString& out, bool withBom) const { Utf8Into(out, m_Text, m_Length, withBom ? 1 : 0); }

// ASCII text stays unmarked and other text gets the mark, so AssignNarrow can decode either form
// correctly.
void CClassicStringInt::ToUtf8Marked(CClassicString& out) const { Utf8Into(out, m_Text, m_Length, -1); }

// Returns the next code point and advances the cursor. Malformed bytes and FEFF are skipped. Zero
// means the end or a zero byte, which is consumed, so callers stop at either.
u32 CClassicStringInt::NextUtf8CodePoint(const char*& cursor, const char* end)
{
    while (cursor < end)
    {
        const u8 lead = u8(*cursor);
        if (lead == 0)
        {
            ++cursor;
            return 0;
        }
        if (lead < 0x80)
        {
            ++cursor;
            return lead;
        }
        // For example E0 80 AF is refused because 80 is below A0; C0 and C1 can start nothing but
        // overlong forms and are skipped as leads.
        u32 extra, cp, lowest = 0x80; // lowest second byte: refuses the overlong forms
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1, cp = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2, cp = lead & 0x0F, lowest = lead == 0xE0 ? 0xA0 : 0x80;
        else if (lead >= 0xF0 && lead <= 0xF7)
            extra = 3, cp = lead & 0x07, lowest = lead == 0xF0 ? 0x90 : 0x80;
        else if (lead >= 0xF8 && lead <= 0xFB)
            extra = 4, cp = lead & 0x03, lowest = lead == 0xF8 ? 0x88 : 0x80;
        else if (lead == 0xFC || lead == 0xFD)
            extra = 5, cp = lead & 0x01, lowest = lead == 0xFC ? 0x84 : 0x80;
        else
        {
            ++cursor; // stray continuation byte, C0, C1, FE, FF
            continue;
        }
        // The lead and its continuation bytes must all lie before end: E2 82 at the end leaves 2
        // bytes where more than 2 are needed.
        bool valid = u64(end - cursor) > extra;
        for (u32 k = 1; valid && k <= extra; ++k)
        {
            const u8 c = u8(cursor[k]);
            valid = c >= (k == 1 ? lowest : 0x80) && c <= 0xBF;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid)
        {
            // Skips just the lead byte, so in E2 41 the letter A is still read.
            ++cursor;
            continue;
        }
        cursor += extra + 1;
        if (cp != 0xFEFF)
            return cp;
    }
    return 0;
}

void CClassicStringInt::AssignUtf8(const CClassicStringView& utf8)
{
    const char* const end = utf8.m_Text + utf8.m_Length;
    u64 units = 0;
    for (const char* p = utf8.m_Text;;)
    {
        const u32 cp = NextUtf8CodePoint(p, end);
        if (!cp)
            break;
        // Values above 0x10FFFF count as one unit because they are written as FFFD below. Both
        // passes must agree on these sizes.
        units += (cp > 0xFFFF && cp <= 0x10FFFF) ? 2 : 1;
    }
    HandBack old;
    Reserve(Checked(units), false, &old);
    char16_t* d = m_Text;
    for (const char* p = utf8.m_Text;;)
    {
        const u32 cp = NextUtf8CodePoint(p, end);
        if (!cp)
            break;
        // Values beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // splits into 0x3D and 0x200 and gives D83D DE00.
        if (cp <= 0xFFFF)
            *d++ = char16_t(cp);
        else if (cp <= 0x10FFFF)
        {
            *d++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *d++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            *d++ = 0xFFFD;
    }
    SetLengthUnchecked(u32(units));
}

/*
================
Log-line builders and number text
================
*/

// Sign, prefix and digits with the group separators; at most 1 + 2 + 8 + 1 blanks.
static u32 IntBody(char* out, u32 value, bool grouping, bool hex, bool prefix)
{
    char digits[16];
    const bool negative = !hex && s32(value) < 0;
    // Unsigned negation also covers the lowest s32: 0x80000000 gives the magnitude 2147483648
    // without signed overflow.
    const u32 magnitude = negative ? 0u - value : value;
    const u32 nd = u32(std::to_chars(digits, digits + sizeof digits, magnitude, hex ? 16 : 10).ptr - digits);
    char* p = out;
    if (negative)
        *p++ = '-';
    if (hex && prefix)
        *p++ = '0', *p++ = 'x';
    const u32 group = hex ? 4 : 3;
    for (u32 i = 0; i < nd; ++i)
    {
        // Groups are counted from the right end: 1234567 has seven digits, so blanks go before
        // indexes 1 and 4, giving \"1 234 567\"; in hex 12345 becomes \"1 2345\".
        if (grouping && i > 0 && (nd - i) % group == 0)
            *p++ = ' ';
        *p++ = ClassicAsciiUpper(digits[i]);
    }
    return u32(p - out);
}

void CClassicString::SetIntEx(u32 value, bool grouping, u32 minWidth, bool zeroFill, bool hex, bool prefix)
{
    char body[32];
    const u32 n = IntBody(body, value, grouping, hex, prefix);
    // The width is a minimum and cuts nothing off. Fill goes to the left of the complete body, so
    // 42 with width 5 and zero fill gives \"00042\".
    const u32 width = n > minWidth ? n : minWidth;
    Reserve(width, false);
    std::memset(m_Text, zeroFill ? '0' : ' ', width - n);
    std::memcpy(m_Text + (width - n), body, n);
    SetLengthUnchecked(width);
}

void CClassicString::SetInt(s32 value, bool grouping, u32 minWidth) { SetIntEx(u32(value), grouping, minWidth, false, false, false); }

CClassicString& CClassicString::operator<<(s32 value)
{
    char body[32];
    Append(View(body, IntBody(body, u32(value), true, false, false)));
    return *this;
}

// printf's "%.<digits>g" as in the C locale. A float's exact decimal form has fewer than 120
// significant digits, so a larger precision prints the same text.
static u32 FloatText(char (&out)[160], float value, u32 digits)
{
    // The 160 characters hold 120 digits with a sign, a point and leading zeros or an exponent, so
    // the conversion cannot run out of room.
    const int precision = digits > 120 ? 120 : int(digits);
    return u32(std::to_chars(out, out + sizeof out, double(value), std::chars_format::general, precision).ptr - out);
}

void CClassicString::SetFloat(float value, u32 digits)
{
    char text[160];
    Assign(View(text, FloatText(text, value, digits)));
}

CClassicString& CClassicString::operator<<(float value)
{
    char text[160];
    // Three significant digits, so 1234.5 is logged as 1.23e+03.
    Append(View(text, FloatText(text, value, 3)));
    return *this;
}

/*
================
Parsing
================
*/

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without blanks, tabs, CR and LF, up to the first zero byte (the C library read it
// as zero-terminated).
static void WithoutBlanks(const CClassicString& text, CClassicString& out)
{
    // Blanks inside the text go as well, so grouped output such as \"1 234 567\" reads back as one
    // number.
    out.Reserve(text.Length(), false);
    char* d = out.Data();
    u32 w = 0;
    for (u32 i = 0; i < text.Length() && text.Text()[i]; ++i)
        if (!IsBlank(text.Text()[i]))
            d[w++] = text.Text()[i];
    out.SetLength(w);
}

// Reads digits from p and leaves p at the first character that is none; with a null end the
// terminator stops it. Results saturate at cap, unless cap is kClassicDigitsWrap, which lets them
// wrap modulo 2^64. The test runs before the multiplication: with cap 100 and base 10, 99 followed
// by another digit gives 100, since 99 exceeds (100 - d) / 10.
u64 ClassicReadDigits(const char*& p, const char* end, u32 base, u64 cap, bool* any)
{
    u64 value = 0;
    const char* start = p;
    for (int d; (!end || p < end) && (d = ClassicDigitValue(*p, base)) >= 0; ++p)
        value = cap != kClassicDigitsWrap && (cap < u64(d) || value > (cap - u64(d)) / base) ? cap : value * base + u64(d);
    if (any)
        *any = p != start;
    return value;
}

// What the C library's number readers skip besides the blanks already removed.
static const char* SkipFormFeeds(const char* p)
{
    while (*p == '\f' || *p == '\v')
        ++p;
    return p;
}

bool CClassicString::ParseUInt(u32& out, bool hex) const
{
    CClassicString t;
    WithoutBlanks(*this, t);
    // Set before the first return, so a failed parse leaves zero.
    out = 0;
    if (t.IsEmpty())
        return false;
    const char* p = SkipFormFeeds(t.Text());
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const u32 base = hex ? 16 : 10;
    // The prefix is skipped only when a hex digit follows; otherwise its zero is read as the
    // number.
    if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && ClassicDigitValue(p[2], 16) >= 0)
        p += 2;
    const u64 cap = hex ? 0xFFFFFFFFull : 0x80000000ull;
    // One above the cap, so that a value equal to the cap can be told from a larger, saturated
    // one.
    const u64 magnitude = ClassicReadDigits(p, nullptr, base, cap + 1);
    // In decimal \"3000000000\" gives 0x7FFFFFFF and \"-2147483648\" gives 0x80000000; in hex
    // \"-1\" gives 0xFFFFFFFF.
    if (hex) // strtoul: saturates, else negates modulo 2^32
        out = magnitude > cap ? 0xFFFFFFFFu : negative ? 0u - u32(magnitude) : u32(magnitude);
    else // atoi, saturating at the s32 bounds
        out = negative ? (magnitude >= 0x80000000ull ? 0x80000000u : 0u - u32(magnitude))
                       : (magnitude > 0x7FFFFFFFull ? 0x7FFFFFFFu : u32(magnitude));
    // A nonzero value counts as valid whatever follows the digits, so \"12abc\" gives 12. Zero is
    // accepted only when the remaining text is nothing but zeros, which tells \"00\" from \"abc\".
    if (out)
        return true;
    for (u32 i = 0; i < t.Length(); ++i)
        if (t.Text()[i] != '0')
            return false;
    return true;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest prefix of [sign] digits [. digits] [(e|E|d|D) [sign] digits], with the exponent
// letter as 'e'; empty when it holds no digit.
static void FloatPrefix(const CClassicString& t, CClassicString& out)
{
    const char* p = SkipFormFeeds(t.Text());
    out.Reserve(t.Length(), false);
    char* d = out.Data();
    u32 w = 0, digits = 0;
    if (*p == '+' || *p == '-')
        d[w++] = *p++;
    for (; IsDigit(*p); ++digits)
        d[w++] = *p++;
    if (*p == '.')
        for (d[w++] = *p++; IsDigit(*p); ++digits)
            d[w++] = *p++;
    // A point or sign without digits is no number, while \"5.\" and \".5\" are.
    if (!digits)
        w = 0;
    else if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')
    {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        // The exponent is taken only if a digit follows it, so \"2e+\" reads as 2. The letter is
        // rewritten because strtod does not know d: \"1.5d3\" becomes \"1.5e3\".
        if (IsDigit(*q))
        {
            d[w++] = 'e';
            for (++p; p < q; )
                d[w++] = *p++;
            while (IsDigit(*p))
                d[w++] = *p++;
        }
    }
    out.SetLength(w);
}

bool CClassicString::ParseFloat(float& out) const
{
    CClassicString t;
    WithoutBlanks(*this, t);
    out = 0;
    if (t.IsEmpty())
        return false;
    CClassicString number;
    FloatPrefix(t, number);
    // FloatPrefix lets just plain decimal forms through, so strtod's words for infinity and NaN
    // and its hex floats are not accepted.
    const double value = number.IsEmpty() ? 0.0 : strtod_l(number.Text(), nullptr, ClassicCLocale());
    // Values outside the float range are set to infinity by hand, since converting them directly
    // is undefined: \"1e39\" gives HUGE_VALF.
    out = value > FLT_MAX ? HUGE_VALF : value < -FLT_MAX ? -HUGE_VALF : float(value);
    // Tests the double, so a number too small for a float still counts as valid although out
    // becomes zero.
    if (value != 0.0)
        return true;
    // A zero is valid when, cut at the first exponent letter of the first kind present (d, D,
    // e, E in that order), stripped of one sign and of every '0', nothing or "." is left.
    s32 cut = -1;
    for (const char letter : {'d', 'D', 'e', 'E'})
        if ((cut = t.FindChar(letter)) >= 0)
            break;
    // For \"0.00e5\" the cut leaves \"0.00\", and removing the zeros leaves \".\", which is valid;
    // \"xyz\" keeps its letters and fails.
    if (cut >= 0)
        t.Truncate(u32(cut));
    if (!t.IsEmpty() && (t[0] == '+' || t[0] == '-'))
        t.KeepRight(t.Length() - 1);
    t.RemoveChars("0");
    return t.IsEmpty() || t.Compare(".") == 0;
}

/*
================
Search and trimming
================
*/

s32 CClassicString::FindChar(char c, u32 from) const
{
    for (u32 i = from; i < m_Length; ++i)
        if (m_Text[i] == c)
            return s32(i);
    return -1;
}

s32 CClassicString::ReverseFindChar(char c, u32 from) const
{
    // Length - 1 would wrap for an empty string. The index below is signed and 64 bits wide so
    // that it can pass zero and end the loop.
    if (!m_Length)
        return -1;
    for (s64 i = from < m_Length - 1 ? from : m_Length - 1; i >= 0; --i)
        if (m_Text[i] == c)
            return s32(i);
    return -1;
}

s32 CClassicString::Find(const CClassicStringView& what, u32 from, bool caseSensitive) const
{
    // Written as a subtraction so that from plus the length cannot overflow. An empty search text
    // is found at from, even at the very end.
    if (from > m_Length || what.m_Length > m_Length - from)
        return -1;
    for (u32 i = from; i + what.m_Length <= m_Length; ++i)
    {
        u32 k = 0;
        if (caseSensitive)
            while (k < what.m_Length && m_Text[i + k] == what.m_Text[k])
                ++k;
        else
            while (k < what.m_Length && ClassicFoldCase(u8(m_Text[i + k])) == ClassicFoldCase(u8(what.m_Text[k])))
                ++k;
        if (k == what.m_Length)
            return s32(i);
    }
    return -1;
}

bool CClassicString::CutAtChar(char c, bool removeChar)
{
    // With '=', \"name=value\" becomes \"name\" when the character is removed and \"name=\" when
    // it is kept.
    const s32 i = FindChar(c);
    if (i < 0)
        return false;
    Truncate(removeChar ? u32(i) : u32(i) + 1);
    return true;
}

bool CClassicString::CutAfterLast(char c, u32 from)
{
    // Searches backwards from from, so \"a/b/c\" cut after '/' becomes \"a/b/\".
    const s32 i = ReverseFindChar(c, from);
    if (i < 0)
        return false;
    Truncate(u32(i) + 1);
    return true;
}

// A zero byte is never part of a zero-terminated set.
static bool InSet(const char* set, char c) { return c && set && std::strchr(set, c); }

void CClassicString::TrimLeft(const char* set)
{
    u32 k = 0;
    while (k < m_Length && InSet(set, m_Text[k]))
        ++k;
    KeepRight(m_Length - k);
}

void CClassicString::TrimRight(const char* set)
{
    u32 n = m_Length;
    while (n > 0 && InSet(set, m_Text[n - 1]))
        --n;
    Truncate(n);
}

void CClassicString::RemoveChars(const char* set)
{
    u32 w = 0;
    // Compacts in place; the write index cannot pass the read index, so no unread character is
    // overwritten.
    for (u32 i = 0; i < m_Length; ++i)
        if (!InSet(set, m_Text[i]))
            m_Text[w++] = m_Text[i];
    Truncate(w);
}

template <class Change> static void ChangeCase(char* text, u32 length, u32 from, u32 count, Change change)
{
    if (from >= length)
        return;
    // Limits count to what is left without forming from + count, which could wrap for a large
    // count.
    const u32 n = count < length - from ? count : length - from;
    for (u32 i = from; i < from + n; ++i)
        text[i] = change(text[i]);
}

void CClassicString::ToUpper(u32 from, u32 count) { ChangeCase(m_Text, m_Length, from, count, ClassicAsciiUpper); }

void CClassicString::ToLower(u32 from, u32 count) { ChangeCase(m_Text, m_Length, from, count, ClassicAsciiLower); }

/*
================
URL form, identifiers, base 63
================
*/

static void UrlEncodeInto(CClassicString& out, const char* text, u32 n, bool stopAtZero)
{
    static const char kHex[] = "0123456789abcdef";
    // Reserves for the worst case, three characters for one byte, so the loop needs no checks.
    out.Reserve(Checked(u64(n) * 3), false);
    char* d = out.Data();
    u32 w = 0;
    for (u32 i = 0; i < n; ++i)
    {
        const char c = text[i];
        if (c == 0 && stopAtZero)
            break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' || c == '.' || c == '_')
            d[w++] = c;
        else if (c == ' ')
            d[w++] = '+';
        else
        {
            d[w++] = '%';
            // The cast gives an index of 0 to 15 where char is signed too; '/' becomes \"%2f\".
            d[w++] = kHex[u8(c) >> 4];
            d[w++] = kHex[u8(c) & 15];
        }
    }
    out.SetLength(w);
}

void CClassicString::UrlEncode(bool stopAtZero)
{
    const u32 skip = HasUtf8Mark(*this) ? 3 : 0;
    // The encoded form can be longer than the text, so it is built in a second string and moved
    // in. A leading UTF-8 mark is left out.
    CClassicString encoded;
    UrlEncodeInto(encoded, m_Text + skip, m_Length - skip, stopAtZero);
    *this = std::move(encoded);
}

void CClassicStringInt::UrlEncode(CClassicString& out8) const
{
    CClassicString utf8;
    // The escapes stand for UTF-8 bytes, so unit 00E9 becomes \"%c3%a9\".
    ToUtf8(utf8, false);
    UrlEncodeInto(out8, utf8.Text(), utf8.Length(), true);
}

// Filters the text in place and returns true only if nothing had to change. Characters outside the
// set are replaced, or dropped when the replacement is zero: \"a b\" with '_' gives \"a_b\" and
// false.
bool CClassicString::SanitizeIdentifier(bool stopAtZero, char replacement)
{
    bool clean = true;
    u32 w = 0;
    for (u32 i = 0; i < m_Length; ++i)
    {
        const char c = m_Text[i];
        if (c == 0 && stopAtZero)
        {
            clean = false;
            break;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || InSet("%+-.@_", c))
            m_Text[w++] = c;
        else
        {
            clean = false;
            if (replacement)
                m_Text[w++] = replacement;
        }
    }
    Truncate(w);
    return clean;
}

static const char kBase63[] = "_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Must stay the inverse of kBase63: '_' is 0, digits start at 1, lower case at 11 and upper case
// at 37.
static u32 Base63Value(char c)
{
    if (IsDigit(c))
        return u32(c - '0') + 1;
    if (c >= 'a' && c <= 'z')
        return u32(c - 'a') + 11;
    if (c >= 'A' && c <= 'Z')
        return u32(c - 'A') + 37;
    return 0; // '_' and characters outside the alphabet
}

// Treats the bytes as one number, least significant byte first, and writes its base 63 digits in
// the same order. Zero bytes at the top are dropped, so the text does not record n: the bytes 5
// and 5, 0 both give \"4\". No bytes, or zeros alone, give an empty string.
void CClassicString::EncodeBase63(const void* bytes, u32 n)
{
    // The division below destroys its input, so it works on a copy, which also lets the bytes come
    // from this string.
    std::unique_ptr<u8[]> number(new u8[n ? n : 1]);
    if (n)
        std::memcpy(number.get(), bytes, n);
    u32 top = n;
    while (top > 0 && !number[top - 1])
        --top;
    // ceil(8n / log2 63) digits at the most; 8 / log2 63 = 1.33840
    Reserve(u32(u64(top) * 13384 / 10000 + 1), false);
    u32 count = 0;
    while (top > 0)
    {
        // One long division by 63, from the top byte down. Bytes 00 01 are 256, which leaves 4
        // with remainder 4, so the digits are 4 and 4 and the text is \"33\".
        u32 remainder = 0;
        for (u32 i = top; i-- > 0;)
        {
            const u32 v = remainder * 256 + number[i];
            number[i] = u8(v / 63);
            remainder = v % 63;
        }
        m_Text[count++] = kBase63[remainder];
        while (top > 0 && !number[top - 1])
            --top;
    }
    SetLengthUnchecked(count);
}

// Rebuilds the number from the last, most significant digit: multiply by 63, then add. On entry
// inOutSize is the room in out, on return the bytes used without zeros at the top, which the
// caller must restore from a known size. It fails when the number needs more room.
bool CClassicString::DecodeBase63(void* out, u32& inOutSize) const
{
    u8* number = static_cast<u8*>(out);
    const u32 size = inOutSize;
    std::memset(number, 0, size);
    u32 used = 0;
    for (u32 i = m_Length; i-- > 0;)
    {
        u32 carry = Base63Value(m_Text[i]);
        for (u32 k = 0; k < used; ++k)
        {
            // At most 255 * 63 + 62 = 16127, so the carry stays below 63 and fits a byte. For
            // \"33\" the 4 becomes 256: byte 0, carry 1.
            const u32 v = number[k] * 63u + carry;
            number[k] = u8(v);
            carry = v >> 8;
        }
        if (carry)
        {
            if (used == size)
            {
                inOutSize = used;
                return false;
            }
            number[used++] = u8(carry);
        }
    }
    inOutSize = used;
    return true;
}
