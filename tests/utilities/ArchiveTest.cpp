/*
 * Pins down the bytes CClassicArchive writes and accepts in its text and binary forms, along with
 * its stream ownership and close hook. Write and Read wrap an archive around a memory buffer and
 * hand it to a callback, so a case supplies only the archive calls and the expected bytes. Values
 * sends one sample through a single Archive routine in both directions, and CheckFixture compares
 * it with the kText and kBinary literals. The later tests cover line splitting, number parsing,
 * oversized lengths and streams that cannot seek. An archive deletes the stream it still holds, so
 * raw stream pointers here belong to it until DetachStream returns them.
 */
#include "utilities/ClassicArchive.h"

#include "ClassicTestText.h"
#include "tests/support/TestStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Builds the four bytes by shifting, lowest first, so the expected binary data does not depend on
// the byte order of the machine running the test: 10 gives 0A 00 00 00.
std::string Le32(u32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return std::string(b, 4);
}

// Copies the content out, so the result outlives the buffer. The size is tested first because a
// buffer that has held nothing has a null data pointer, which must not reach the string
// constructor.
std::string Bytes(const CClassicMemoryBuffer& b)
{
    return b.GetSize() ? std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()) : std::string();
}

// The caller gets ownership; Read passes it on to the archive, which deletes it. Rewind is needed
// because Write leaves the position behind the last byte, where the first read would find nothing.
CClassicMemoryBuffer* BufferOf(const std::string& bytes)
{
    CClassicMemoryBuffer* b = new CClassicMemoryBuffer();
    b->Write(bytes.data(), u32(bytes.size()));
    b->Rewind();
    return b;
}

// One value of every kind, archived by one routine in both directions as a class does.
struct Values
{
    u8 u8s[2] = {};
    u8 u8Hex = 0;
    u16 u16s[1] = {};
    u16 u16Hex = 0;
    u32 u32Hex[2] = {};
    u32 u32s[1] = {};
    s32 s32s[2] = {};
    s32 s32Hex = 0;
    u32 classId = 0;
    float floats[3] = {};
    s32 bools[3] = {};
    CClassicString strings[5];
    CClassicStringInt wides[2];
    u8 raw[3] = {};

    // The order of these calls is the file layout: kText and kBinary list their values in the same
    // sequence, so adding or moving a call means changing both literals and Sample. The true
    // argument selects hexadecimal and affects the text form only; in binary, u32Hex and u32s both
    // take four plain bytes.
    void Archive(CClassicArchive& a)
    {
        a.ArchiveU8s(u8s, 2);
        a.ArchiveU8s(&u8Hex, 1, true);
        a.ArchiveU16s(u16s, 1);
        a.ArchiveU16s(&u16Hex, 1, true);
        a.ArchiveU32s(u32Hex, 2, true);
        a.ArchiveU32s(u32s);
        a.ArchiveS32s(s32s, 2);
        a.ArchiveS32s(&s32Hex, 1, true);
        a.ArchiveHexU32s(&classId);
        a.ArchiveFloats(floats, 3);
        a.ArchiveBools(bools, 3);
        a.ArchiveStrings(strings, 5);
        a.ArchiveStringsInt(wides, 2);
        a.ArchiveRaw(raw, 3);
    }

    // The values sit on edges: 200 and 65535 need the full unsigned width, 4000000000 does not fit
    // an s32, -1 in hexadecimal fills all 32 bits, and the bool 5 shows which form keeps more than
    // true or false. The strings mix the escape character, line ends and an empty text.
    static Values Sample()
    {
        Values v;
        v.u8s[0] = 7;
        v.u8s[1] = 200;
        v.u8Hex = 0xAB;
        v.u16s[0] = 65535;
        v.u16Hex = 0x1F;
        v.u32Hex[0] = 10;
        v.u32Hex[1] = 255;
        v.u32s[0] = 4000000000u;
        v.s32s[0] = -5;
        v.s32s[1] = 7;
        v.s32Hex = -1;
        v.classId = 0x0B005000;
        v.floats[0] = 0.1f;
        v.floats[1] = -2.5f;
        v.floats[2] = 0.0f;
        v.bools[0] = 1;
        v.bools[1] = 0;
        v.bools[2] = 5;
        v.strings[0] = "a|b";
        v.strings[1] = "x\r\ny";
        v.strings[2] = "end|";
        v.strings[3] = "";
        v.strings[4] = "a\rb\n"; // a CR without LF and a bare LF are written as they are
        v.wides[0] = u"\u00E9";
        v.wides[1] = u"abc";
        std::memcpy(v.raw, "KVN", 3);
        return v;
    }
};

// Each value except the raw bytes ends in CR LF. Hexadecimal is lower case without prefix or
// leading zeros, so 0x0B005000 becomes b005000. In strings a bar is doubled and a CR LF pair gets
// a bar in front, which turns "x\r\ny" into two physical lines. A wide string is written as UTF-8
// and starts with the mark EF BB BF only when it holds a character outside ASCII, as the two
// samples show.
const std::string kText = std::string("7\r\n200\r\nab\r\n65535\r\n1f\r\na\r\nff\r\n4000000000\r\n-5\r\n7\r\nffffffff\r\n") +
                          "b005000\r\n0.100000\r\n-2.500000\r\n0.000000\r\nTrue\r\nFalse\r\nTrue\r\n" +
                          "a||b\r\nx|\r\ny\r\nend||\r\n\r\na\rb\n\r\n" + "\xEF\xBB\xBF\xC3\xA9\r\nabc\r\n" + "KVN";

// The explicit length 7 keeps the final zero byte, the high half of the u16 0x001F, which a plain
// literal would lose as its terminator. Strings are a 32-bit byte count followed by unescaped
// bytes without a terminator. For a wide string the count covers the UTF-8 form with its mark:
// three bytes of mark and two for the letter make 5.
const std::string kBinary = std::string("\x07\xC8\xAB\xFF\xFF\x1F\x00", 7) + Le32(10) + Le32(255) + Le32(4000000000u) +
                            Le32(0xFFFFFFFBu) + Le32(7) + Le32(0xFFFFFFFFu) + Le32(0x0B005000) +
                            Le32(0x3DCCCCCD) + Le32(0xC0200000) + Le32(0) + Le32(1) + Le32(0) + Le32(5) +
                            Le32(3) + "a|b" + Le32(4) + "x\r\ny" + Le32(4) + "end|" + Le32(0) + Le32(4) + "a\rb\n" +
                            Le32(5) + "\xEF\xBB\xBF\xC3\xA9" + Le32(3) + "abc" + "KVN";

// Returns what body wrote. The bytes are copied while the archive is alive, since its destructor
// takes the buffer with it. The downcast holds only as long as body leaves the stream set here in
// place.
std::string Write(bool text, const std::function<void(CClassicArchive&)>& body)
{
    CClassicArchive a;
    a.SetStream(new CClassicMemoryBuffer());
    a.m_IsWriting = 1;
    a.m_IsText = text;
    body(a);
    return Bytes(static_cast<CClassicMemoryBuffer&>(*a.GetStream()));
}

// Reads from a memory buffer holding bytes; returns the position where reading stopped.
u32 Read(const std::string& bytes, bool text, const std::function<void(CClassicArchive&)>& body)
{
    CClassicArchive a;
    a.SetStream(BufferOf(bytes));
    // The writing flag is left at its default, which makes the Archive calls in body read.
    a.m_IsText = text;
    body(a);
    return a.GetStream()->GetPosition();
}

// Reading starts from the literal and not from the output just written, so a mistake made the same
// way in both directions cannot cancel itself out. The end position must equal the full size,
// which shows that the calls consumed every byte and none was left behind.
void CheckFixture(bool text)
{
    const std::string& expected = text ? kText : kBinary;
    Values sample = Values::Sample();
    EXPECT_EQ(Write(text, [&](CClassicArchive& a) { sample.Archive(a); }), expected);

    Values back;
    EXPECT_EQ(Read(expected, text, [&](CClassicArchive& a) { back.Archive(a); }), expected.size());
    EXPECT_EQ(std::vector<u8>(back.u8s, back.u8s + 2), std::vector<u8>({7, 200}));
    EXPECT_EQ(back.u8Hex, 0xAB);
    EXPECT_EQ(back.u16s[0], 65535);
    EXPECT_EQ(back.u16Hex, 0x1F);
    EXPECT_EQ(back.u32Hex[0], 10u);
    EXPECT_EQ(back.u32Hex[1], 255u);
    EXPECT_EQ(back.u32s[0], 4000000000u);
    EXPECT_EQ(back.s32s[0], -5);
    EXPECT_EQ(back.s32s[1], 7);
    EXPECT_EQ(back.s32Hex, -1);
    EXPECT_EQ(back.classId, 0x0B005000u);
    // Exact comparison is intended: the six decimals of "0.100000" parse back to the very float
    // 0.1f, and the other two values are exact in binary.
    EXPECT_EQ(back.floats[0], 0.1f);
    EXPECT_EQ(back.floats[1], -2.5f);
    EXPECT_EQ(back.floats[2], 0.0f);
    EXPECT_EQ(back.bools[0], 1);
    EXPECT_EQ(back.bools[1], 0);
    EXPECT_EQ(back.bools[2], text ? 1 : 5) << "binary keeps the s32, text keeps only true or false";
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(S(back.strings[i]), S(sample.strings[i])) << i;
    EXPECT_EQ(W(back.wides[0]), u"\u00E9");
    EXPECT_EQ(W(back.wides[1]), u"abc");
    EXPECT_EQ(std::memcmp(back.raw, "KVN", 3), 0);
}

} // namespace

TEST(ClassicArchive, text_form_is_byte_exact_and_reads_back) { CheckFixture(true); }
TEST(ClassicArchive, binary_form_is_byte_exact_and_reads_back) { CheckFixture(false); }

TEST(ClassicArchive, both_forms_hold_under_a_comma_decimal_locale)
{
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal locale installed";
    // Formatting that followed the locale would write 0,100000, and parsing that followed it would
    // stop at the point in 0.100000 and give 0. The text fixture catches both; the binary one must
    // not change either.
    CheckFixture(true);
    CheckFixture(false);
}

// Each case gives raw bytes, the decoded line, whether the line goes on, and how many bytes were
// used. For "a|\r\nb" the bar before CR LF is dropped and reported as a continuation, and reading
// stops at 4 with the b still unread. In "\r|\nz\r\n" the bar escapes the LF, so CR and LF both
// become data and the line ends at the second pair.
TEST(ClassicArchive, read_line_rules)
{
    struct Case
    {
        std::string input;
        std::string line;
        bool continued;
        u32 end; // stream position afterwards
    };
    const Case cases[] = {
        {"abc\r\nX", "abc", false, 5},
        {"a\nb\r\n", "a\nb", false, 5},     // a bare LF is data
        {"\r\r\n", "\r", false, 3},         // only the CR right before the LF goes
        {"a|\r\nb", "a", true, 4},          // continuation mark
        {"||x\r\n", "|x", false, 5},
        {"|\n\r\n", "\n", false, 4},        // an escaped LF never ends the line
        {"\r|\nz\r\n", "\r\nz", false, 6},
        {"\r\n", "", false, 2},
    };
    for (const Case& c : cases)
    {
        bool continued = false;
        std::string line;
        // The line buffer is reached through a static function and not through the archive, so its
        // text is copied inside the callback, directly after the ReadLine that filled it.
        const u32 end = Read(c.input, true, [&](CClassicArchive& a) {
            continued = a.ReadLine();
            line = S(CClassicArchive::GetLineBuffer());
        });
        EXPECT_EQ(line, c.line) << c.input;
        EXPECT_EQ(continued, c.continued) << c.input;
        EXPECT_EQ(end, c.end) << c.input;
    }
    // Bytes are read one at a time: a memory buffer throws when a line, even its last one, runs
    // past its end.
    for (const char* input : {"", "abc", "ab|", "ab|\r"})
        EXPECT_THROW(Read(input, true, [](CClassicArchive& a) { a.ReadLine(); }), CClassicBufferException)
            << "a line that runs past the end of a memory buffer: " << input;
}

TEST(ClassicArchive, text_lines_read_as_the_c_library_reads_them)
{
    struct IntCase
    {
        const char* line;
        bool hex;
        u32 asU32;
        u8 asU8;
    };
    const u32 kKept = 77; // a line without a number leaves the value as it was
    // Parsing skips leading blanks and stops at the first character that does not fit, so 12abc
    // gives 12 and 0xg gives the 0 before the x. Values too wide are cut to their low bits:
    // 4294967297 is 2^32 + 1 and gives 1, and 300 read as a u8 gives 300 - 256 = 44.
    const IntCase ints[] = {
        {" 42", false, 42, 42},     {"+7", false, 7, 7},          {"-1", false, 0xFFFFFFFF, 0xFF},
        {"12abc", false, 12, 12},   {"4294967297", false, 1, 1},  {"300", false, 300, 44},
        {"0x1F", true, 31, 31},     {"1F", true, 31, 31},         {"-1", true, 0xFFFFFFFF, 0xFF},
        {"0xg", true, 0, 0},        {"junk", false, kKept, kKept}, {"", false, kKept, kKept},
        {"x1", true, kKept, kKept},
    };
    for (const IntCase& c : ints)
    {
        u32 v32 = kKept;
        u8 v8 = kKept;
        // The line appears twice because each read call consumes one line: the first serves the
        // u32, the second the u8.
        Read(std::string(c.line) + "\r\n" + c.line + "\r\n", true, [&](CClassicArchive& a) {
            a.ReadU32s(&v32, 1, c.hex);
            a.ReadU8s(&v8, 1, c.hex);
        });
        EXPECT_EQ(v32, c.asU32) << c.line;
        EXPECT_EQ(v8, c.asU8) << c.line;
    }

    struct FloatCase
    {
        const char* line;
        float value;
    };
    // The comma ends the number, so 3,5 reads as 3 whatever the locale. An overflow such as 1e999
    // gives infinity, while a line without a number keeps the starting 77.
    const FloatCase floats[] = {
        {"1e3", 1000.f}, {" -0.5", -0.5f}, {"inf", HUGE_VALF}, {"3,5", 3.f}, {"1e999", HUGE_VALF}, {"junk", 77.f},
    };
    for (const FloatCase& c : floats)
    {
        float value = 77.f;
        Read(std::string(c.line) + "\r\n", true, [&](CClassicArchive& a) { a.ReadFloats(&value); });
        EXPECT_EQ(value, c.value) << c.line;
    }

    struct BoolCase
    {
        const char* line;
        s32 value;
    };
    // Only a capital T as the very first character counts as true: Tx passes, but true and a True
    // with a leading blank do not. Unlike the numbers, an empty line stores 0 and does not keep
    // the old value; the starting 9 makes that visible.
    const BoolCase bools[] = {{"True", 1}, {"true", 0}, {"T", 1}, {"Tx", 1}, {"False", 0}, {"", 0}, {" True", 0}};
    for (const BoolCase& c : bools)
    {
        s32 value = 9;
        Read(std::string(c.line) + "\r\n", true, [&](CClassicArchive& a) { a.ReadBools(&value); });
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(ClassicArchive, text_lines_longer_than_the_line_buffer_read_whole)
{
    CClassicString strings[2];
    strings[0].SetLength(3000, true, 'a');
    strings[1].SetLength(70000, true, 'b');
    // A bar as the last character is the hard case: it is written doubled, and the reader must not
    // take the second one, directly before CR LF, for a continuation mark.
    strings[1][69999] = '|';
    u32 after = 12345;
    const std::string bytes = Write(true, [&](CClassicArchive& a) {
        a.WriteStrings(strings, 2);
        a.WriteU32s(&after);
    });
    // 3000 characters, then 70000 plus one for the doubled bar, each with two bytes of line end,
    // then 12345 with its line end for 7: 73012 bytes in all.
    ASSERT_EQ(bytes.size(), 3000u + 2 + 70001 + 2 + 7);

    CClassicString back[2];
    u32 next = 0;
    EXPECT_EQ(Read(bytes, true, [&](CClassicArchive& a) {
                  a.ReadStrings(back, 2);
                  a.ReadU32s(&next);
              }),
              bytes.size());
    EXPECT_EQ(S(back[0]), S(strings[0]));
    EXPECT_EQ(S(back[1]), S(strings[1]));
    EXPECT_EQ(next, 12345u) << "the value after a long line starts at its own line";
}

TEST(ClassicArchive, binary_string_length_beyond_the_stream_throws_before_allocating)
{
    struct Case
    {
        u32 length;
        bool throws;
    };
    // Six bytes follow the length field, so 6 is the largest count that can be met and 7 the
    // smallest that cannot. The length 0xFFFFFFFF is there because adding even 1 to it wraps to 0
    // in 32 bits.
    const Case cases[] = {{0xFFFFFFFF, true}, {0x10000000, true}, {7, true}, {6, false}, {0, false}};
    for (const Case& c : cases)
    {
        CClassicString s("old");
        CClassicStringInt w(u"old");
        const u32 capacity = s.Capacity();
        const std::string bytes = Le32(c.length) + "abcdef";
        if (c.throws)
        {
            // Written as try and catch because EXPECT_THROW does not hand over the exception, and
            // its code has to be checked too.
            try
            {
                Read(bytes, false, [&](CClassicArchive& a) { a.ReadStrings(&s); });
                ADD_FAILURE() << c.length << " was read";
            }
            catch (const CClassicBufferException& e)
            {
                EXPECT_EQ(e.m_Code, 0);
            }
            EXPECT_THROW(Read(bytes, false, [&](CClassicArchive& a) { a.ReadStringsInt(&w); }), CClassicBufferException);
            // The old text and the unchanged capacity together show that the length was refused
            // before the string was touched.
            EXPECT_EQ(S(s), "old");
            EXPECT_EQ(s.Capacity(), capacity);
            EXPECT_EQ(W(w), u"old");
        }
        else
        {
            // Exactly the length field and the counted bytes are consumed. With length 0 the old
            // text is replaced by an empty one and the six bytes stay unread.
            EXPECT_EQ(Read(bytes, false, [&](CClassicArchive& a) { a.ReadStrings(&s); }), 4 + c.length);
            EXPECT_EQ(S(s), std::string("abcdef", c.length));
        }
    }
}

TEST(ClassicArchive, streams_that_cannot_seek_give_what_arrives_and_end_at_their_end)
{
    // A hostile length: the string gets the bytes that came, and no 4 GiB block.
    CClassicArchive a;
    a.SetStream(NewTestPipe(Le32(0x7FFFFFF0) + "abc"));
    CClassicString s;
    a.ReadStrings(&s);
    EXPECT_EQ(S(s), "abc");
    // The capacity must follow the three bytes that arrived and not the announced length of almost
    // 2 GiB.
    EXPECT_LE(s.Capacity(), 1u << 16);

    // Text: the last line needs no "\r\n", and reads past the end give empty lines and stop.
    a.m_IsText = 1;
    // DetachStream hands the first pipe back to the caller, who deletes it before the second one
    // is attached. The false argument leaves the close hook out.
    delete a.DetachStream(false);
    a.SetStream(NewTestPipe("x|\r\nlast"));
    a.ReadStrings(&s);
    EXPECT_EQ(S(s), "x\r\nlast");
    // At the end of the stream the two kinds differ: a string becomes empty, while a number keeps
    // its value because an empty line holds no digits.
    u32 kept = 5;
    a.ReadStrings(&s);
    a.ReadU32s(&kept);
    EXPECT_EQ(S(s), "");
    EXPECT_EQ(kept, 5u);
}

TEST(ClassicArchive, owns_its_stream_and_runs_the_close_hook_only_when_asked)
{
    // Static, so the hook can reach it without a capture. Its contents outlive the test body,
    // hence the clear before use when the test is repeated in one process.
    static std::vector<CClassicArchive*> s_Closed;
    s_Closed.clear();
    // As the identifier table does: the hook frees the archive's list and clears the flag.
    CClassicArchive::SetCloseHook([](CClassicArchive* archive) {
        s_Closed.push_back(archive);
        delete static_cast<std::vector<u32>*>(archive->m_CloseHookData);
        archive->m_CloseHookData = nullptr;
        archive->m_NeedsCloseHook = 0;
    });

    bool deleted = false;
    {
        CClassicArchive a;
        a.SetStream(NewTestPipe(std::string(), &deleted));
    }
    EXPECT_TRUE(deleted) << "the archive deletes its stream";
    EXPECT_TRUE(s_Closed.empty()) << "no hook without the flag";

    deleted = false;
    CTestStream* stream = NewTestPipe(std::string(), &deleted);
    {
        CClassicArchive a;
        a.SetStream(stream);
        a.m_NeedsCloseHook = 1;
        a.m_CloseHookData = new std::vector<u32>(3);
        EXPECT_EQ(a.DetachStream(false), stream);
        EXPECT_TRUE(s_Closed.empty()) << "chunk framing swaps streams without the hook";
        EXPECT_EQ(a.GetStream(), nullptr);
        // The hook cleared nothing during the first detach, so the flag and the list are still set
        // here, and this second detach is the one that runs it and frees the list.
        a.SetStream(stream);
        EXPECT_EQ(a.DetachStream(true), stream);
        ASSERT_EQ(s_Closed.size(), 1u);
        EXPECT_EQ(s_Closed[0], &a);
        // The flag is raised again with a new list but no stream attached, so the destructor must
        // run the hook on the flag alone.
        a.m_NeedsCloseHook = 1;
        a.m_CloseHookData = new std::vector<u32>(1);
    }
    EXPECT_EQ(s_Closed.size(), 2u) << "the destructor runs the hook";
    EXPECT_FALSE(deleted) << "a detached stream is the caller's";
    delete stream;

    // The hook is shared by all archives, so it is removed here; otherwise it would stay installed
    // for later tests. An archive whose flag is set must then still close without a call.
    CClassicArchive::SetCloseHook(nullptr);
    {
        CClassicArchive a;
        a.m_NeedsCloseHook = 1;
    }
    EXPECT_EQ(s_Closed.size(), 2u) << "no hook installed";
}

TEST(ClassicArchive, binary_arrays_take_one_stream_call_and_text_one_line_per_value)
{
    std::vector<u32> values(1000, 0xA5A5A5A5u);
    // The raw pointer is kept to inspect the counters; the archive owns the stream and deletes it
    // at the end of the test.
    CTestStream* stream = NewTestPipe();
    CClassicArchive a;
    a.SetStream(stream);
    a.m_IsWriting = 1;
    a.ArchiveU32s(values.data(), 1000);
    EXPECT_EQ(stream->m_Writes, 1u);
    EXPECT_EQ(stream->m_Bytes.size(), 4000u);

    a.m_IsText = 1;
    stream->m_Bytes.clear();
    stream->m_Position = 0;
    stream->m_Writes = 0;
    a.ArchiveU32s(values.data(), 3, true);
    EXPECT_EQ(stream->m_Bytes, "a5a5a5a5\r\na5a5a5a5\r\na5a5a5a5\r\n");
    // Three values give three writes, so the digits and the line end of a value go out together.
    EXPECT_EQ(stream->m_Writes, 3u);
}
