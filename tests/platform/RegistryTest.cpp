/*
 * Checks a registry-like store that keeps UTF-16 strings in text files, one file for each key. A
 * key's components become lower-case folders and a .reg file, and its values become escaped
 * name=value lines in it. The tests look at both sides, through the registry calls and by reading
 * or writing the files directly. The environment picks the store's folder, so it has to point at a
 * scratch folder before the first registry call.
 */
#include "platform/registry/Registry.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/Path.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using namespace platform;
using platform_test::ModeOf;
using platform_test::ReadText;
using platform_test::ScopedEnv;
using platform_test::ScratchFolder;
using platform_test::WriteText;

namespace
{

// Maps to software/brask/ed.reg below the store: the last component names the file and the others
// name folders.
const std::u16string kKey = u"Software\\Brask\\Ed";

// Every file and folder below the store, relative, sorted.
std::vector<std::string> StoreContent(const std::string& store)
{
    // Directory iteration has no defined order, so the list is sorted before it is compared.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store))
        entries.push_back(std::filesystem::relative(entry.path(), store).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Relies on RegistryGetString leaving the output alone when it finds nothing. The placeholder also
// tells a missing value from an empty one.
std::u16string Get(std::u16string_view key, std::u16string_view name)
{
    std::u16string value = u"<missing>";
    RegistryGetString(key, name, value);
    return value;
}

// A store in a scratch folder and the (not yet written) file of kKey, with its folder made.
class RegistryKeyFileTest : public testing::Test
{
protected:
    // A failed ASSERT here makes the test framework skip the test body, so no test runs with an
    // empty m_File.
    void SetUp() override
    {
        ASSERT_TRUE(RegistryKeyFile(kKey, m_File));
        ASSERT_EQ(CreateFolderChain(FolderOfPath(m_File)), FolderCreated);
    }

    // Must stay declared before m_Dir, which reads it during construction. Members are built
    // before SetUp runs, so the variable is already set when SetUp asks for the key's file.
    const std::string m_Store = ScratchFolder();
    ScopedEnv m_Dir{kRegistryDirVariable, m_Store.c_str()};
    std::string m_File;
};

} // namespace

TEST(Registry, values_round_trip_in_owner_only_files)
{
    // This folder doesn't exist yet, so its mode checked below comes from the store creating it on
    // the first write.
    const std::string store = ScratchFolder() + "/config";
    ScopedEnv dir(kRegistryDirVariable, store.c_str());

    std::u16string value;
    EXPECT_FALSE(RegistryGetString(kKey, u"Language", value)); // never written
    ASSERT_TRUE(RegistrySetString(kKey, u"Language", u"fr"));
    ASSERT_TRUE(RegistrySetString(kKey, u"Version", u"0.0.1.0"));
    EXPECT_EQ(Get(kKey, u"Language"), u"fr");
    EXPECT_EQ(Get(kKey, u"Version"), u"0.0.1.0");
    EXPECT_EQ(Get(kKey, u"PatchAvailable"), u"<missing>");
    EXPECT_EQ(Get(u"Software\\Brask", u"Language"), u"<missing>"); // the parent key has no values

    const std::string file = store + "/software/brask/ed.reg";
    // The first line is a comment holding the key with its backslashes doubled. Values follow in
    // the order in which they were first written.
    EXPECT_EQ(ReadText(file), "; Software\\\\Brask\\\\Ed\nLanguage=fr\nVersion=0.0.1.0\n");
    EXPECT_EQ(StoreContent(store), (std::vector<std::string>{"software", "software/brask", "software/brask/ed.reg"}));
    EXPECT_EQ(ModeOf(store), 0700u);
    EXPECT_EQ(ModeOf(store + "/software/brask"), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);

    // A rewrite puts the file back to 0600 and leaves no temporary file.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    ASSERT_TRUE(RegistrySetString(kKey, u"Language", u"de"));
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(Get(kKey, u"Language"), u"de");
    EXPECT_EQ(StoreContent(store).size(), 3u);
}

TEST(Registry, key_and_value_names_ignore_case)
{
    const std::string store = ScratchFolder();
    ScopedEnv dir(kRegistryDirVariable, store.c_str());

    // A single trailing backslash is accepted and names the same key as the form without it.
    ASSERT_TRUE(RegistrySetString(u"Software\\\u00C9dition\\", u"PatchAvailable", u"1200"));
    EXPECT_EQ(Get(u"SOFTWARE\\\u00E9DITION", u"patchavailable"), u"1200");
    ASSERT_TRUE(RegistrySetString(u"software\\\u00E9dition", u"PATCHAVAILABLE", u"0"));
    EXPECT_EQ(Get(u"Software\\\u00C9dition", u"PatchAvailable"), u"0");
    // The file name uses the lower-case letter, while the comment and the value name keep the
    // spelling of the first write. The second write changed only the value.
    EXPECT_EQ(ReadText(store + "/software/\xC3\xA9" "dition.reg"), "; Software\\\\\xC3\x89" "dition\\\\\nPatchAvailable=0\n");

    std::string file;
    // Characters with a special role become a percent sign and two hex digits: '.' gives %2e, '%'
    // gives %25 and ':' gives %3a. Escaping the percent sign itself keeps a key that already
    // contains "%2e" apart from one with a dot.
    ASSERT_TRUE(RegistryKeyFile(u"Software\\Brask.v2\\50%:x", file));
    EXPECT_EQ(file, store + "/software/brask%2ev2/50%25%3ax.reg");
}

TEST(Registry, refuses_bad_key_components_and_empty_names)
{
    const std::string store = ScratchFolder();
    ScopedEnv dir(kRegistryDirVariable, store.c_str());
    // These hold empty components, "." or "..", a slash or a zero unit, which could lead out of
    // the store or can't be part of a file name. The last one needs its length, or it would end at
    // the zero and become the valid key "a".
    const std::u16string badKeys[] = {
        u"", u"\\", u"Software\\\\Brask", u"\\Software", u"Software\\..\\x", u"..", u".\\x",
        u"Soft/ware", u"a\\..", std::u16string(u"a\0b", 3),
    };
    for (const std::u16string& key : badKeys)
    {
        // A refused key must clear the old path, so a caller that ignores the result doesn't go on
        // to use a stale file.
        std::string file = "stale";
        EXPECT_FALSE(RegistryKeyFile(key, file));
        EXPECT_TRUE(file.empty());
        EXPECT_FALSE(RegistrySetString(key, u"Name", u"v"));
        EXPECT_EQ(Get(key, u"Name"), u"<missing>");
    }
    EXPECT_FALSE(RegistrySetString(kKey, u"", u"v"));
    EXPECT_EQ(Get(kKey, u""), u"<missing>");
    // Refusal comes before any folder is made, so even keys with a valid first component leave no
    // trace.
    EXPECT_TRUE(StoreContent(store).empty());
}

TEST(Registry, any_text_round_trips)
{
    const std::string store = ScratchFolder();
    ScopedEnv dir(kRegistryDirVariable, store.c_str());
    // Each text strains the line format: separators, line ends, backslashes, a zero unit, outer
    // spaces or nothing at all. Lone surrogates have no valid UTF-8 form, and the text that looks
    // like an escape must not be decoded into "A".
    const std::u16string texts[] = {
        u"a=b=c",
        u"two\nlines\r\n",
        u"back\\slash\\",
        std::u16string(u"zero\0unit", 9),
        u"\u00E9t\u00E9 \U0001F600",
        u"lone \xD800 and \xDC80",
        u"\\u0041 is not an escape",
        u"  padded  ",
        u"",
    };
    // The values are all written before any is read, so each later write has to carry the earlier
    // ones through a rewrite of the file.
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        const std::u16string name = u"name" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        ASSERT_TRUE(RegistrySetString(kKey, name, texts[i]));
    }
    // As a name this could pass for a comment because of the semicolon, or be split at its own
    // equals sign, unless both are escaped.
    const std::u16string oddName = u";odd=name\\\n";
    ASSERT_TRUE(RegistrySetString(kKey, oddName, u"odd"));
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        const std::u16string name = u"name" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        std::u16string value = u"<missing>";
        EXPECT_TRUE(RegistryGetString(kKey, name, value));
        EXPECT_EQ(value, texts[i]) << i;
    }
    EXPECT_EQ(Get(kKey, oddName), u"odd");
}

TEST_F(RegistryKeyFileTest, hand_written_lines_survive_a_rewrite)
{
    // Mixes a comment, a CRLF line, a line without '=', an unknown escape and a second "version"
    // that differs only in case.
    const std::string original =
        "; written by the installer\n"
        "Version=1.0.3\r\n"
        "not a value\n"
        "bad\\q=escape\n"
        "version=shadowed\n";
    WriteText(m_File, original);

    EXPECT_EQ(Get(kKey, u"VERSION"), u"1.0.3"); // CR of a CRLF line dropped; the first match wins
    // "\q" is no known escape, so the line gives no value, yet the rewrite below keeps its text.
    EXPECT_EQ(Get(kKey, u"bad\\q"), u"<missing>");
    ASSERT_TRUE(RegistrySetString(kKey, u"PatchAvailable", u"0"));
    std::string kept = original; // the same lines, with LF endings
    kept.erase(kept.find('\r'), 1);
    EXPECT_EQ(ReadText(m_File), kept + "PatchAvailable=0\n");
    // The first matching line is replaced where it stands and keeps its spelling "Version". The
    // shadowed duplicate stays behind it.
    ASSERT_TRUE(RegistrySetString(kKey, u"VERSION", u"2.0"));
    EXPECT_EQ(ReadText(m_File), "; written by the installer\nVersion=2.0\nnot a value\nbad\\q=escape\n"
                              "version=shadowed\nPatchAvailable=0\n");
}

TEST_F(RegistryKeyFileTest, an_oversized_key_file_is_kept_aside_and_the_key_starts_afresh)
{
    // The ten bytes of the first line put the file just over the limit. That line is valid, so the
    // missing value shows that an oversized file isn't read in part.
    const std::string huge = "Version=1\n" + std::string(kRegistryFileLimit, 'x');
    WriteText(m_File, huge);
    EXPECT_EQ(Get(kKey, u"Version"), u"<missing>");
    std::string warning;
    // Reading left the file in place; it is the write that moves it aside. The call still
    // succeeds, so the warning is the only sign that older values are gone.
    EXPECT_TRUE(RegistrySetString(kKey, u"Version", u"2", &warning));
    EXPECT_EQ(warning, m_File + " was over 1048576 bytes; kept as " + m_File + ".unusable, the key starts afresh");
    EXPECT_EQ(ReadText(m_File + ".unusable"), huge);
    EXPECT_EQ(Get(kKey, u"Version"), u"2");
    warning.clear();
    EXPECT_TRUE(RegistrySetString(kKey, u"Language", u"fr", &warning));
    EXPECT_EQ(warning, "") << "one warning";
    EXPECT_EQ(Get(kKey, u"Version"), u"2");
}

TEST_F(RegistryKeyFileTest, values_too_large_or_unreadable_key_files_are_refused)
{
    // A value that would push its file past the limit is refused, and no file is made.
    std::string other;
    ASSERT_TRUE(RegistryKeyFile(u"Software\\Other", other));
    // The value alone is as long as the whole limit, so the comment line and the name push the
    // file over it.
    EXPECT_FALSE(RegistrySetString(u"Software\\Other", u"Big", std::u16string(kRegistryFileLimit, u'v')));
    EXPECT_FALSE(FileExists(other));

    // A folder now stands where the key's file would go, so the write has to fail.
    ASSERT_EQ(CreateFolderChain(m_Store + "/software/folder.reg"), FolderCreated);
    EXPECT_FALSE(RegistrySetString(u"Software\\Folder", u"Name", u"v"));
}

TEST(Registry, store_follows_the_variable_then_the_config_home)
{
    const std::string root = ScratchFolder();
    ScopedEnv config("XDG_CONFIG_HOME", (root + "/xdg").c_str());
    {
        // A relative path is passed over in favour of XDG_CONFIG_HOME, so the store doesn't depend
        // on the current folder.
        ScopedEnv dir(kRegistryDirVariable, "relative/store"); // ignored
        EXPECT_EQ(RegistryStoreFolder(), root + "/xdg");
        ASSERT_TRUE(RegistrySetString(kKey, u"Language", u"en"));
        EXPECT_EQ(ReadText(root + "/xdg/software/brask/ed.reg").substr(0, 1), ";");
    }
    ScopedEnv dir(kRegistryDirVariable, (root + "/own").c_str());
    EXPECT_EQ(RegistryStoreFolder(), root + "/own");
    // The value written under the other folder is not found, because only the selected store is
    // searched.
    EXPECT_EQ(Get(kKey, u"Language"), u"<missing>");
}
