/*
 * Converts between UTF-8 and UTF-16, compares and folds text without regard to case, and reads and
 * writes hex. DecodeUtf8 is the base of the UTF-8 side: it gives either a valid code point or an
 * escape in U+DC80..U+DCFF for one bad byte. Utf16ToUtf8 turns those escapes back into bytes, so
 * text that is not valid UTF-8 survives the trip both ways.
 */
#include "platform/base/Text.h"

namespace platform
{

char32_t FoldCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    // Capitals here lie 0x20 below their small letters: U+00C9 becomes U+00E9.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // U+00D7 is the multiplication sign
        return c + 0x20;
    return c;
}

char32_t DecodeUtf8(std::string_view text, size_t& i)
{
    // The caller must keep i below text.size(); there is no check here.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // Returned by each failure below, with i moved by one byte only, so that decoding resumes at
    // the very next byte.
    const char32_t escaped = 0xDC00 + lead;
    size_t length;
    char32_t c;
    char32_t minimum;
    if (lead < 0x80)
    {
        ++i;
        return lead;
    }
    // C0 and C1 could only start overlong forms and leads above F4 would pass U+10FFFF, so they
    // fail like stray continuation bytes. `minimum` is the smallest code point that needs the
    // given length.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, c = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, c = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, c = lead & 0x07, minimum = 0x10000;
    else
    {
        ++i;
        return escaped;
    }
    if (text.size() - i < length)
    {
        ++i;
        return escaped;
    }
    for (size_t k = 1; k < length; ++k)
    {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
        {
            ++i;
            return escaped;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // E0 80 80 gets this far but yields 0, below 0x800. ED A0 80 yields U+D800; refusing encoded
    // surrogates also keeps the escape range free for bad bytes.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        ++i;
        return escaped;
    }
    i += length;
    return c;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const char32_t c = DecodeUtf8(text, i);
        if (c >= 0x10000)
        {
            // U+1F600 less 0x10000 is 0xF600, whose upper and lower ten bits give D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

// Does not look for surrogates; the callers keep them out. U+00E9 becomes C3 A9.
static void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char32_t unit = text[i];
        // Pairs must be tested first, or the low half of one could be taken for an escaped byte.
        // Utf8ToUtf16 writes a high half only together with its low half, so its escapes are never
        // drawn into a pair.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        }
        else if (unit >= 0xDC80 && unit <= 0xDCFF)
            out.push_back(static_cast<char>(unit - 0xDC00));
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, unit);
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t k = 0;
    while (i < a.size() && k < b.size())
        if (FoldCase(DecodeUtf8(a, i)) != FoldCase(DecodeUtf8(b, k)))
            return false;
    // Both texts must be used up: "ab" against "abc" leaves k at 2.
    return i == a.size() && k == b.size();
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    // Single units suffice, as folding changes only code points below U+0100 and leaves surrogates
    // alone.
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

std::string FoldUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const size_t start = i;
        const char32_t c = DecodeUtf8(text, i);
        const char32_t folded = FoldCase(c);
        // Encoding an escape with AppendUtf8 would write three bytes in place of the original one.
        if (folded == c)
            out.append(text.substr(start, i - start)); // keeps undecodable bytes as they are
        else
            AppendUtf8(out, folded);
    }
    return out;
}


std::string HexText(const unsigned char* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHexText(std::string_view text, unsigned char* r_bytes)
{
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size() / 2; ++i)
    {
        // '3' and 'f' give 3 and 15, joined to 0x3F.
        const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        r_bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

} // namespace platform
