/*
 * Checks positional %1 to %9 formatting, printf-style formatting, the tokenizer and word
 * capitalisation of the classic strings. Most tests walk a table of inputs with the text each must
 * give. Results pass through W and S, which turn the two string widths into standard strings for
 * comparison. The formatters write into a string the caller owns and replace its content, so some
 * outputs start as "old"; AppendFormat adds to it instead.
 */
#include "utilities/ClassicFormat.h"

#include "ClassicTestText.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Runs the positional formatter with the given arguments (none, one, ...).
std::u16string Positional(const std::u16string& format, const std::vector<std::u16string>& arguments)
{
    std::vector<CClassicStringIntView> views;
    for (const std::u16string& a : arguments)
        views.emplace_back(a.data(), u32(a.size()));
    CClassicFormatArgs args;
    args.SetCount(u32(views.size()));
    // args keeps the address of each view, so this loop must run after the vector is complete:
    // another emplace_back could move the views.
    for (u32 i = 0; i < args.m_Count; ++i)
        args[i] = &views[i];
    CClassicStringInt out(u"old");
    CClassicStringInt::FormatArgs(out, u32(format.size()), format.data(), nullptr, args);
    return W(out);
}

} // namespace

TEST(ClassicFormat, positional_placeholders)
{
    struct Case
    {
        std::u16string format;
        std::vector<std::u16string> arguments;
        std::u16string result;
    };
    // Placeholders count from 1, and one without an argument becomes <XXX>. Of the other pairs
    // here, %% gives one percent sign while %0 and %a leave nothing; a lone percent at the end is
    // dropped.
    const Case cases[] = {
        {u"Check of %1 update failed !", {u"patch"}, u"Check of patch update failed !"},
        {u"Check of %1 update failed !", {}, u"Check of <XXX> update failed !"},
        {u"%1%2.SystemConfig.Kvn", {u"\\home\\u\\game\\", u"Default"}, u"\\home\\u\\game\\Default.SystemConfig.Kvn"},
        {u"100%%", {}, u"100%"},
        {u"%0x", {u"a"}, u"x"},
        {u"ab%", {u"a"}, u"ab"},
        {u"%a%1", {u"z"}, u"z"},
        {u"%1%1%1", {u"ab"}, u"ababab"},
        {u"[%9]", {u"a", u"b"}, u"[<XXX>]"},
        {u"%2-%1", {u"1", u"2"}, u"2-1"},
        {u"%1", {std::u16string(u"a\0b", 3)}, u"a"},     // an argument ends at a zero unit
        {std::u16string(u"a\0%1", 4), {u"x"}, u"a"},     // so does the format
        {std::u16string(u"%\0", 2), {}, u""},
        {u"", {u"x"}, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Positional(c.format, c.arguments), c.result) << testing::PrintToString(std::string(c.format.begin(), c.format.end()));

    CClassicStringInt out;
    CClassicStringInt::FormatNarrow2(out, "%1 \xE9t\xE9 %2", u"un", u"deux");
    EXPECT_EQ(W(out), u"un \u00E9t\u00E9 deux") << "narrow format bytes are Latin-1 units";
    CClassicStringInt::FormatNarrow1(out, CClassicStringView("%1%1", 2), u"cut");
    EXPECT_EQ(W(out), u"cut") << "only n units of the format are read";
    CClassicStringInt::Format2(out, u"%2 %1", u"b", u"a");
    EXPECT_EQ(W(out), u"a b");
}

// The output's own text as argument, as part of an argument, and as format: under
// AddressSanitizer none of them reads the block that the result replaces.
TEST(ClassicFormat, positional_formatter_reads_its_output_safely)
{
    CClassicStringInt out(u"a");
    CClassicStringInt::Format1(out, u"[%1]", out);
    EXPECT_EQ(W(out), u"[a]");
    // The second argument is the "a" at offset 1 of the output itself, so %1%2 yields "[a]" then
    // "a", twice. Both arguments must be read before the old block is given up.
    CClassicStringInt::Format2(out, u"%1%2%1%2", out, CClassicStringIntView(out.Text() + 1, 1));
    EXPECT_EQ(W(out), u"[a]a[a]a");
    out = u"<%1>";
    CClassicStringInt::Format1(out, out, u"long argument text");
    EXPECT_EQ(W(out), u"<long argument text>");
}

TEST(ClassicFormat, printf_style)
{
    CClassicString s("old");
    // 2.25 is exact in binary, so %5.1f meets a tie and rounds to the even digit, 2.2, then pads
    // it to five characters.
    s.Format("%s=%d (%.3g) %5.1f|%-3s|%x", "fps", -12, 0.123456, 2.25, "a", 255u);
    EXPECT_EQ(S(s), "fps=-12 (0.123)   2.2|a  |ff");

    const std::string big(5000, 'x');
    s.Format("<%s>%s", big.c_str(), s.Text()); // own text as an argument, result beyond 1024 bytes
    EXPECT_TRUE(S(s) == "<" + big + ">fps=-12 (0.123)   2.2|a  |ff");

    // Many arguments and a long result: the second try needs the argument list from the start.
    s.Format("%s %d %d %d %d %d %d %d %d %d %d %s %.1f", big.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "end", 0.5);
    EXPECT_TRUE(S(s) == big + " 1 2 3 4 5 6 7 8 9 10 end 0.5");

    CClassicStringInt w(u"x=");
    // The format and its arguments are narrow; the byte E9 is widened to one unit, not decoded as
    // UTF-8, and the result goes after "x=".
    w.AppendFormat("%d %s", 5, "\xE9");
    EXPECT_EQ(W(w), u"x=5 \u00E9");
}

TEST(ClassicFormat, printf_refusing_a_conversion_gives_an_empty_text)
{
    CClassicString s("old");
    s.Format("%lc", wint_t(0xE9)); // no narrow form in the C locale
    EXPECT_EQ(S(s), "");
}

TEST(ClassicFormat, printf_ignores_a_comma_decimal_locale)
{
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal locale installed";
    CClassicString s;
    s.Format("%.3g %f %e", 0.5, 1.25, 1e6);
    EXPECT_EQ(S(s), "0.5 1.250000 1.000000e+06");
}

TEST(ClassicFormat, tokenizer)
{
    struct Token
    {
        const char* text;
        s32 start;
        bool last;
    };
    struct Case
    {
        const char* text;
        const char* delimiters;
        bool skip;
        std::vector<Token> tokens;
    };
    // Without skipping, "a;;b" has an empty token at 2 between the delimiters. A delimiter at the
    // very end opens no further token, so "a;" gives one that is already the last. Skipping does
    // not cover the start: ";;a" still begins with an empty token at 0, then goes on at 2.
    const Case cases[] = {
        {"a;;b", ";", false, {{"a", 0, false}, {"", 2, false}, {"b", 3, true}}},
        {"a;;b", ";", true, {{"a", 0, false}, {"b", 3, true}}},
        {"a;", ";", false, {{"a", 0, true}}},
        {"", ";", false, {}},
        {";a", ";", false, {{"", 0, false}, {"a", 1, true}}},
        {";;a", ";", true, {{"", 0, false}, {"a", 2, true}}},
        {"0;12 029;x y", "; \t\r\n", true, {{"0", 0, false}, {"12", 2, false}, {"029", 5, false}, {"x", 9, false}, {"y", 11, true}}},
        {"abc", "", false, {{"abc", 0, true}}},
    };
    for (const Case& c : cases)
    {
        const CClassicString text(c.text);
        CClassicStringTokenizer t(c.delimiters, c.skip);
        // The position lives in the tokenizer, not in the const text. The false result sets it
        // back to -1 and the count to 0, so the second round must see the same tokens.
        for (int round = 0; round < 2; ++round) // after the false result it starts again
        {
            for (const Token& expected : c.tokens)
            {
                ASSERT_TRUE(text.NextToken(t)) << c.text;
                EXPECT_EQ(S(t.m_Token), expected.text) << c.text;
                EXPECT_EQ(t.m_TokenStart, expected.start) << c.text;
                EXPECT_EQ(t.IsLast(), expected.last) << c.text;
            }
            EXPECT_EQ(t.m_Count, c.tokens.size());
            EXPECT_FALSE(text.NextToken(t)) << c.text;
            EXPECT_EQ(t.m_TokenStart, -1);
            EXPECT_EQ(t.m_Count, 0u);
            EXPECT_EQ(t.m_Token.Length(), 0u);
        }
    }
}

TEST(ClassicFormat, capitalize_words)
{
    struct Case
    {
        const char* text;
        u32 from;
        const char* result;
    };
    // A letter is raised only where it begins a word: from 3 the search starts inside "hello", so
    // only "World" changes. A start at the length, 11, changes nothing. Accented bytes stay, and
    // in "1a" the digit takes the first place of the word.
    const Case cases[] = {
        {"saint  jean\tde\r\nluz", 0, "Saint  Jean\tDe\r\nLuz"},
        {"hello world", 3, "hello World"},
        {"hello world", 6, "hello World"},
        {"hello world", 11, "hello world"},
        {" \xE9t\xE9 1a", 0, " \xE9t\xE9 1a"},
    };
    for (const Case& c : cases)
    {
        CClassicString s(c.text);
        s.CapitalizeWords(c.from);
        EXPECT_EQ(S(s), c.result);
    }
}
