// Text at the OS boundary: UTF-16 (the engine's text) to UTF-8 (the system's) and back, and the
// one case fold that every case-insensitive name comparison of the platform layer uses; hex text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform
{

// Lower-case partner of an ASCII or Latin-1 capital letter; every other code point is itself.
char32_t FoldCase(char32_t c);

// One code point of UTF-8 at text[i], moving i past it. A byte that does not start a valid
// sequence (overlong, surrogate, above U+10FFFF, truncated) decodes alone to U+DC00 + byte.
char32_t DecodeUtf8(std::string_view text, size_t& i);

// UTF-8 to UTF-16; undecodable bytes become U+DC80..U+DCFF, so any native name converts.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A lone surrogate U+DC80..U+DCFF gives back the raw byte it stands for
// (names round-trip through Utf8ToUtf16); any other lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Equal after folding: UTF-8 by decoded code points, UTF-16 unit by unit.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// The text with every code point folded.
std::string FoldUtf8(std::string_view text);

// Bytes as lower-case hex, two digits a byte.
std::string HexText(const unsigned char* bytes, size_t size);

// Two hex digits (either case) a byte into r_bytes, which holds text.size() / 2 bytes; false for an
// odd length or a character that is no hex digit, r_bytes then partly written.
bool ParseHexText(std::string_view text, unsigned char* r_bytes);

} // namespace platform
