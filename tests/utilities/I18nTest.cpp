// The translator against catalogues compiled by GNU msgfmt from the .po fixtures (and from .po
// texts written here), and against damaged copies of them.
#include "utilities/ClassicI18n.h"

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicHash.h"
#include "utilities/ClassicLog.h"

#include "ClassicTestText.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. Msgfmt passes it on so that the child process runs
// with the test's own environment.
extern char** environ;

namespace
{

const char kInvalid[] = "Invalid mo file";
const char kByteOrder[] = "Invalid mo file:  file byte order not supported";
const char kRevision[] = "Invalid mo file: only version 0, revision 0 supported!";

typedef std::vector<u8> Bytes;

// BRASK_TEST_TMP/<suite>.<test>.
std::string ScratchFolder()
{
    // One folder per test keeps files of tests that run at the same time apart. It works only
    // inside a running test, since current_test_info is null elsewhere; a folder that already
    // exists is reused.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = std::string(BRASK_TEST_TMP) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(folder);
    return folder;
}

// Compiles a .po file with GNU msgfmt; empty, with a failure, when msgfmt does not succeed.
Bytes Msgfmt(const std::string& po, std::vector<std::string> options = {})
{
    // The number of options goes into the name, so utf8.po gives utf8.mo plain and utf8-1.mo with
    // one option. Two option lists of the same length would share a file within a test.
    const std::string mo = ScratchFolder() + "/" + std::filesystem::path(po).stem().string() +
                           (options.empty() ? "" : "-" + std::to_string(options.size())) + ".mo";
    std::vector<std::string> args = {BRASK_MSGFMT};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", mo, po});
    // argv points into the strings of args, so args must not change from here until the spawn. The
    // null at the end is required by posix_spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    // The order counts: waitpid needs the pid of a successful spawn, and status is meaningful only
    // once waitpid has filled it. BRASK_MSGFMT is used as a path, with no search through PATH.
    if (posix_spawn(&pid, BRASK_MSGFMT, nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        ADD_FAILURE() << "msgfmt failed on " << po;
        return Bytes();
    }
    std::ifstream in(mo, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Fixture(const char* name, std::vector<std::string> options = {})
{
    return Msgfmt(std::string(BRASK_FIXTURE_DIR) + "/" + name, std::move(options));
}

Bytes CompilePo(const std::string& name, const std::string& text)
{
    const std::string po = ScratchFolder() + "/" + name + ".po";
    // The unnamed stream closes at the end of the statement, so the whole text has reached the
    // file when msgfmt opens it.
    std::ofstream(po, std::ios::binary) << text;
    return Msgfmt(po);
}

// LoadMo reads from the stream's position, so the buffer is rewound after the write. The buffer
// dies on return, so the translator cannot depend on it afterwards.
bool Load(CClassicI18n& translator, const Bytes& mo, CClassicString& out, const char* code = "de")
{
    CClassicMemoryBuffer buffer;
    buffer.Write(mo.data(), u32(mo.size()));
    buffer.Rewind();
    return translator.LoadMo(code, &buffer, out);
}

// In a .mo file offset 8 holds the message count, 12 the offset of the key table and 16 that of
// the translation table; each table entry is a length followed by an offset, 8 bytes in all.
u32 Field(const Bytes& mo, u32 at) { return ClassicLoadU32(mo.data() + at); }

// Takes the catalogue by value, so the caller's copy stays intact and each damaged case starts
// from the same bytes.
Bytes With(Bytes mo, u32 at, u32 value)
{
    ClassicStoreU32(mo.data() + at, value);
    return mo;
}

Bytes Cut(const Bytes& mo, size_t size) { return Bytes(mo.begin(), mo.begin() + std::min(size, mo.size())); }

// The primary text is shared by the whole process and gathers output, so the tests that load a
// catalogue clear it before the part they check and again at their end.
std::string Log() { return S(CClassicLog::GetPrimaryText()); }

} // namespace

TEST(ClassicI18n, without_a_catalogue_keys_show_their_english_text_without_context)
{
    const CClassicI18n translator;
    EXPECT_STREQ(translator.GetLanguageCode(), "xx");
    EXPECT_EQ(translator.GetMessageCount(), 0u);
    EXPECT_EQ(translator.Find(u"Display"), -1);

    const struct
    {
        const char16_t* m_Key;
        const char16_t* m_Shown;
    } cases[] = {
        {u"|AdvancedTab|Display", u"Display"},
        {u"|x", u"|x"},            // no second bar: not a context
        {u"Display", u"Display"},
        {u"||Display", u"Display"}, // empty context
        {u"|a|b|c", u"b|c"},       // only the first context goes
        {u"a|b|c", u"a|b|c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(translator.Translate(c.m_Key)), c.m_Shown) << S(CClassicStringInt(c.m_Key).GetNarrow());
    // An empty key comes back as the very same pointer, and null becomes an empty text, so callers
    // can use the result without a null check.
    const char16_t* empty = u"";
    EXPECT_EQ(translator.Translate(empty), empty);
    EXPECT_EQ(std::u16string(translator.Translate(nullptr)), u"");
    EXPECT_EQ(std::u16string(translator.GetLanguageName()), u"English");

    CClassicI18n& global = CClassicI18n::Get();
    EXPECT_EQ(&global, &CClassicI18n::Get());
    EXPECT_EQ(std::u16string(global.Translate(u"|AdvancedTab|Display")), u"Display");
}

TEST(ClassicI18n, utf8_catalogue_from_msgfmt_translates_keys_and_logs_its_information)
{
    const Bytes mo = Fixture("utf8.po");
    ASSERT_FALSE(mo.empty());
    CClassicI18n translator;
    CClassicString out = "stale";
    // Cleared so that the exact comparison below sees this load alone. The byte count expected
    // there leaves out the 28-byte .mo header.
    CClassicLog::ClearPrimaryText();
    ASSERT_TRUE(Load(translator, mo, out));
    EXPECT_EQ(S(out), "Loaded 11 messages in 'Deutsch'"); // the header entry counts
    EXPECT_STREQ(translator.GetLanguageCode(), "de");
    EXPECT_EQ(translator.GetMessageCount(), 11u);

    // Translations are decoded as UTF-8, keys are not: each byte of a msgid becomes one character.
    // Café in the catalogue is therefore found under the two characters C3 A9 and not under E9.
    const struct
    {
        const char16_t* m_Key;
        const char16_t* m_Shown;
    } cases[] = {
        {u"|AdvancedTab|Display", u"Anzeige"},
        {u"|Ctx|Open", u"\u00D6ffnen"},          // written "|Ctx|Öffnen" by the translator
        {u"Quit", u"Beenden"},
        {u"quit", u"quit"},                      // case-sensitive
        {u"Accent", u"\u00E9"},                  // C3 A9 decoded
        {u"Caf\u00C3\u00A9", u"Kaffee"},         // the msgid's bytes, widened
        {u"Caf\u00E9", u"Caf\u00E9"},            // not how the catalogue holds it
        {u"|AdvancedTab|Sound", u"Sound"},       // left untranslated: not in the catalogue
        {u"|I18NInternal|TranslatorName", u"J\u00F6rg \u00DCbersetzer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(translator.Translate(c.m_Key)), c.m_Shown) << S(CClassicStringInt(c.m_Key).GetNarrow());
    EXPECT_EQ(std::u16string(translator.GetLanguageName()), u"Deutsch");
    const char16_t* empty = u"";
    EXPECT_EQ(translator.Translate(empty), empty); // not the header entry

    // Used: the msgids' and msgstrs' bytes plus two per message, header entry included.
    EXPECT_EQ(Log(), "CClassicI18n (de), loaded " + std::to_string(mo.size() - 28) + " bytes (used= 357), for 11 messages.\r\n"
                     "Translation informations:\r\n"
                     "  Language   : de 'Deutsch'\r\n"
                     "  Translator : J\xF6rg \xDC" "bersetzer\r\n"
                     "  Date       : 2005-11-30\r\n"
                     "  Comment    : Test _ Katalog\r\n" // U+2013 has no 8-bit form
                     "  Encoding   : utf8\r\n");

    // A language code keeps 7 characters.
    ASSERT_TRUE(Load(translator, mo, out, "de_DE.UTF-8"));
    EXPECT_STREQ(translator.GetLanguageCode(), "de_DE.U");
    CClassicLog::ClearPrimaryText();
}

TEST(ClassicI18n, translations_are_decoded_as_the_encoding_entry_says)
{
    // The same bytes C3 A9 give one character under utf8 and two under latin1. A translation that
    // starts with the mark EF BB BF is decoded as UTF-8 even in a catalogue read as latin1.
    // Without an encoding entry the log shows the bare key, and the name UTF-8 is not recognised,
    // because the accepted spelling is utf8; both of these catalogues are read as latin1.
    const struct
    {
        const char* m_Fixture;
        const char* m_Out;
        const char* m_Encoding;     // as LogInfo shows it
        const char16_t* m_Accent;   // the bytes C3 A9
        const char16_t* m_Marked;   // EF BB BF C3 A9, or null when absent
        const char16_t* m_Key;      // one more key and its text
        const char16_t* m_Shown;
    } cases[] = {
        {"utf8.po", "Loaded 11 messages in 'Deutsch'", "utf8", u"\u00E9", nullptr, u"|Ctx|Open", u"\u00D6ffnen"},
        {"latin1.po", "Loaded 6 messages in 'Fran\xE7" "ais'", "latin1", u"\u00C3\u00A9", u"\u00E9", u"Caf\u00E9",
         u"Caf\u00E9 cr\u00E8me"},
        {"no_encoding.po", "Loaded 4 messages in 'Italiano'", "Encoding", u"\u00C3\u00A9", u"\u00E9",
         u"|I18NInternal|English", u"Italiano"},
        {"unknown_encoding.po", "Loaded 4 messages in 'Espa\xC3\xB1ol'", "UTF-8", u"\u00C3\u00A9", nullptr,
         u"|I18NInternal|English", u"Espa\u00C3\u00B1ol"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Fixture);
        CClassicI18n translator;
        CClassicString out;
        CClassicLog::ClearPrimaryText();
        ASSERT_TRUE(Load(translator, Fixture(c.m_Fixture), out, "zz"));
        EXPECT_EQ(S(out), c.m_Out);
        EXPECT_EQ(std::u16string(translator.Translate(u"Accent")), c.m_Accent);
        if (c.m_Marked)
        {
            EXPECT_EQ(std::u16string(translator.Translate(u"Marked")), c.m_Marked);
        }
        EXPECT_EQ(std::u16string(translator.Translate(c.m_Key)), c.m_Shown);

        const std::string log = Log();
        EXPECT_NE(log.find(std::string("  Encoding   : ") + c.m_Encoding + "\r\n"), std::string::npos) << log;
        // Comparing with a flag checks both directions: the warning appears for the unknown name
        // and is absent for the others.
        const bool unknown = std::string(c.m_Encoding) == "UTF-8";
        EXPECT_EQ(log.find("CClassicI18n (zz), unknown encoding 'UTF-8', read as latin1.\r\n") != std::string::npos, unknown)
            << log;
    }
    CClassicLog::ClearPrimaryText();
}

TEST(ClassicI18n, refused_catalogues_leave_the_translator_cleared_with_their_message)
{
    const Bytes mo = Fixture("utf8.po");
    ASSERT_GT(mo.size(), 200u);
    const u32 size = u32(mo.size());
    const u32 n = Field(mo, 8);
    const u32 keys = Field(mo, 12);
    const u32 translations = Field(mo, 16);
    ASSERT_EQ(n, 11u);
    // Translation entry 1 (length, offset); the last translation is the file's last string.
    const u32 offset1 = Field(mo, translations + 12);
    // Ties the layout down for the cases below: one zero byte follows the last string, so its end
    // is size - 1.
    const u32 lastEntry = translations + 8 * (n - 1);
    ASSERT_EQ(Field(mo, lastEntry + 4) + Field(mo, lastEntry), size - 1);

    Bytes shared = mo; // every translation points at the longest, the header entry's
    // Each changed entry still lies inside the file by itself, so checks of single entries would
    // let it pass.
    for (u32 i = 1; i < n; ++i)
    {
        ClassicStoreU32(shared.data() + translations + 8 * i, Field(mo, translations));
        ClassicStoreU32(shared.data() + translations + 8 * i + 4, Field(mo, translations + 4));
    }

    // Several cases aim at one boundary. A key table at size - 8 has room for one entry of the
    // eleven. A translation table at 0xFFFFFFF0 plus 88 bytes wraps to 72, and the length
    // 0x100000005 - offset1 makes offset plus length wrap to 5, so sums in 32 bits would look
    // valid. The last string normally ends at size - 1; two bytes more end it at size + 1, one
    // past the file.
    const struct
    {
        const char* m_What;
        Bytes m_Mo;
        const char* m_Message;
    } cases[] = {
        {"27 bytes", Cut(mo, 27), kInvalid},
        {"the header alone", Cut(mo, 28), kInvalid},
        {"cut in the middle", Cut(mo, size / 2), kInvalid},
        {"big-endian, from msgfmt", Fixture("utf8.po", {"--endianness=big"}), kByteOrder},
        {"another magic", With(mo, 0, 0x950412DF), kInvalid},
        {"revision 1", With(mo, 4, 1), kRevision},
        {"major revision 1", With(mo, 4, 0x10000), kRevision},
        {"65 536 messages", With(mo, 8, 0x10000), kInvalid},
        {"0xFFFFFFFF messages", With(mo, 8, 0xFFFFFFFF), kInvalid},
        {"key table past the end", With(mo, 12, size - 8), kInvalid},
        {"key table inside the header", With(mo, 12, 0), kInvalid},
        {"translation table wrapping at 32 bits", With(mo, 16, 0xFFFFFFF0), kInvalid},
        {"key offset at the end", With(mo, keys + 12, size), kInvalid},
        {"key offset inside the header", With(mo, keys + 12, 4), kInvalid},
        {"offset + length wrapping at 32 bits", With(mo, translations + 8, u32(0x100000005ull - offset1)), kInvalid},
        {"last string one byte too long", With(mo, lastEntry, Field(mo, lastEntry) + 2), kInvalid},
        {"translations sharing bytes", shared, kInvalid},
    };
    CClassicI18n translator;
    CClassicString out;
    auto expectCleared = [&](const char* what, bool loaded, const char* message) {
        EXPECT_FALSE(loaded) << what;
        EXPECT_EQ(S(out), message) << what;
        EXPECT_STREQ(translator.GetLanguageCode(), "xx") << what;
        EXPECT_EQ(translator.GetMessageCount(), 0u) << what;
        EXPECT_EQ(std::u16string(translator.Translate(u"|AdvancedTab|Display")), u"Display") << what;
        EXPECT_EQ(Log(), "") << what; // the caller logs the message
    };
    for (const auto& c : cases)
    {
        // A good catalogue is loaded before each refusal, so the checks show that the old messages
        // are really dropped and not merely never loaded.
        ASSERT_TRUE(Load(translator, mo, out)) << c.m_What;
        CClassicLog::ClearPrimaryText();
        expectCleared(c.m_What, Load(translator, c.m_Mo, out), c.m_Message);
    }

    ASSERT_TRUE(Load(translator, mo, out));
    CClassicLog::ClearPrimaryText();
    expectCleared("no stream", translator.LoadMo("de", nullptr, out), kInvalid);

    CClassicMemoryBuffer late; // the header read runs past the end
    late.Write(mo.data(), 40);
    // Only 20 bytes remain for the 28-byte header. The failed read ends as a refusal and no
    // exception reaches the caller.
    late.SetPosition(20);
    expectCleared("short header", translator.LoadMo("de", &late, out), kInvalid);

    // The bound is exact: without its final zero byte the last string still lies inside.
    ASSERT_TRUE(Load(translator, Cut(mo, size - 1), out));
    EXPECT_EQ(std::u16string(translator.Translate(u"|I18NInternal|TranslatorName")), u"J\u00F6rg \u00DCbersetzer");
    CClassicLog::ClearPrimaryText();
}

TEST(ClassicI18n, catalogues_of_up_to_65535_messages_load_and_every_key_is_found)
{
    // "aq" and "ba" share their whole hash, so one of them is found only by probing.
    ASSERT_EQ(HashElfWide(u"aq"), HashElfWide(u"ba"));
    // Both keys hash to 0x681: 0x61 * 16 + 0x71 for aq and 0x62 * 16 + 0x61 for ba.
    std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                     "msgid \"aq\"\nmsgstr \"AQ\"\n\nmsgid \"ba\"\nmsgstr \"BA\"\n\n";
    // The header entry, aq and ba make up the other three, which brings the catalogue to exactly
    // 65535 messages.
    const u32 generated = 65535 - 3;
    for (u32 i = 0; i < generated; ++i)
        po += "msgid \"|Gen|Key " + std::to_string(i) + "\"\nmsgstr \"Text " + std::to_string(i) + "\"\n\n";

    CClassicI18n translator;
    CClassicString out;
    ASSERT_TRUE(Load(translator, CompilePo("most", po), out));
    EXPECT_EQ(S(out), "Loaded 65 535 messages in 'English'");
    EXPECT_EQ(std::u16string(translator.Translate(u"aq")), u"AQ");
    EXPECT_EQ(std::u16string(translator.Translate(u"ba")), u"BA");
    CClassicStringInt key, text;
    for (u32 i = 0; i < generated; ++i)
    {
        key = ("|Gen|Key " + std::to_string(i)).c_str();
        text = ("Text " + std::to_string(i)).c_str();
        ASSERT_EQ(std::u16string(translator.Translate(key.Text())), W(text)) << i;
    }
    // Keys that were never added must give -1, which also shows that probing ends in a catalogue
    // of the largest size.
    for (u32 i = generated; i < generated + 1000; ++i)
    {
        key = ("|Gen|Key " + std::to_string(i)).c_str();
        ASSERT_EQ(translator.Find(key.Text()), -1) << i;
    }

    // One message more makes 65536, which is refused, and the catalogue loaded before is gone.
    po += "msgid \"one too many\"\nmsgstr \"x\"\n";
    EXPECT_FALSE(Load(translator, CompilePo("too_many", po), out));
    EXPECT_EQ(S(out), kInvalid);
    EXPECT_EQ(translator.GetMessageCount(), 0u);
    CClassicLog::ClearPrimaryText();
}
