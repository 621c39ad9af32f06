// The HTTP client's helpers without a server: the HTML filter and the rate meter.
#include "net/NetHttpHtml.h"
#include "net/NetHttpRateMeter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string Strip(const std::string& page, bool collapse)
{
    CClassicString text(CClassicStringView(page.data(), u32(page.size())));
    StripHtmlTags(text, collapse);
    EXPECT_EQ(text.Text()[text.Length()], '\0');
    return std::string(text.Text(), text.Length());
}

std::vector<u32> Times(const CNetRateMeter& meter)
{
    std::vector<u32> times;
    for (u32 i = 0; i < meter.GetCount(); ++i)
        times.push_back(meter.GetSample(i).m_TimeMs);
    return times;
}

} // namespace

TEST(StripHtmlTags, keeps_the_body_text_with_tags_as_blanks)
{
    struct Case
    {
        const char* page;
        bool collapse;
        const char* text;
    };
    const Case cases[] = {
        // The head and its title go; the leading blank and the tags' blanks vanish; two blanks are one.
        {"<html><head><title>Title</title></head><body> a  b </body></html>", true, "a b "},
        {"a\t\tb", true, "a\tb"},
        {"a \tb", true, "a b"},
        {"x<br>y", true, "x y"},
        {"x<br>y", false, "x y"},
        {" <p>a  b", false, "  a  b"},
        {"line1\r\n  line2", true, "line1\r\n line2"}, // line ends are always written
        {"<HEAD>hidden<BODY>shown", true, "shown"},    // names compared without case
        {"<header>x</header>y", true, ""},             // "head" is enough, "</head" is no head tag
        {"a<b", true, "a "},                           // an unterminated tag swallows the rest
        {"ab<hea", false, "ab "},                      // a name cut by the end is no head tag
        {"<body", true, ""},
        {"", true, ""},
        {"0 < 1 > 0", false, "0   0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strip(c.page, c.collapse), c.text) << c.page << (c.collapse ? " collapsed" : "");
}

TEST(CNetRateMeter, doubles_when_full_and_keeps_samples_in_time_order)
{
    CNetRateMeter meter; // no room yet
    EXPECT_EQ(meter.GetCapacity(), 0u);
    meter.Add(10, 1);
    EXPECT_EQ(meter.GetCapacity(), 2u);
    meter.Add(20, 2);
    meter.Add(30, 3);
    EXPECT_EQ(meter.GetCapacity(), 4u);
    meter.Add(40, 4);
    EXPECT_EQ(meter.GetTotal(), 100u);

    meter.Purge(3); // below 3: the two oldest
    EXPECT_EQ(Times(meter), (std::vector<u32>{3, 4}));
    EXPECT_EQ(meter.GetTotal(), 70u);
    meter.Add(50, 5);
    meter.Add(60, 6); // wraps round the ring
    EXPECT_EQ(meter.GetCapacity(), 4u);
    meter.Add(70, 7); // grows while wrapped: copied in order
    EXPECT_EQ(meter.GetCapacity(), 8u);
    EXPECT_EQ(Times(meter), (std::vector<u32>{3, 4, 5, 6, 7}));
    EXPECT_EQ(meter.GetTotal(), 250u);

    meter.Purge(0); // nothing is older than 0
    EXPECT_EQ(meter.GetCount(), 5u);
    meter.Purge(100);
    EXPECT_EQ(meter.GetCount(), 0u);
    EXPECT_EQ(meter.GetTotal(), 0u);

    CNetRateMeter sized(50);
    EXPECT_EQ(sized.GetCapacity(), 50u);
}
