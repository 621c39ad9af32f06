/*
 * Covers registry strings kept in a key file, and a date-time packed into two 32-bit words. The
 * registry tests share a fixture that points the store at a scratch folder and sets a root key of
 * its own; they write through the functions under test and look at the result through the platform
 * layer or the file itself. The date-time tests compare exact words and bytes, because the bit
 * layout is also what gets archived.
 */
#include "system/SystemRegistry.h"

#include "platform/clock/Clock.h"
#include "platform/registry/Registry.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using namespace sys_test;

namespace
{

// A registry store of the test's own, under the key of a test edition.
class SysRegistry : public ::testing::Test
{
protected:
    void SetUp() override { SetRegistryRootKey("Software\\Brask\\TestEd"); }
    // Needed after each test, since the root key is set outside the fixture and one test leaves it
    // null.
    void TearDown() override { SetRegistryRootKey("Software\\Brask"); }

    std::string Read(const char* name, const char* fallback = "default")
    {
        // Neither the stored value nor the fallback is "stale", so that text in a result means
        // nothing was written.
        CClassicString out("stale");
        RegistryReadString(name, out, fallback);
        return S(out);
    }
    // Goes around RegistryReadString to show the UTF-16 text as stored, before it is narrowed on
    // reading.
    std::u16string Stored(const char16_t* name)
    {
        std::u16string value = u"missing";
        platform::RegistryGetString(u"Software\\Brask\\TestEd", name, value);
        return value;
    }

    // Must stay declared before m_Env: members are initialised in order, and m_Env takes this
    // path.
    std::string m_Store = platform_test::ScratchFolder();
    ScopedEnv m_Env{platform::kRegistryDirVariable, m_Store};
};

} // namespace

TEST_F(SysRegistry, values_round_trip_as_utf16_without_terminator_in_a_private_file)
{
    EXPECT_EQ(Read("Language"), "default"); // never written
    ASSERT_TRUE(RegistryWriteString("Language", "fr"));
    EXPECT_EQ(Read("Language"), "fr");
    EXPECT_EQ(Stored(u"Language"), u"fr"); // 2 units: 4 bytes of data
    EXPECT_EQ(Read("LANGUAGE"), "fr");     // names ignore case
    // The key's path becomes a lower-case file path below the store, and 0600 lets just the owner
    // read or write it.
    EXPECT_EQ(ModeOf(m_Store + "/software/brask/tested.reg"), 0600u);

    ASSERT_TRUE(RegistryWriteString("Language", "de"));
    EXPECT_EQ(Read("Language"), "de");

    CClassicString out("own default");
    RegistryReadString("Missing", out, out); // the default may be the out string
    EXPECT_EQ(S(out), "own default");
    // A null default counts as empty text, so the old content of out must not survive.
    RegistryReadString("Missing", out, nullptr);
    EXPECT_EQ(S(out), "");
}

TEST_F(SysRegistry, text_widens_as_utf8_after_a_mark_else_latin1_and_reads_back_as_ascii)
{
    // Bytes after the mark EF BB BF are decoded as UTF-8; without it each byte is one Latin-1
    // character. Reading gives '_' per character outside ASCII, so the three bytes E2 82 AC become
    // one unit, U+20AC, and read back as one '_'. The literals are split because a hex escape
    // would otherwise swallow a following c, a, f or 5 as more digits.
    const struct
    {
        const char* written;
        std::u16string stored;
        const char* read;
    } cases[] = {
        {"caf\xE9", u"caf\u00E9", "caf_"},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", u"caf\u00E9", "caf_"},
        {"\xEF\xBB\xBF\xE2\x82\xAC" "5", u"\u20AC5", "_5"},
        {"plain 12 029", u"plain 12 029", "plain 12 029"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(RegistryWriteString("Value", c.written)) << c.written;
        EXPECT_EQ(Stored(u"Value"), c.stored) << c.written;
        EXPECT_EQ(Read("Value"), c.read) << c.written;
    }

    // A value name widens the same way.
    ASSERT_TRUE(RegistryWriteString("\xEF\xBB\xBFN\xC3\xA4me", "x"));
    EXPECT_EQ(Stored(u"N\u00E4me"), u"x");
    // This Latin-1 spelling widens to the same name as the marked UTF-8 one above, so it finds the
    // same value.
    EXPECT_EQ(Read("N\xE4me"), "x");
}

TEST_F(SysRegistry, empty_too_long_and_zero_holding_values)
{
    ASSERT_TRUE(RegistryWriteString("Empty", ""));
    // The write succeeds, but an empty value reads like one that is missing.
    EXPECT_EQ(Read("Empty"), "default");

    const std::string fits(kRegistryValueUnitLimit, 'a');
    ASSERT_TRUE(RegistryWriteString("Fits", fits.c_str()));
    EXPECT_EQ(Read("Fits"), fits);
    // One unit over the limit is still written with success; the limit takes effect on reading,
    // which then gives the default.
    const std::string tooLong(kRegistryValueUnitLimit + 1, 'a');
    ASSERT_TRUE(RegistryWriteString("TooLong", tooLong.c_str()));
    EXPECT_EQ(Read("TooLong"), "default");

    // Another program may store a zero unit: the text ends there.
    ASSERT_TRUE(platform::RegistrySetString(u"Software\\Brask\\TestEd", u"Zero", std::u16string(u"ab\0cd", 5)));
    // The explicit length of 5 stores the zero and the text behind it; reading stops after the
    // first 2 units.
    EXPECT_EQ(Read("Zero"), "ab");
}

TEST_F(SysRegistry, a_failed_write_changes_nothing_and_is_logged_without_the_value)
{
    const std::string file = m_Store + "/software/brask/tested.reg";
    ASSERT_TRUE(RegistryWriteString("PatchAvailable", "0"));
    // One byte over the limit is enough to make the whole key file count as unusable.
    WriteText(file, std::string(platform::kRegistryFileLimit + 1, 'x'));
    EXPECT_EQ(Read("PatchAvailable"), "default"); // the oversized file is not read

    // Written afresh, the oversized file kept aside, one warning.
    CClassicLog::ClearPrimaryText();
    EXPECT_TRUE(RegistryWriteString("PatchAvailable", "31337"));
    // The log was cleared just before and is compared whole, so a second message would fail the
    // test too.
    EXPECT_EQ(S(CClassicLog::GetPrimaryText()), "[Sys] Warning: registry key file " + file + " was over 1048576 bytes; kept as " +
                                                    file + ".unusable, the key starts afresh\r\n");
    EXPECT_EQ(Read("PatchAvailable"), "31337");
    // The size shows that the old file was moved aside uncut.
    EXPECT_EQ(platform_test::ReadText(file + ".unusable").size(), platform::kRegistryFileLimit + 1);

    // A key file that can't be read at all is left alone.
    ASSERT_EQ(unlink(file.c_str()), 0);
    // A folder in the file's place makes reading fail even for root, which removed permissions
    // would not.
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    CClassicLog::ClearPrimaryText();
    EXPECT_FALSE(RegistryWriteString("PatchAvailable", "4"));
    const std::string log = S(CClassicLog::GetPrimaryText());
    // The message names the value and its key, but must not contain the data "4".
    EXPECT_EQ(log, "[Sys] Could not write the registry value PatchAvailable of HKEY_CURRENT_USER\\Software\\Brask\\TestEd\r\n");
    EXPECT_EQ(Read("PatchAvailable"), "default");

    // An empty root names no key.
    SetRegistryRootKey(nullptr);
    // With a null root a write fails and a read falls back to its default.
    EXPECT_FALSE(RegistryWriteString("Language", "fr"));
    EXPECT_EQ(Read("Language"), "default");
}

/*
================
Packed date-time
================
*/

TEST(SysDateTime, fields_pack_into_two_words_and_keep_the_spare_bits)
{
    CSystemDateTime stamp;
    EXPECT_EQ(stamp.m_Words[0], 0u);
    EXPECT_EQ(stamp.m_Words[1], 0u);

    stamp.Set(2005, 12, 6, 31, 23, 59, 59, 999); // a Saturday
    // The first word holds the year in bits 0-15, month in 16-19, day of week in 20-22 and day in
    // 23-27, which leaves 28-31 spare.
    EXPECT_EQ(stamp.m_Words[0], 2005u | 12u << 16 | 6u << 20 | 31u << 23);
    EXPECT_EQ(stamp.m_Words[0], 0x0FEC07D5u);
    // The second word holds the hour in bits 0-4, minute in 5-10, second in 11-16 and millisecond
    // in 17-26. Here that is 0x17 + 0x760 + 0x1D800 + 0x7CE0000.
    EXPECT_EQ(stamp.m_Words[1], 0x07CFDF77u);
    EXPECT_EQ(stamp.GetYear(), 2005u);
    EXPECT_EQ(stamp.GetMonth(), 12u);
    EXPECT_EQ(stamp.GetDayOfWeek(), 6u);
    EXPECT_EQ(stamp.GetDay(), 31u);
    EXPECT_EQ(stamp.GetHour(), 23u);
    EXPECT_EQ(stamp.GetMinute(), 59u);
    EXPECT_EQ(stamp.GetSecond(), 59u);
    EXPECT_EQ(stamp.GetMillisecond(), 999u);

    // Spare bits stay; a value too wide for its field keeps its low bits and nothing spills.
    stamp.m_Words[0] = 0xF0000000u;
    stamp.m_Words[1] = 0xF8000000u;
    // Each argument carries the first bit that no longer fits its field plus a small number. Month
    // 16 | 1 is 17, for example, and its four bits keep 1; a spill would show up in the
    // neighbouring field.
    stamp.Set(0x10000 | 7, 16 | 1, 8 | 2, 32 | 3, 32 | 4, 64 | 5, 64 | 6, 1024 | 7);
    EXPECT_EQ(stamp.m_Words[0], 0xF0000000u | 7u | 1u << 16 | 2u << 20 | 3u << 23);
    EXPECT_EQ(stamp.m_Words[1], 0xF8000000u | 4u | 5u << 5 | 6u << 11 | 7u << 17);

    stamp.SetNowUtc();
    // Read after the stamp was taken, so the stamp's year can't be the later one even when the
    // year turns between the two calls.
    const platform::UtcTime now = platform::SystemTimeUtc();
    EXPECT_EQ(stamp.m_Words[0] >> 28, 0xFu);
    EXPECT_EQ(stamp.m_Words[1] >> 27, 0x1Fu);
    EXPECT_GE(stamp.GetYear(), 2024u);
    EXPECT_LE(stamp.GetYear(), u32(now.year));
    EXPECT_GE(stamp.GetMonth(), 1u);
    EXPECT_LE(stamp.GetMonth(), 12u);
    EXPECT_GE(stamp.GetDay(), 1u);
    EXPECT_LE(stamp.GetHour(), 23u);
}

TEST(SysDateTime, archives_as_8_raw_bytes_in_both_forms)
{
    // Each word is stored low byte first: 0x0FEC07D5 gives D5 07 EC 0F and 0x07CFDF77 gives 77 DF
    // CF 07. The text flag must not change these bytes.
    const std::string expected("\xD5\x07\xEC\x0F\x77\xDF\xCF\x07", 8);
    for (u32 text : {0u, 1u})
    {
        CSystemDateTime stamp;
        stamp.Set(2005, 12, 6, 31, 23, 59, 59, 999);
        CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer;
        {
            CClassicArchive writer;
            writer.m_IsWriting = 1;
            writer.m_IsText = text;
            writer.SetStream(buffer);
            stamp.Archive(writer);
            // Detaching with false keeps the buffer alive when the writer goes out of scope, as it
            // is read again below.
            writer.DetachStream(false);
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize()), expected);

        // Writing left the position at the end, and the reader has to start at the first byte.
        buffer->Rewind();
        CSystemDateTime back;
        CClassicArchive reader;
        reader.m_IsText = text;
        reader.SetStream(buffer); // deleted with the reader
        // The same Archive call loads here, because m_IsWriting was not set on this archive.
        back.Archive(reader);
        EXPECT_EQ(back.m_Words[0], stamp.m_Words[0]);
        EXPECT_EQ(back.m_Words[1], stamp.m_Words[1]);
    }
}
