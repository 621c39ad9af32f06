/*
 * Formats text printf-style or by argument position, splits 8-bit text at delimiters and
 * capitalises words. Printf-style calls meet in one routine that tries a fixed buffer first and a
 * heap block of the needed size second. Positional calls meet in one that walks the format twice,
 * to count and then to write, so format and arguments must not change in between. Working storage
 * is shared between calls, so one formatting call has to end before the next begins. Splitting
 * keeps its progress in the caller's tokenizer, not in the string.
 */
#include "utilities/ClassicFormat.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#define CLASSIC_PRIVATE_ALLOW_PRINTF
#include "utilities/ClassicPrivate.h"

/*
================
printf-style formatting
================
*/

// The C library's formatter in the C locale, whatever the process locale is; its result is
// the length it needed, or negative when it refused a conversion (an encoding error).
static int FormatCLocale(char* out, size_t size, const char* format, va_list args) __attribute__((format(__printf__, 3, 0)));
static int FormatCLocale(char* out, size_t size, const char* format, va_list args)
{
    // uselocale switches the calling thread alone, and the old locale has to be back in place
    // before returning.
    const locale_t old = uselocale(ClassicCLocale());
    va_list copy; // each try reads the arguments from the start
    va_copy(copy, args);
    const int n = vsnprintf(out, size, format, copy);
    va_end(copy);
    uselocale(old);
    return n;
}

void CClassicString::FormatV(const char* format, va_list args)
{
    static char s_Buffer[1024]; // ordinary messages allocate nothing but the result
    const int n = FormatCLocale(s_Buffer, sizeof s_Buffer, format, args);
    if (n < 0)
    {
        Truncate(0);
        return;
    }
    // n leaves out the terminator: 1023 characters still fit here, while 1024 need a heap block of
    // 1025 bytes.
    if (size_t(n) < sizeof s_Buffer)
    {
        Assign(View(s_Buffer, u32(n)));
        return;
    }
    std::unique_ptr<char[]> heap(new char[size_t(n) + 1]);
    const int m = FormatCLocale(heap.get(), size_t(n) + 1, format, args);
    // Should the second try need more than the first, only n characters were stored, so the view
    // stops there.
    Assign(m < 0 ? View() : View(heap.get(), u32(m < n ? m : n)));
}

void CClassicString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CClassicStringInt::AppendFormat(const char* format, ...)
{
    CClassicString& text = ClassicScratchString();
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    AppendNarrow(text);
}

/*
================
Positional formatter
================
*/

namespace {

// One walk over the format; with a null out it only counts the units it would produce.
struct CFormatWalk
{
    u32 m_Size;
    const char16_t* m_Wide;
    const char* m_Narrow;
    const CClassicFormatArgs& m_Args;

    // Going through u8 prevents sign extension: byte 0xE9 becomes unit 0x00E9, not 0xFFE9. The
    // wide format wins when both are set.
    char16_t Unit(u32 i) const { return m_Wide ? m_Wide[i] : char16_t(u8(m_Narrow[i])); }

    u64 Run(char16_t* out) const
    {
        // Counted in 64 bits, so that long arguments used many times cannot wrap the length.
        u64 w = 0;
        auto put = [&](char16_t c) {
            if (out)
                out[w] = c;
            ++w;
        };
        for (u32 i = 0; i < m_Size; ++i)
        {
            char16_t c = Unit(i);
            if (!c)
                break;
            if (c != '%')
            {
                put(c);
                continue;
            }
            // A lone % at the end vanishes: "50%" gives "50".
            if (++i >= m_Size || !(c = Unit(i)))
                break;
            if (c == '%')
                put('%');
            else if (c >= '1' && c <= '9')
            {
                // A single digit is read, so "%12" is argument 1 followed by a plain 2.
                const u32 k = u32(c - '1');
                const CClassicStringIntView* arg = k < m_Args.m_Count ? m_Args.m_Items[k] : nullptr;
                // Argument text goes in as it is, so a "%2" inside it is not replaced; it ends at
                // its length or at a zero unit, whichever comes first.
                if (arg)
                    for (u32 j = 0; j < arg->m_Length && arg->m_Text[j]; ++j)
                        put(arg->m_Text[j]);
                else
                    for (const char* missing = "<XXX>"; *missing; ++missing)
                        put(char16_t(*missing));
            }
            // any other pair is dropped
        }
        return w;
    }
};

} // namespace

// Built apart and swapped in at the end, so that arguments and format may be the output's own
// text (or any part of it).
void CClassicStringInt::FormatArgs(CClassicStringInt& output, u32 n, const char16_t* wideFormat, const char* narrowFormat,
                                   const CClassicFormatArgs& args)
{
    // With neither format given the size becomes 0, so no null pointer is read and the output ends
    // up empty.
    const CFormatWalk walk{wideFormat || narrowFormat ? n : 0, wideFormat, narrowFormat, args};
    // For "%1/%2" with "ab" and no second argument this counts 2 + 1 + 5 = 8 units.
    const u64 length = walk.Run(nullptr);
    CClassicStringInt result;
    result.Reserve(length > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(length), false); // refused beyond 2 GiB
    walk.Run(result.m_Text);
    result.SetLengthUnchecked(u32(length));
    output = std::move(result);
}

// The fixed-arity forms share one argument list, empty between calls.
static void FormatWithTwo(CClassicStringInt& output, u32 n, const char16_t* wide, const char* narrow,
                          const CClassicStringIntView* arg1, const CClassicStringIntView* arg2)
{
    CClassicFormatArgs& args = ClassicLastingObject<CClassicFormatArgs>();
    // With a count of 1, "%2" to "%9" are treated as missing arguments.
    args.SetCount(arg2 ? 2 : 1);
    args[0] = arg1;
    if (arg2)
        args[1] = arg2;
    CClassicStringInt::FormatArgs(output, n, wide, narrow, args);
    // The list holds pointers to the callers' views, which may be gone after this call.
    args.Clear();
}

void CClassicStringInt::Format1(CClassicStringInt& output, const CClassicStringIntView& format, const CClassicStringIntView& arg1)
{
    FormatWithTwo(output, format.m_Length, format.m_Text, nullptr, &arg1, nullptr);
}

void CClassicStringInt::Format2(CClassicStringInt& output, const CClassicStringIntView& format, const CClassicStringIntView& arg1,
                                const CClassicStringIntView& arg2)
{
    FormatWithTwo(output, format.m_Length, format.m_Text, nullptr, &arg1, &arg2);
}

// Only the format is 8-bit here; its bytes are widened one by one, while the argument is 16-bit
// already.
void CClassicStringInt::FormatNarrow1(CClassicStringInt& output, const CClassicStringView& format, const CClassicStringIntView& arg1)
{
    FormatWithTwo(output, format.m_Length, nullptr, format.m_Text, &arg1, nullptr);
}

void CClassicStringInt::FormatNarrow2(CClassicStringInt& output, const CClassicStringView& format, const CClassicStringIntView& arg1,
                                      const CClassicStringIntView& arg2)
{
    FormatWithTwo(output, format.m_Length, nullptr, format.m_Text, &arg1, &arg2);
}

/*
================
Tokenizer and words
================
*/

CClassicStringTokenizer::CClassicStringTokenizer(const char* delimiters, bool skipRepeated)
    : m_Flags(skipRepeated ? kSkipRepeated : 0), m_TokenStart(-1), m_Count(0), m_ScanPos(0),
      m_Delimiters(delimiters ? delimiters : "")
{
}

void CClassicStringTokenizer::Reset()
{
    // The skip flag and the delimiters survive, so the same tokenizer can go on to split another
    // string.
    m_Flags &= ~u32(kLastToken);
    m_TokenStart = -1;
    m_Count = 0;
    m_ScanPos = 0;
    m_Token.Truncate(0);
}

bool CClassicString::NextToken(CClassicStringTokenizer& t) const
{
    if (t.m_Count == 0)
        t.m_ScanPos = 0;
    // The bound is tested before the index. Position m_Length is the terminator, so an empty
    // string gives false at once.
    if (t.m_ScanPos > m_Length || !m_Text[t.m_ScanPos])
    {
        t.Reset();
        return false;
    }
    const char* start = m_Text + t.m_ScanPos;
    const u32 n = u32(std::strcspn(start, t.m_Delimiters)); // stops at the terminator at the latest
    t.m_TokenStart = s32(t.m_ScanPos);
    t.m_Token.Assign(View(start, n));
    ++t.m_Count;
    // Splitting "a,,b" at commas: without skipping, the scan goes from 0 to 2 to 3 and gives "a",
    // "" and "b"; with skipping it goes from 0 straight to 3 and gives "a" and "b".
    u32 pos = t.m_ScanPos + n;
    if (t.m_Flags & CClassicStringTokenizer::kSkipRepeated)
        pos += u32(std::strspn(m_Text + pos, t.m_Delimiters));
    else if (m_Text[pos])
        ++pos;
    t.m_ScanPos = pos;
    // Looking ahead lets IsLast be true while the caller still holds the final token; the call
    // after that returns false.
    if (m_Text[pos])
        t.m_Flags &= ~u32(CClassicStringTokenizer::kLastToken);
    else
        t.m_Flags |= CClassicStringTokenizer::kLastToken;
    return true;
}

static bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void CClassicString::CapitalizeWords(u32 from)
{
    if (from >= m_Length)
        return;
    // Starting inside a word leaves that word alone: "hello world" from 2 becomes "hello World".
    bool wordStart = from == 0 || IsWordSeparator(m_Text[from - 1]);
    for (u32 i = from; i < m_Length; ++i)
    {
        if (IsWordSeparator(m_Text[i]))
            wordStart = true;
        else if (wordStart)
        {
            // Only the first character of a word is tried: "(abc" stays as it is, and "foo BAR"
            // becomes "Foo BAR".
            m_Text[i] = ClassicAsciiUpper(m_Text[i]);
            wordStart = false;
        }
    }
}
