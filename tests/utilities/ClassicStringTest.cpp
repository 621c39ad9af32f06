/*
 * Checks the 8-bit CClassicString and the 16-bit CClassicStringInt: how they store and grow their
 * text, and how they convert, parse, search, edit and encode it. Most tests run a table of inputs
 * against expected text or return values, read back through S and W. Several outputs start with
 * old content to show that it is replaced. The number checks are plain functions shared by two
 * sets of tests, one in the locale the program has and one under a comma-decimal locale.
 */
#include "utilities/ClassicString.h"

#include "ClassicTestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
// The capacity header ends right before the first unit, so this byte belongs to it for both unit
// sizes. The pointer must come from a string's Text().
u8 ByteBeforeText(const void* text) { return static_cast<const u8*>(text)[-1]; }
} // namespace

TEST(ClassicString, capacity_header_is_one_or_two_bytes_below_128_and_four_from_128)
{
    CClassicString s8;
    CClassicStringInt s16;
    EXPECT_EQ(s8.Capacity(), 0u);
    EXPECT_EQ(s16.Capacity(), 0u);
    EXPECT_EQ(CClassicString().Text(), s8.Text()) << "empty strings share one text";

    s8.Reserve(127);
    s16.Reserve(127);
    EXPECT_EQ(s8.Capacity(), 127u);
    EXPECT_EQ(s16.Capacity(), 127u);
    EXPECT_EQ(ByteBeforeText(s8.Text()), 127);
    EXPECT_EQ(ByteBeforeText(s16.Text()), 127);

    s8.Reserve(128);
    s16.Reserve(128);
    EXPECT_EQ(s8.Capacity(), 128u);
    EXPECT_EQ(s16.Capacity(), 128u);
    // From 128 on, the top bit of the four-byte header is a flag and the rest is the capacity:
    // 0x80000000 + 128. The short header stops at 127, which keeps its own top bit clear and the
    // two forms distinct.
    EXPECT_EQ(ClassicLoadU32(s8.Text() - 4), 0x80000080u);
    EXPECT_EQ(ClassicLoadU32(reinterpret_cast<const u8*>(s16.Text()) - 4), 0x80000080u);

    s8.Free();
    EXPECT_EQ(s8.Text(), CClassicString().Text());
    EXPECT_EQ(s8.Length(), 0u);
}

TEST(ClassicString, grows_to_exactly_the_size_needed_and_keeps_its_text)
{
    CClassicString s("abc");
    EXPECT_EQ(s.Capacity(), 3u);
    s.Append("defg");
    EXPECT_EQ(S(s), "abcdefg");
    EXPECT_EQ(s.Capacity(), 7u);
    s.Truncate(2);
    EXPECT_EQ(s.Capacity(), 7u) << "shrinking never reallocates";
    EXPECT_EQ(s.Text()[2], '\0');
    s.SetLength(5, true, '.');
    EXPECT_EQ(S(s), "ab...");
    s.KeepRight(2);
    EXPECT_EQ(S(s), "..");
    s.AppendChar('x');
    EXPECT_EQ(S(s), "..x");

    CClassicStringInt w(u"hello");
    // The unit at the index is erased too: through 1 drops "he", then through 2 drops the three
    // units left.
    w.EraseThrough(1);
    EXPECT_EQ(W(w), u"llo");
    w.EraseThrough(2);
    EXPECT_EQ(W(w), u"");
}

// Sources inside the target's own text: the result is right and, under AddressSanitizer, no
// freed block is read.
TEST(ClassicString, assign_append_and_prepend_from_the_own_text)
{
    struct Case
    {
        const char* start;
        bool spare; // capacity left, so no reallocation
        int op;     // 0 assign, 1 append, 2 prepend
        u32 from, length;
        const char* expected;
    };
    // With spare capacity, prepending shifts the text within its block and the source moves with
    // it: for offset 4 and length 2, "ef" stands at offset 6 once the text has made room. Without
    // spare capacity, the source lies in the block being replaced.
    const Case cases[] = {
        {"abcdef", false, 0, 0, 6, "abcdef"}, {"abcdef", false, 0, 0, 3, "abc"},
        {"abcdef", false, 0, 2, 3, "cde"},    {"abcdef", false, 1, 0, 6, "abcdefabcdef"},
        {"abcdef", false, 1, 4, 2, "abcdefef"}, {"abcdef", true, 1, 1, 2, "abcdefbc"},
        {"abcdef", false, 2, 0, 6, "abcdefabcdef"}, {"abcdef", false, 2, 3, 3, "defabcdef"},
        {"abcdef", true, 2, 0, 2, "ababcdef"}, {"abcdef", true, 2, 4, 2, "efabcdef"},
    };
    for (const Case& c : cases)
    {
        CClassicString s(c.start);
        // Reserve comes before the view is taken, as it may move the text and leave the view
        // pointing at the old block.
        if (c.spare)
            s.Reserve(64);
        const CClassicStringView part(s.Text() + c.from, c.length);
        if (c.op == 0)
            s.Assign(part);
        else if (c.op == 1)
            s.Append(part);
        else
            s.Prepend(part);
        EXPECT_EQ(S(s), c.expected) << c.op << " " << c.from << "+" << c.length;
    }

    CClassicStringInt w(u"xyz");
    w.Append(w);
    w.Prepend(w);
    EXPECT_EQ(W(w), u"xyzxyzxyzxyz");
}

TEST(ClassicString, utf8_encoding)
{
    struct Case
    {
        std::u16string text;
        const char* plain;  // ToUtf8 without mark
        const char* marked; // ToUtf8Marked
    };
    // ToUtf8Marked puts the mark in front only when a non-ASCII unit is really encoded, so "abc"
    // and the text whose only such unit is U+FEFF get none. U+1F600 is stored as D83D DE00, and
    // each half becomes three bytes, ED A0 BD and ED B8 80.
    const Case cases[] = {
        {u"abc", "abc", "abc"},
        {u"\u00E9", "\xC3\xA9", "\xEF\xBB\xBF\xC3\xA9"},
        {u"a\uFEFFb", "ab", "ab"},                       // the mark is never encoded from the text
        {u"\u20AC", "\xE2\x82\xAC", "\xEF\xBB\xBF\xE2\x82\xAC"},
        {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80", "\xEF\xBB\xBF\xED\xA0\xBD\xED\xB8\x80"}, // units one by one
        {std::u16string(u"a\0b", 3), "a", "a"},            // stops at a zero unit
        {u"", "", ""},
    };
    for (const Case& c : cases)
    {
        const CClassicStringInt w(CClassicStringIntView(c.text.data(), u32(c.text.size())));
        CClassicString out("old");
        w.ToUtf8(out, false);
        EXPECT_EQ(S(out), c.plain);
        w.ToUtf8Marked(out);
        EXPECT_EQ(S(out), c.marked);
    }
    CClassicString out;
    CClassicStringInt(u"abc").ToUtf8(out, true);
    // The literal is split because a, b and c are hex digits and would continue the escape before
    // them.
    EXPECT_EQ(S(out), "\xEF\xBB\xBF" "abc");
    CClassicStringInt().ToUtf8(out, true);
    EXPECT_EQ(S(out), "") << "an empty text carries no mark";

    // These values sit at the edges of the encoded lengths: one byte up to 0x7F, two to 0x7FF,
    // three to 0xFFFF, four to 0x1FFFFF, five to 0x3FFFFFF and six to 0x7FFFFFFF. 0x80 gives C2
    // 80, with its upper bits in the lead byte and the lower six in the second.
    const u32 points[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x1FFFFF, 0x200000, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF};
    const char* expected[] = {"\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
                              "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80", "\xFB\xBF\xBF\xBF\xBF",
                              "\xFC\x84\x80\x80\x80\x80", "\xFD\xBF\xBF\xBF\xBF\xBF"};
    for (size_t i = 0; i < std::size(points); ++i)
    {
        out.Free();
        CClassicStringInt::AppendUtf8(out, points[i]);
        EXPECT_EQ(S(out), expected[i]) << std::hex << points[i];
    }
    CClassicStringInt::AppendUtf8(out, 0);
    EXPECT_EQ(out.Length(), 6u) << "code point 0 appends nothing";
}

TEST(ClassicString, utf8_decoding_skips_one_byte_of_each_malformed_sequence)
{
    struct Case
    {
        std::string bytes; // after the mark, which AssignNarrow needs to decode
        std::u16string text;
    };
    // After a bad lead byte, decoding resumes at the very next byte: in E2 82 41, E2 is skipped,
    // then 82 as a stray, and 'A' survives. F8 88 80 80 80 has a valid shape but means 0x200000,
    // so it becomes a single U+FFFD instead of being skipped.
    const Case cases[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"a\xC0\x80z", u"az"},                  // C0 and the stray 80
        {"\xE0\x80\x80z", u"z"},                // overlong three-byte form
        {"\xE0\xA0\x80", u"\u0800"},
        {"\x80z", u"z"},
        {"\xE2\x82", u""},                      // truncated
        {"\xE2\x82" "A", u"A"},
        {"\xFE\xFF" "A", u"A"},
        {"\xF0\x8F\xBF\xBF" "A", u"A"},         // overlong four-byte form: lead skipped, then three strays
        {"\xF0\x9F\x98\x80", u"\U0001F600"},    // stored as a surrogate pair
        {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"}, // the encoder's unit-by-unit form round-trips
        {"\xF8\x88\x80\x80\x80", u"\uFFFD"},    // beyond U+10FFFF
        {"a\xEF\xBB\xBF" "b", u"ab"},           // a mark inside the text
        {std::string("a\0b", 3), u"a"},         // a zero byte ends the text
    };
    for (const Case& c : cases)
    {
        CClassicStringInt w(u"old");
        w.AssignNarrow(V("\xEF\xBB\xBF" + c.bytes));
        EXPECT_EQ(W(w), c.text) << testing::PrintToString(c.bytes);
    }

    CClassicStringInt w;
    w.AssignNarrow("\xE9");
    EXPECT_EQ(W(w), u"\u00E9") << "without the mark each byte is one Latin-1 unit";
    w = V(std::string("a\0\xFF", 3));
    EXPECT_EQ(W(w), std::u16string(u"a\0\u00FF", 3));
    w.AppendNarrow("\xEF\xBB\xBF");
    EXPECT_EQ(w.Length(), 6u) << "AppendNarrow widens without decoding";
}

TEST(ClassicString, utf8_decoding_of_a_view_stops_at_its_length)
{
    // A buffer with no terminator: reading past it is caught by AddressSanitizer.
    const char bytes[] = {'\xEF', '\xBB', '\xBF', 'A', 'B', '\xC3', '\xA9'};
    std::unique_ptr<char[]> exact(new char[sizeof bytes]);
    std::memcpy(exact.get(), bytes, sizeof bytes);
    CClassicStringInt w;
    w.AssignNarrow(CClassicStringView(exact.get(), sizeof bytes));
    EXPECT_EQ(W(w), u"AB\u00E9");
    // Four bytes are the mark and 'A'; the six used below end after C3, the lead of a two-byte
    // sequence.
    w.AssignNarrow(CClassicStringView(exact.get(), 4));
    EXPECT_EQ(W(w), u"A");
    w.AssignNarrow(CClassicStringView(exact.get(), 6));
    EXPECT_EQ(W(w), u"AB") << "a sequence cut by the view's end is dropped";
}

TEST(ClassicString, narrowing_and_ascii)
{
    const CClassicStringInt w(CClassicStringIntView(u"A\u00FE\u00FF\u0100\u20AC\0z", 7));
    // FE is kept while FF, 0100 and 20AC become '_', and the zero unit ends the text before 'z'. A
    // byte FF that was widened is therefore not restored by narrowing.
    EXPECT_EQ(S(w.GetNarrow()), "A\xFE___");
    CClassicString s("x");
    s.AppendWide(w);
    EXPECT_EQ(S(s), "xA\xFE___");
    s.AssignWideText(u"\u00E9t\u00E9");
    EXPECT_EQ(S(s), "\xE9t\xE9");

    CClassicString out;
    // The return value tells whether a non-ASCII unit was met. ToAscii puts '_' in its place,
    // ToAsciiReplace the given character, and 0 there drops the unit.
    EXPECT_TRUE(w.ToAscii(out));
    EXPECT_EQ(S(out), "A____");
    EXPECT_TRUE(CClassicStringInt::ToAsciiReplace(out, u"\u00E9t\u00E9", 0));
    EXPECT_EQ(S(out), "t");
    EXPECT_FALSE(CClassicStringInt::ToAsciiReplace(out, CClassicStringIntView(u"abcd", 2), '?'));
    EXPECT_EQ(S(out), "ab");
}

static void CheckNumberText()
{
    struct Case
    {
        // Raw bits: decimal text reads them as a signed value, hex text as an unsigned one.
        u32 value;
        bool grouping;
        u32 width;
        bool zeroFill, hex, prefix;
        const char* text;
    };
    // Grouping puts a space between groups of three decimal or four hex digits, counted from the
    // right. The width covers sign and prefix as well, and the fill stands before them: -5 in
    // width 4 gives "00-5", 0x41 in width 6 gives "000x41". 0x80000000 has no positive s32
    // counterpart but still prints its full magnitude.
    const Case cases[] = {
        {u32(-123), true, 0, false, false, false, "-123"},
        {u32(-1234), true, 0, false, false, false, "-1 234"},
        {1234567, true, 0, false, false, false, "1 234 567"},
        {1234567, false, 9, false, false, false, "  1234567"},
        {0, true, 0, false, false, false, "0"},
        {0x80000000u, true, 0, false, false, false, "-2 147 483 648"},
        {u32(-5), false, 4, true, false, false, "00-5"},
        {0x1234ABCD, true, 0, false, true, true, "0x1234 ABCD"},
        {0x1ABCD, true, 0, false, true, false, "1 ABCD"},
        {0x41, false, 6, true, true, true, "000x41"},
        {0x41, false, 6, false, true, true, "  0x41"},
        {0xFFFFFFFF, false, 0, false, true, false, "FFFFFFFF"},
    };
    CClassicString s;
    for (const Case& c : cases)
    {
        s.SetIntEx(c.value, c.grouping, c.width, c.zeroFill, c.hex, c.prefix);
        EXPECT_EQ(S(s), c.text);
    }
    s.SetInt(-42, false, 5);
    EXPECT_EQ(S(s), "  -42");

    struct FloatCase
    {
        float value;
        u32 digits;
        const char* text;
    };
    // The count means significant digits, in the manner of %g. With 0 it works as with 1, and the
    // exact tie 2.5 goes to the even 2; 9 digits show that the float nearest 0.1 is slightly
    // larger.
    const FloatCase floats[] = {{0.5f, 3, "0.5"},         {0.123456f, 3, "0.123"}, {1234567.f, 3, "1.23e+06"},
                                {100.f, 3, "100"},        {-0.f, 3, "-0"},         {1e-5f, 2, "1e-05"},
                                {0.1f, 9, "0.100000001"}, {2.5f, 0, "2"}};
    for (const FloatCase& f : floats)
    {
        s.SetFloat(f.value, f.digits);
        EXPECT_EQ(S(s), f.text);
    }

    CClassicString line;
    line << "fps " << 12029 << " / " << 0x80000000u << " / " << 59.94f << CClassicString("!");
    EXPECT_EQ(S(line), "fps 12 029 / -2 147 483 648 / 59.9!");
}

static void CheckParseUInt()
{
    struct Case
    {
        const char* text;
        bool hex;
        u32 value;
        bool ok;
    };
    // Blanks between digits are dropped, so grouped text such as "1 000" reads back as 1000; a
    // form feed is skipped only in front, so "1\f2" stops at 1. A zero value is accepted for "00"
    // and "000" but not for "-0" or "0x0".
    const Case cases[] = {
        {" 1 2 ", false, 12, true},    {"1 000", false, 1000, true},  {"00", false, 0, true},
        {"", false, 0, false},         {" \t\r\n", false, 0, false},  {"abc", false, 0, false},
        {"-1", false, 0xFFFFFFFF, true}, {"+7x", false, 7, true},     {"-0", false, 0, false},
        {"2147483647", false, 0x7FFFFFFF, true},
        {"2147483648", false, 0x7FFFFFFF, true},      // saturated at the s32 bounds
        {"99999999999999999999", false, 0x7FFFFFFF, true},
        {"-2147483648", false, 0x80000000, true},
        {"-2147483649", false, 0x80000000, true},
        {"1A2B", true, 0x1A2B, true},  {"0x10de", true, 0x10DE, true}, {"0x0", true, 0, false},
        {"000", true, 0, true},        {"FFFFFFFF", true, 0xFFFFFFFF, true},
        {"123456789AB", true, 0xFFFFFFFF, true},      // saturated, not cut to 0x456789AB
        {"-1", true, 0xFFFFFFFF, true}, {"g", true, 0, false},
        {"\f\v12", false, 12, true},   {" \v-3", false, 0xFFFFFFFD, true}, {"\f0x1f", true, 0x1F, true}, // skipped as C does
        {"1\f2", false, 1, true},
    };
    for (const Case& c : cases)
    {
        // 77 must be overwritten even when parsing fails: the table expects 0 then.
        u32 value = 77;
        EXPECT_EQ(CClassicString(c.text).ParseUInt(value, c.hex), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

static void CheckParseFloat()
{
    struct Case
    {
        const char* text;
        float value;
        bool ok;
    };
    const float inf = HUGE_VALF;
    // D works as an exponent letter like E, and an exponent without digits is ignored, so "1e" is
    // 1. Out-of-range values still succeed, as infinity or 0. The words nan and inf, the hex form
    // and a decimal comma are refused and leave the value 0.
    const Case cases[] = {
        {"0.5", 0.5f, true},    {" -2 5 ", -25.f, true}, {"1.5e3", 1500.f, true}, {"1d3", 1000.f, true},
        {"2D-1", 0.2f, true},   {".25", 0.25f, true},    {"7.", 7.f, true},       {"1e", 1.f, true},
        {"3x", 3.f, true},      {"1e999", inf, true},    {"-1e999", -inf, true},  {"1e-50", 0.f, true},
        {"0.000", 0.f, true},   {"-", 0.f, true},        {".0", 0.f, true},       {"0e7", 0.f, true},
        {"-0.0", 0.f, true},    {"0d5e3", 0.f, true},    {"x", 0.f, false},       {"", 0.f, false},
        {"nan", 0.f, false},    {"inf", 0.f, false},     {"infinity", 0.f, false}, {"0x1p4", 0.f, false},
        {"0,5", 0.f, false},    {"\f\v1.5", 1.5f, true}, {" \v-2", -2.f, true},  {"2\f5", 2.f, true},
    };
    for (const Case& c : cases)
    {
        float value = 77.f;
        EXPECT_EQ(CClassicString(c.text).ParseFloat(value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ClassicString, number_text) { CheckNumberText(); }
TEST(ClassicString, parse_uint) { CheckParseUInt(); }
TEST(ClassicString, parse_float) { CheckParseFloat(); }

TEST(ClassicString, number_tables_hold_under_a_comma_decimal_locale)
{
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal locale installed";
    // A decimal comma must neither appear in printed numbers nor be accepted in parsed ones: "0,5"
    // is still refused.
    CheckNumberText();
    CheckParseUInt();
    CheckParseFloat();
}

TEST(ClassicString, compare)
{
    struct Case
    {
        const char* a;
        const char* b;
        u32 limit;
        int exact, noCase;
    };
    // A limit of 0 means none. With limit 2, "abc" and "abd" match; with 3, even equal texts of
    // two characters compare as less. Case folds downwards: '[' (5B) stays below 'a' (61), which
    // would not hold if 'a' were raised to 'A' (41).
    const Case cases[] = {
        {"abc", "abc", 0, 0, 0},   {"abc", "abd", 0, -1, -1}, {"abd", "abc", 0, 1, 1},   {"ab", "abc", 0, -1, -1},
        {"ABC", "abc", 0, -1, 0},  {"abc", "abd", 2, 0, 0},   {"ab", "ab", 3, -1, -1},  // shorter than the limit
        {"", "", 0, 0, 0},         {"\xE9", "e", 0, 1, 1},     {"\xC9", "\xE9", 0, -1, 0}, // unsigned; Latin-1 folds
        {"[", "a", 0, -1, -1},     {"Z", "a", 0, -1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CClassicString(c.a).Compare(c.b, c.limit), c.exact) << c.a << " " << c.b;
        EXPECT_EQ(CClassicString(c.a).CompareNoCase(c.b, c.limit), c.noCase) << c.a << " " << c.b;
    }
    EXPECT_EQ(CClassicStringInt(u"\u00C9COLE").CompareNoCase(u"\u00E9cole"), 0);
    EXPECT_EQ(CClassicStringInt(u"\u00D7").CompareNoCase(u"\u00F7"), -1) << "the multiplication sign has no case";
    EXPECT_EQ(CClassicStringInt(u"\u00E9t\u00E9").CompareNarrow("\xE9t\xE9"), 0);
    // A narrow text that starts with the mark is decoded as UTF-8; without it, as above, its bytes
    // compare as Latin-1.
    EXPECT_EQ(CClassicStringInt(u"\u00E9").CompareNarrow("\xEF\xBB\xBF\xC3\xA9"), 0);
    EXPECT_EQ(ClassicFoldCase(0xDE), 0xFEu);
    EXPECT_EQ(ClassicFoldCase(0xDF), 0xDFu);
}

TEST(ClassicString, search_cut_and_trim)
{
    const CClassicString s("a.b.c");
    EXPECT_EQ(s.FindChar('.'), 1);
    EXPECT_EQ(s.FindChar('.', 2), 3);
    EXPECT_EQ(s.FindChar('.', 9), -1);
    EXPECT_EQ(s.ReverseFindChar('.'), 3);
    // The search runs backwards from the given index, which is itself included, as the call with 0
    // shows.
    EXPECT_EQ(s.ReverseFindChar('.', 2), 1);
    EXPECT_EQ(s.ReverseFindChar('a', 0), 0);
    EXPECT_EQ(CClassicString().ReverseFindChar('\0'), -1);
    EXPECT_EQ(CClassicString().ReverseFindChar('x', 5), -1);

    const CClassicString path("Data\\Tracks\\Bench.Replay.Kvn");
    EXPECT_EQ(path.Find("Tracks"), 5);
    EXPECT_EQ(path.Find("tracks"), -1);
    EXPECT_EQ(path.Find("tracks", 0, false), 5);
    // The path has 28 characters with "Kvn" at 25, so a start at 26 misses it. An empty text is
    // found even at the end, 28, while a start beyond it finds nothing.
    EXPECT_EQ(path.Find("Kvn", 26), -1);
    EXPECT_EQ(path.Find("Kvn", 25), 25);
    EXPECT_EQ(path.Find("", path.Length()), s32(path.Length()));
    EXPECT_EQ(path.Find("a", path.Length() + 1), -1);

    CClassicString t("key=value=x");
    // The cut is at the first '='; the flag tells whether that character goes too, so the second
    // call removes the one this call leaves.
    EXPECT_TRUE(t.CutAtChar('=', false));
    EXPECT_EQ(S(t), "key=");
    EXPECT_TRUE(t.CutAtChar('=', true));
    EXPECT_EQ(S(t), "key");
    EXPECT_FALSE(t.CutAtChar('=', true));
    t = "a\\b\\c";
    // Searching back from index 2 finds the backslash at 1, not the later one at 3, and the
    // backslash found is kept.
    EXPECT_TRUE(t.CutAfterLast('\\', 2));
    EXPECT_EQ(S(t), "a\\");
    EXPECT_FALSE(t.CutAfterLast('/'));

    t = " \t x y \r\n";
    t.TrimLeft(" \t\r\n");
    EXPECT_EQ(S(t), "x y \r\n");
    t.TrimRight(" \t\r\n");
    EXPECT_EQ(S(t), "x y");
    t.RemoveChars(" ");
    EXPECT_EQ(S(t), "xy");
    t = "   ";
    t.TrimRight(" ");
    EXPECT_EQ(S(t), "");
    t = V(std::string("a\0b", 3));
    t.TrimRight("x");
    EXPECT_EQ(t.Length(), 3u) << "a zero byte is never in the set";

    t = "hello w\xE9rld";
    t.ToUpper(1, 3);
    EXPECT_EQ(S(t), "hELLo w\xE9rld");
    t.ToUpper();
    EXPECT_EQ(S(t), "HELLO W\xE9RLD") << "ASCII letters only";
    t.ToLower(6);
    EXPECT_EQ(S(t), "HELLO w\xE9rld");
    t.ToLower(99);
    EXPECT_EQ(S(t), "HELLO w\xE9rld");
}

TEST(ClassicString, url_form_and_identifiers)
{
    CClassicString s("a b&c~*-._Z9");
    s.UrlEncode(true);
    EXPECT_EQ(S(s), "a+b%26c%7e%2a-._Z9");
    s = V(std::string("\xEF\xBB\xBFx\0y", 6));
    // The flag tells whether a zero byte ends the text: false encodes it as %00, true stops in
    // front of it.
    s.UrlEncode(false);
    EXPECT_EQ(S(s), "x%00y") << "the mark is dropped, a zero byte encoded";
    s = V(std::string("x\0y", 3));
    s.UrlEncode(true);
    EXPECT_EQ(S(s), "x");

    CClassicString out("old");
    CClassicStringInt(u"caf\u00E9 \u20AC").UrlEncode(out);
    EXPECT_EQ(S(out), "caf%c3%a9+%e2%82%ac");

    struct Case
    {
        std::string text;
        bool stopAtZero;
        char replacement;
        const char* result;
        bool clean;
    };
    // The return value is false once something was dropped, replaced or cut off, including a text
    // that ends early at its zero byte. A replacement of 0 drops the character.
    const Case cases[] = {
        {"john.doe+1@mail_x-y%", true, 0, "john.doe+1@mail_x-y%", true},
        {"a b/c", true, 0, "abc", false},
        {"a b/c", true, '_', "a_b_c", false},
        {std::string("ab\0cd", 5), true, 0, "ab", false},
        {std::string("ab\0cd", 5), false, '-', "ab-cd", false},
    };
    for (const Case& c : cases)
    {
        CClassicString t(V(c.text));
        EXPECT_EQ(t.SanitizeIdentifier(c.stopAtZero, c.replacement), c.clean);
        EXPECT_EQ(S(t), c.result);
    }
}

TEST(ClassicString, base63)
{
    struct Case
    {
        std::vector<u8> bytes;
        const char* text;
    };
    // The bytes form one number, lowest byte first, written in base 63 with the lowest digit
    // first; '_' is digit 0, '0' is 1 and 'Z' is 62. {0, 1} is 256 = 4 * 63 + 4, hence "33"; FF is
    // 255 = 4 * 63 + 3, hence "23". The number 0 has no digits, so it gives an empty text.
    const Case cases[] = {
        {{}, ""}, {{0}, ""}, {{0, 0}, ""}, {{1}, "0"}, {{62}, "Z"}, {{63}, "_0"}, {{0, 1}, "33"}, {{0xFF}, "23"},
    };
    CClassicString s;
    for (const Case& c : cases)
    {
        s.EncodeBase63(c.bytes.data(), u32(c.bytes.size()));
        EXPECT_EQ(S(s), c.text);
    }

    std::mt19937 random(63);
    u8 bytes[64];
    for (u8& b : bytes)
        b = u8(random());
    // A non-zero byte at 60 followed by three zeros makes the number end at 61 bytes, whatever the
    // random values are.
    bytes[60] = 0x5A;
    bytes[61] = bytes[62] = bytes[63] = 0;
    s.EncodeBase63(bytes, sizeof bytes);
    // 64 bytes are 512 bits, and a base-63 digit carries about 5.98 of them: 512 / 5.98 is about
    // 85.6, so 86 digits suffice.
    EXPECT_LE(s.Length(), 86u);
    u8 decoded[64];
    u32 size = sizeof decoded;
    EXPECT_TRUE(s.DecodeBase63(decoded, size));
    EXPECT_EQ(size, 61u) << "trailing zero bytes are not part of the number";
    // All 64 bytes match, so decoding also fills the room past the 61 used bytes with zeros.
    EXPECT_EQ(std::memcmp(decoded, bytes, 64), 0);

    u8 one[4] = {9, 9, 9, 9};
    size = 4;
    EXPECT_TRUE(CClassicString("33!?").DecodeBase63(one, size)) << "characters outside the alphabet count as 0";
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 1);
    EXPECT_EQ(one[2], 0);
}

TEST(ClassicString, base63_decoding_never_writes_past_the_given_size)
{
    // A 127-character server token needs about 95 bytes; the caller gives 64.
    struct Guarded
    {
        // Byte arrays leave no padding between them, so a write just outside buffer changes an AA
        // in one of its neighbours.
        u8 before[16];
        u8 buffer[64];
        u8 after[16];
    } g;
    std::memset(&g, 0xAA, sizeof g);
    const CClassicString token(std::string(127, 'Z').c_str());
    u32 size = sizeof g.buffer;
    EXPECT_FALSE(token.DecodeBase63(g.buffer, size));
    EXPECT_EQ(size, 64u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(g.before[i], 0xAA);
        EXPECT_EQ(g.after[i], 0xAA);
    }
    u32 exact = 2;
    u8 two[2];
    EXPECT_TRUE(CClassicString("33").DecodeBase63(two, exact));
    exact = 1;
    EXPECT_FALSE(CClassicString("33").DecodeBase63(two, exact)) << "256 needs two bytes";
}
