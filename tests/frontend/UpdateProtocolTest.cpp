// The parts of the update conversation that show nothing: paths, answers, names, figures, and
// the spacing of the progress reports.
#include "frontend/UpdateProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

// Copies by length rather than up to a terminator, so a zero byte inside a text would show up in a
// comparison.
std::string Text(const CClassicString& text)
{
    return std::string(text.Text(), text.Length());
}

std::u16string Text(const CClassicStringInt& text)
{
    return std::u16string(text.Text(), text.Length());
}

// Several callers pass a temporary string. It lives until the end of the full expression, which
// covers the parser call but would not cover a view kept for later.
CClassicStringView View(const std::string& text)
{
    return CClassicStringView(text.data(), u32(text.size()));
}

// 64 hex digits, the length the parser requires. Nothing is hashed in these tests; the value only
// has to come back unchanged, and dropping one digit makes it invalid.
const std::string kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

} // namespace

TEST(UpdatePaths, are_built_in_one_pass_with_every_text_value_url_encoded)
{
    EXPECT_EQ(Text(UpdateCheckPath(0, "Brask", "en", "0.0.1.0", "Linux")),
              "patch/patch.php?action=0&game=Brask&lang=en&version=0.0.1.0&os=Linux&protocol=2");
    // A stored version that holds formats and parameters stays one value.
    EXPECT_EQ(Text(UpdateCheckPath(1, "My Game", "", "%s%n&action=9", "Linux")),
              "patch/patch.php?action=1&game=My+Game&lang=&version=%25s%25n%26action%3d9&os=Linux&protocol=2");
    // The id is above 2147483647, so it would come out negative if it were formatted as a signed
    // 32-bit number.
    EXPECT_EQ(Text(UpdateProgressPath(4000000000u, 42)), "patch/patch.php?action=2&id_download=4000000000&protocol=2&progress=42");
    EXPECT_EQ(Text(UpdateReportPath(3, 7, 12)), "patch/patch.php?action=3&id_download=7&protocol=2&time=12");
    EXPECT_EQ(Text(UpdateReportPath(4, 7, 0)), "patch/patch.php?action=4&id_download=7&protocol=2&time=0");
}

TEST(UpdateAnswers, the_check_answer_needs_status_0_and_a_size)
{
    struct Case
    {
        std::string body;
        bool ok;
        u32 size;
        std::string sizeText, description;
    };
    // Empty fields are skipped, so ";;0;;1234567" reads as status 0 and that size, and the
    // description is the whole rest, semicolons included. White space in the size is ignored for
    // the number but kept in its text. 4294967295 is the largest size accepted, and 4294967296 no
    // longer fits 32 bits.
    const Case cases[] = {
        {"0;0;Up to date", true, 0, "0", "Up to date"},
        {"0;1", true, 1, "1", ""},
        {";;0;;1234567;;;New; better; faster", true, 1234567, "1234567", "New; better; faster"},
        {"0; 12 34\r\n;text", true, 1234, " 12 34\r\n", "text"},
        {"0;4294967295;max", true, 4294967295u, "4294967295", "max"},
        {"1;123;refused", false, 0, "", ""},
        {"0", false, 0, "", ""},
        {"", false, 0, "", ""},
        {"abc", false, 0, "", ""},
        {"0;abc;text", false, 0, "", ""},
        {"0;-5;text", false, 0, "", ""},
        {"0;4294967296;too large for a download", false, 0, "", ""},
        {"0;99999999999999999999999;huge", false, 0, "", ""},
        {"x0;5;text", false, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        CUpdateCheckAnswer answer;
        ASSERT_EQ(ParseUpdateCheckAnswer(View(c.body), answer), c.ok) << c.body;
        // After a refusal the fields are not looked at, as nothing is promised about them.
        if (!c.ok)
            continue;
        EXPECT_EQ(answer.m_Size, c.size) << c.body;
        EXPECT_EQ(Text(answer.m_SizeText), c.sizeText) << c.body;
        EXPECT_EQ(Text(answer.m_Description), c.description) << c.body;
    }
}

TEST(UpdateAnswers, the_download_answer_names_a_safe_host_and_file_and_the_checksum)
{
    struct Good
    {
        std::string body, host, name;
    };
    // White space around the host and path is trimmed. The query is cut before the last slash is
    // looked for: "get/Setup.run?from=a/b" gives Setup.run, where the other order would give "b".
    const Good good[] = {
        {"0;17;dl.example.net;/updates/Setup-1.2.run;" + kDigest, "dl.example.net", "Setup-1.2.run"},
        {"0;17; 127.0.0.1 ;files/Setup.run\r\n;" + kDigest + "\r\n", "127.0.0.1", "Setup.run"},
        {"0;17;localhost;Setup.run;" + kDigest, "localhost", "Setup.run"},
        {"0;17;h;get/Setup.run?from=a/b;" + kDigest, "h", "Setup.run"},
    };
    for (const Good& c : good)
    {
        CUpdateDownloadAnswer answer;
        ASSERT_EQ(ParseUpdateDownloadAnswer(View(c.body), answer), kUpdateAnswerOk) << c.body;
        EXPECT_EQ(answer.m_DownloadId, 17u);
        EXPECT_EQ(Text(answer.m_Host), c.host) << c.body;
        EXPECT_EQ(Text(answer.m_FileName), c.name) << c.body;
        EXPECT_EQ(platform::Sha256Hex(answer.m_Digest), kDigest);
    }
    // The id may use the full unsigned 32-bit range, while 0 is refused as malformed below.
    CUpdateDownloadAnswer largest;
    EXPECT_EQ(ParseUpdateDownloadAnswer(View("0;4294967295;h;Setup.run;" + kDigest), largest), kUpdateAnswerOk);
    EXPECT_EQ(largest.m_DownloadId, 4294967295u);

    const std::pair<EUpdateDownloadAnswer, std::vector<std::string>> refused[] = {
        {kUpdateAnswerMalformed,
         {"1;17;h;Setup.run;" + kDigest, "0;0;h;Setup.run;" + kDigest, "0;x;h;Setup.run;" + kDigest, "0;17;h",
          "0;17;h; \r\n;" + kDigest}},
        {kUpdateAnswerBadHost,
         {"0;17;evil.com/x;Setup.run;" + kDigest, "0;17;evil.com:8080;Setup.run;" + kDigest,
          "0;17;-bad.net;Setup.run;" + kDigest, "0;17;1.2.3;Setup.run;" + kDigest,
          "0;17;256.1.1.1;Setup.run;" + kDigest, "0;17;a b;Setup.run;" + kDigest}},
        {kUpdateAnswerBadName, {"0;17;h;a/..;" + kDigest, "0;17;h;x\\..\\y;" + kDigest}},
        {kUpdateAnswerNoDigest,
         {"0;17;h;Setup.run", "0;17;h;Setup.run;" + kDigest.substr(1), "0;17;h;Setup.run;" + kDigest.substr(1) + "x"}},
    };
    for (const auto& [result, bodies] : refused)
        for (const std::string& body : bodies)
        {
            CUpdateDownloadAnswer answer;
            EXPECT_EQ(ParseUpdateDownloadAnswer(View(body), answer), result) << body;
        }
}

TEST(UpdateAnswers, only_a_plain_file_name_is_saved)
{
    // The name is what follows the last slash, with a "#" part cut off. Escapes are not decoded,
    // so "%20" stays as three characters and an escaped slash could not turn into a real one.
    const std::pair<std::string, std::string> good[] = {
        {"Setup.run", "Setup.run"}, {"/a/b/Setup.run", "Setup.run"}, {"a/setup%20v2.exe", "setup%20v2.exe"},
        {"x/na\xC3\xAFve.run", "na\xC3\xAFve.run"}, {"p/Setup.run#part", "Setup.run"},
    };
    for (const auto& [path, name] : good)
    {
        CClassicString out;
        ASSERT_TRUE(UpdateFileName(View(path), out)) << path;
        EXPECT_EQ(Text(out), name);
    }
    // Refused are empty names, names that start with a dot, backslashes in the name, and control
    // characters including 0x7F. "?a=b/c" is refused because nothing is left once the query is
    // cut.
    for (const char* path : {"", "/", "dir/", "..", "a/..", "../x/.", "a/.hidden", "x\\..\\y", "..\\..\\evil",
                             "a/b\\c", "a/b\x01", "a/b\x7F", "?a=b/c"})
    {
        // The initial text shows that a refusal leaves the output untouched.
        CClassicString out("kept");
        EXPECT_FALSE(UpdateFileName(View(path), out)) << path;
        EXPECT_EQ(Text(out), "kept");
    }
}

TEST(UpdateFigures, kilobytes_round_up_and_percentages_never_wrap)
{
    // A started kilobyte counts as a whole one: 1024 bytes give 1 and 1025 give 2. The largest
    // size must not overflow while being rounded up; it gives 4 194 304.
    const std::pair<u32, std::u16string> kilobytes[] = {
        {1, u"1"}, {1024, u"1"}, {1025, u"2"}, {1234567, u"1 206"}, {1048576, u"1 024"}, {4294967295u, u"4 194 304"},
    };
    for (const auto& [size, text] : kilobytes)
        EXPECT_EQ(Text(UpdateKilobytes(size)), text) << size;

    EXPECT_EQ(UpdatePercent(5000, 0), 0u);          // no Content-Length
    EXPECT_EQ(UpdatePercent(500, 1000), 50u);
    EXPECT_EQ(UpdatePercent(999, 1000), 99u);         // truncated
    EXPECT_EQ(UpdatePercent(60000000, 100000000), 60u); // past 2^32 / 100 in the product
    // The largest length that still gets a percentage; one more, 4294967295, is treated as too
    // long and gives 0.
    EXPECT_EQ(UpdatePercent(4294967294u, 4294967294u), 100u);
    EXPECT_EQ(UpdatePercent(3000000000u, 4294967295u), 0u); // a length past 4 GiB: no percentage
    EXPECT_EQ(UpdatePercent(2000 + 16384, 2000), 100u); // the pending read's room counted: clamped
}

TEST(UpdateFigures, answer_texts_are_utf8_after_a_mark_else_one_character_per_byte)
{
    // The literal is split before the "e" because that letter is a hex digit and would otherwise
    // be read as part of the escape \x9F.
    EXPECT_EQ(Text(UpdateAnswerText("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e")), u"Gr\u00FC\u00DFe");
    // Without the mark each byte becomes the character of the same number, so 0xFC is U+00FC.
    EXPECT_EQ(Text(UpdateAnswerText("Gr\xFC\xDF" "e")), u"Gr\u00FC\u00DFe");
    EXPECT_EQ(Text(UpdateAnswerText("<b>bold</b>")), u"<b>bold</b>");
}

namespace
{
u64 s_FakeNow = 0;
u64 FakeClock() { return s_FakeNow; }
} // namespace

TEST(UpdateReports, progress_reports_are_more_than_a_minute_apart_over_the_whole_run)
{
    SetUpdateClock(&FakeClock);
    ResetUpdateReportTurn();
    // At 5 ms, a plain comparison with a last report at time 0 would hold the first report back.
    s_FakeNow = 5; // an early counter: the first report still goes
    EXPECT_TRUE(TakeUpdateReportTurn());
    s_FakeNow += 500;
    EXPECT_FALSE(TakeUpdateReportTurn());
    s_FakeNow = 5 + 60000;
    EXPECT_FALSE(TakeUpdateReportTurn()) << "exactly a minute is not more than a minute";
    // The spacing counts from the last report granted at 5. The refusals at 505 and 60005 did not
    // restart it, so 60006 is late enough.
    s_FakeNow = 5 + 60001;
    EXPECT_TRUE(TakeUpdateReportTurn());
    s_FakeNow += 30000; // a second download of the run starts: the spacing still holds
    EXPECT_FALSE(TakeUpdateReportTurn());
    // 30000 + 30001 is 60001 ms since the last granted report, just over the minute.
    s_FakeNow += 30001;
    EXPECT_TRUE(TakeUpdateReportTurn());
    // The clock and the turn are process-wide, so both are put back for the tests that follow.
    SetUpdateClock(nullptr);
    ResetUpdateReportTurn();
}
