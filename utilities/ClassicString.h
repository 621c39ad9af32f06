// The engine's two string classes: CClassicString (8-bit: ASCII, Latin-1 or UTF-8 bytes) and
// CClassicStringInt (UTF-16 units), the non-owning views their operations take, the conversions
// between the widths (UTF-8, Latin-1, ASCII), number text, URL form and base 63.
//
// Representation: {u32 length; T* text}. The text is never null and always zero-terminated at
// index length. An empty string that owns no block points at a shared static empty text of
// capacity 0. A heap text sits in a block laid out as
//     capacity header | capacity units | one zero unit
// where the header is 1 byte (8-bit) or 2 bytes (wide, capacity in the byte right before the
// text) for capacities below 128, else 4 bytes little-endian holding capacity | 0x80000000, so the
// byte right before the text tells which form it is. Strings grow to exactly the size requested:
// code that builds long texts reserves first.
//
// Not thread-safe; the scratch strings used by CompareNarrow and AppendFormat make those
// non-reentrant. Every number text here is locale-independent.
#pragma once

#include "utilities/ClassicTypes.h"

#include <cassert>
#include <cstdarg>
#include <new>

class CClassicStringTokenizer;
class CClassicFormatArgs;

// Case folding shared by every case-insensitive comparison of the engine (strings, the file-id
// tree, the path resolver): ASCII and Latin-1 upper-case letters to lower case, all else as is.
constexpr u32 ClassicFoldCase(u32 unit)
{
    return ((unit >= 'A' && unit <= 'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7)) ? unit + 0x20 : unit;
}

// ASCII-only case change, as the C library does in its default locale.
constexpr char ClassicAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 0x20) : c; }
constexpr char ClassicAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; }

// Digit reading shared by every number reader of the engine (strings, archives, member values):
// the value of c as a digit of base 10 or 16 ('a'-'f' either case), or -1.
constexpr int ClassicDigitValue(char c, u32 base)
{
    return c >= '0' && c <= '9'                      ? c - '0'
           : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
           : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
}
constexpr u64 kClassicDigitsWrap = ~0ull;
// The digits of base from p on (up to end, or a zero byte when end is null), p left after them:
// their value, or cap once it exceeds cap (kClassicDigitsWrap: modulo 2^64, so the low 32 bits
// are those of the exact value). any tells whether there was a digit.
u64 ClassicReadDigits(const char*& p, const char* end, u32 base, u64 cap, bool* any = nullptr);

// Number of units before the first zero unit; 0 for null.
template <class T> inline u32 ClassicTextLength(const T* text)
{
    u32 n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// The shared empty texts: {0 header (capacity 0), 0 terminator}; writable, because a zero is
// written at index 0 when an empty string's length is set to 0.
extern char g_ClassicEmptyText[2];
extern char16_t g_ClassicEmptyTextInt[2];

template <class T> struct TClassicUnit;
template <> struct TClassicUnit<char>
{
    static constexpr char* EmptyText() { return &g_ClassicEmptyText[1]; }
};
template <> struct TClassicUnit<char16_t>
{
    static constexpr char16_t* EmptyText() { return &g_ClassicEmptyTextInt[1]; }
};

// A non-owning {text, length} reference. Built from zero-terminated text it measures the text;
// a null pointer gives an empty view. Neither text nor length is checked against the owner.
template <class T> struct TClassicView
{
    const T* m_Text;
    u32 m_Length;

    constexpr TClassicView() : m_Text(TClassicUnit<T>::EmptyText()), m_Length(0) {}
    TClassicView(const T* text) : m_Text(text ? text : TClassicUnit<T>::EmptyText()), m_Length(ClassicTextLength(text)) {}
    TClassicView(const T* text, u32 length) : m_Text(text ? text : TClassicUnit<T>::EmptyText()), m_Length(text ? length : 0) {}
};
typedef TClassicView<char> CClassicStringView;
typedef TClassicView<char16_t> CClassicStringIntView;

// What the two string classes share: storage, assignment, concatenation and comparison.
template <class T> class TClassicStringCore
{
public:
    typedef TClassicView<T> View;

    // Filled by Reserve: the text pointer before the call and, when a new block replaced it,
    // the old block, which stays readable until this record is destroyed (it frees it then).
    struct HandBack
    {
        const T* m_OldText = nullptr;
        void* m_Block = nullptr;
        HandBack() = default;
        HandBack(const HandBack&) = delete;
        HandBack& operator=(const HandBack&) = delete;
        ~HandBack() { ::operator delete(m_Block); }
    };

    constexpr TClassicStringCore() : m_Length(0), m_Text(TClassicUnit<T>::EmptyText()) {}
    ~TClassicStringCore() { Free(); }

    u32 Length() const { return m_Length; }
    bool IsEmpty() const { return m_Length == 0; }
    const T* Text() const { return m_Text; }           // zero-terminated at Length()
    T* Data() { return m_Text; }                       // writable: Capacity() units and the terminator
    u32 Capacity() const;                              // units the block holds, terminator not counted
    View GetView() const { return View(m_Text, m_Length); }
    operator View() const { return View(m_Text, m_Length); }
    T& operator[](u32 i) { assert(i <= m_Length); return m_Text[i]; } // the terminator included
    const T& operator[](u32 i) const { assert(i <= m_Length); return m_Text[i]; }

    void Free();                                       // releases the block; empty afterwards
    // Ensures a capacity of n units, allocating exactly n when it must grow. With keepContents
    // the current text is copied into a new block; otherwise the new block's contents are
    // undefined until the caller sets the length. The length never changes here.
    void Reserve(u32 n, bool keepContents = true, HandBack* handBack = nullptr);
    void SetLength(u32 n, bool fill = false, T fillChar = T(' ')); // growth filled with fillChar when asked
    void Truncate(u32 n);                              // no effect when not longer than n
    void KeepRight(u32 n);                             // keeps the last n units

    // The sources of these may lie inside this string's own text.
    void Assign(const View& source);
    void Append(const View& source);
    void AppendChar(T c);
    void Prepend(const View& source);

    // Sign (-1, 0, 1) of the first differing unit, compared unsigned, a shorter text ranking
    // first. A limit n > 0 compares the first n units only, and gives -1 when either text is
    // shorter than n, even when both are equal.
    int Compare(const View& other, u32 limit = 0) const;
    int CompareNoCase(const View& other, u32 limit = 0) const; // folds with ClassicFoldCase

protected:
    TClassicStringCore(const TClassicStringCore&) = delete;
    TClassicStringCore& operator=(const TClassicStringCore&) = delete;
    void MoveFrom(TClassicStringCore& other);
    bool Holds(const T* p) const;                      // p points into this string's block
    void SetLengthUnchecked(u32 n) { m_Length = n; m_Text[n] = 0; }

    u32 m_Length;
    T* m_Text;
};

extern template class TClassicStringCore<char>;
extern template class TClassicStringCore<char16_t>;

// 8-bit string.
class CClassicString : public TClassicStringCore<char>
{
public:
    constexpr CClassicString() {}
    CClassicString(const char* text) { Assign(View(text)); }
    CClassicString(const CClassicStringView& view) { Assign(view); }
    CClassicString(const CClassicString& other) : TClassicStringCore() { Assign(other); }
    CClassicString(CClassicString&& other) noexcept { MoveFrom(other); }
    CClassicString& operator=(const CClassicString& other) { Assign(other); return *this; }
    CClassicString& operator=(CClassicString&& other) noexcept { MoveFrom(other); return *this; }
    CClassicString& operator=(const CClassicStringView& view) { Assign(view); return *this; }
    CClassicString& operator=(const char* text) { Assign(View(text)); return *this; }

    void AppendWide(const CClassicStringIntView& wide);       // narrowed: units 255 and above become '_'
    void AssignWideText(const char16_t* text);                // narrowed, up to the first zero unit

    // Log-line builders: grouped decimal (the value read as signed: 0x80000000 prints
    // "-2 147 483 648"), "%.3g" for floats, text as is. There is no 64-bit or double form: a
    // size_t or a double does not compile until converted.
    CClassicString& operator<<(s32 value);
    CClassicString& operator<<(u32 value) { return *this << s32(value); }
    CClassicString& operator<<(float value);
    CClassicString& operator<<(const CClassicStringView& text) { Append(text); return *this; }
    CClassicString& operator<<(const CClassicString& text) { Append(text); return *this; }
    CClassicString& operator<<(const char* text) { Append(View(text)); return *this; }
    CClassicString& operator<<(char) = delete;               // would print the code as a number

    // Search. Indices are -1 when nothing is found.
    s32 FindChar(char c, u32 from = 0) const;
    s32 ReverseFindChar(char c, u32 from = 0xFFFFFFFF) const; // last index <= from
    s32 Find(const CClassicStringView& what, u32 from = 0, bool caseSensitive = true) const;
    bool CutAtChar(char c, bool removeChar);                  // keeps what is before the first c
    bool CutAfterLast(char c, u32 from = 0xFFFFFFFF);         // keeps up to the last c <= from, c included
    void TrimLeft(const char* set);                           // set: zero-terminated list of bytes
    void TrimRight(const char* set);
    void RemoveChars(const char* set);
    void ToUpper(u32 from = 0, u32 count = 0xFFFFFFFF);       // ASCII letters only
    void ToLower(u32 from = 0, u32 count = 0xFFFFFFFF);

    // Number text. Grouping puts ' ' between groups of three decimal or four hex digits; the
    // sign and the "0x" prefix stay against the first digit; padding to minWidth goes to the far
    // left, '0' with zeroFill, else ' ' ("00-5").
    void SetInt(s32 value, bool grouping = false, u32 minWidth = 0);
    void SetIntEx(u32 value, bool grouping, u32 minWidth, bool zeroFill, bool hex, bool prefix); // "%d", "0x%X" or "%X"
    void SetFloat(float value, u32 digits);                   // "%.<digits>g"
    // Blanks, tabs, CR and LF are ignored wherever they stand; then, as the C library reads a
    // number, leading form feeds and vertical tabs are skipped. Decimal reads an optional sign and
    // digits, saturating at the s32 bounds ("-1" gives 0xFFFFFFFF); hex an optional sign and "0x"
    // and hex digits, saturating at 0xFFFFFFFF. A zero is valid only when the text is all '0'.
    // An empty text gives 0 and false.
    bool ParseUInt(u32& out, bool hex = false) const;
    // After the same blank removal and skip, the longest prefix of
    // [sign] digits [. digits] [(e|E|d|D) [sign] digits]; no "nan", "inf" or
    // hex forms. A zero result is valid when the text, cut at its exponent letter and stripped of
    // a sign and every '0', is empty or ".".
    bool ParseFloat(float& out) const;

    // printf-style formatting in the C locale (ClassicFormat.cpp); the string becomes the result,
    // or empty when the C library refuses a conversion. Arguments may point into this string.
    void FormatV(const char* format, va_list args) __attribute__((format(__printf__, 2, 0)));
    void Format(const char* format, ...) __attribute__((format(__printf__, 2, 3)));
    // Called on the string being split, which must not change between calls: the next token
    // into the tokenizer and true, or false (and the tokenizer reset) when none is left.
    bool NextToken(CClassicStringTokenizer& tokenizer) const;
    // Upper-cases (ASCII) the first byte of every word that starts at or after from; words are
    // separated by runs of ' ', '\t', '\r', '\n'.
    void CapitalizeWords(u32 from = 0);

    // URL form-encoding in place: ' ' to '+', A-Z a-z 0-9 - . _ as is, every other byte "%xx"
    // (lower-case hex). A leading EF BB BF is dropped. Without stopAtZero a zero byte gives "%00".
    void UrlEncode(bool stopAtZero);
    // Keeps A-Z a-z 0-9 % + - . @ _; other bytes become replacement, or are dropped when it is 0.
    // True when nothing was replaced or dropped and no zero byte ended the text.
    bool SanitizeIdentifier(bool stopAtZero, char replacement);
    // Base 63 over "_0-9a-zA-Z": the bytes as one little-endian number, least significant digit
    // first; zero gives the empty text.
    void EncodeBase63(const void* bytes, u32 n);
    // Decodes into out, zeroed over inOutSize bytes first; inOutSize receives the used size.
    // False when the number needs more bytes than given (out then holds its low bytes).
    bool DecodeBase63(void* out, u32& inOutSize) const;
};

// UTF-16 string. Decoded code points above U+FFFF are stored as surrogate pairs, those above
// U+10FFFF (5- and 6-byte forms) as U+FFFD.
class CClassicStringInt : public TClassicStringCore<char16_t>
{
public:
    constexpr CClassicStringInt() {}
    CClassicStringInt(const char16_t* text) { Assign(View(text)); }
    CClassicStringInt(const CClassicStringIntView& view) { Assign(view); }
    explicit CClassicStringInt(const CClassicStringView& narrow) { AssignNarrow(narrow); }
    explicit CClassicStringInt(const char* narrow) { AssignNarrow(CClassicStringView(narrow)); }
    CClassicStringInt(const CClassicStringInt& other) : TClassicStringCore() { Assign(other); }
    CClassicStringInt(CClassicStringInt&& other) noexcept { MoveFrom(other); }
    CClassicStringInt& operator=(const CClassicStringInt& other) { Assign(other); return *this; }
    CClassicStringInt& operator=(CClassicStringInt&& other) noexcept { MoveFrom(other); return *this; }
    CClassicStringInt& operator=(const CClassicStringIntView& view) { Assign(view); return *this; }
    CClassicStringInt& operator=(const char16_t* text) { Assign(View(text)); return *this; }
    CClassicStringInt& operator=(const CClassicStringView& narrow) { AssignNarrow(narrow); return *this; }
    CClassicStringInt& operator=(const char* narrow) { AssignNarrow(CClassicStringView(narrow)); return *this; }

    void EraseThrough(u32 i);                                 // removes units 0..i

    // From 8-bit: UTF-8 when the bytes start with EF BB BF (decoding exactly the view, ending
    // early at a zero byte), else Latin-1 (each byte one unit).
    void AssignNarrow(const CClassicStringView& narrow);
    void AppendNarrow(const CClassicStringView& narrow);      // each byte one unit, no decoding
    int CompareNarrow(const CClassicStringView& narrow, u32 limit = 0) const; // via AssignNarrow

    // To 8-bit, up to the first zero unit: units 0..254 as bytes, 255 and above '_'.
    void ToNarrow(CClassicString& out) const;
    CClassicString GetNarrow() const;
    // Units below 128 copied, others replaced ('_' for ToAscii) or dropped when replacement is 0;
    // stops at a zero unit. True when anything was replaced or dropped.
    bool ToAscii(CClassicString& out) const;
    static bool ToAsciiReplace(CClassicString& out, const CClassicStringIntView& text, char replacement);

    // UTF-8. Each unit up to the first zero unit is encoded as a code point of its own (so a
    // surrogate pair gives two 3-byte forms); U+FEFF is skipped; an empty text gives no mark.
    void ToUtf8(CClassicString& out, bool withBom) const;
    void ToUtf8Marked(CClassicString& out) const;             // EF BB BF only when a unit is 128 or above
    void AssignUtf8(const CClassicStringView& utf8);          // bounded; ends early at a zero byte
    static void AppendUtf8(CClassicString& out, u32 codePoint); // 1 to 6 bytes; 0 appends nothing
    // The next code point at cursor, stepping over malformed bytes (one at a time) and U+FEFF;
    // 0 at a zero byte (stepped over) or at end (not moved).
    static u32 NextUtf8CodePoint(const char*& cursor, const char* end);

    // URL form of the UTF-8 text (no mark) into out8, up to the first zero byte.
    void UrlEncode(CClassicString& out8) const;

    // printf-style formatting of an 8-bit format (CClassicString::FormatV), appended with each
    // byte widened to one unit.
    void AppendFormat(const char* format, ...) __attribute__((format(__printf__, 2, 3)));

    // The positional formatter of every message shown to the user. output is replaced by the
    // first n units of the format (wideFormat, or when null narrowFormat with bytes as units
    // 0..255, ending early at a zero unit) with "%1".."%9" replaced by argument 1..9 (copied up to
    // its length or its first zero unit, "<XXX>" when missing), "%%" by '%', and any other '%'
    // pair dropped. Arguments and format may lie inside output.
    static void FormatArgs(CClassicStringInt& output, u32 n, const char16_t* wideFormat, const char* narrowFormat,
                           const CClassicFormatArgs& args);
    static void Format1(CClassicStringInt& output, const CClassicStringIntView& format, const CClassicStringIntView& arg1);
    static void Format2(CClassicStringInt& output, const CClassicStringIntView& format, const CClassicStringIntView& arg1,
                        const CClassicStringIntView& arg2);
    static void FormatNarrow1(CClassicStringInt& output, const CClassicStringView& format, const CClassicStringIntView& arg1);
    static void FormatNarrow2(CClassicStringInt& output, const CClassicStringView& format, const CClassicStringIntView& arg1,
                              const CClassicStringIntView& arg2);
};
