/*
 * Runs the path and file calls against real files and checks the outcome on disk through
 * std::filesystem and POSIX calls. A test that needs files builds a Scratch, prepares the disk
 * with native paths from dir.N, then hands the call under test the same place in backslash form
 * from dir.P. Since both forms start at one scratch folder, a mismatch points at how a backslash
 * name was resolved. Several tests build on files left by their own earlier steps, so the order of
 * the lines within a test matters.
 */
#include "system/SystemFile.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace sys_test;

namespace
{

// Copies a listing into a plain vector so that one EXPECT_EQ checks its count, its order and each
// name.
std::vector<std::u16string> Names(const CFastBuffer<CClassicStringInt>& names)
{
    std::vector<std::u16string> out;
    for (u32 i = 0; i < names.GetCount(); ++i)
        out.push_back(W(names[i]));
    return out;
}

} // namespace

TEST(SysPathDisk, program_path_is_the_first_token_of_the_command_line)
{
    // Leading blanks and tabs are skipped. A quoted token ends at its closing quote even when text
    // follows at once, so "a b"c d gives a b; without a closing quote it takes the rest of the
    // line. A line of blanks gives an empty path.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"  \"C:\\My Game\\front.exe\" -x", u"C:\\My Game\\front.exe"},
        {u"C:\\front.exe -x", u"C:\\front.exe"},
        {u"\t \"a b\"c d", u"a b"},
        {u"\"unterminated name", u"unterminated name"},
        {u"single", u"single"},
        {u"   ", u""},
    };
    for (const auto& [line, path] : cases)
    {
        // Starting from "stale" proves the blank line really empties the out string instead of
        // leaving it untouched.
        CClassicStringInt out(u"stale");
        GetProgramPathFromCommandLine(out, I(line));
        EXPECT_EQ(W(out), path) << std::string(line.begin(), line.end());
    }

    // The process's own: this test program, absolute.
    std::string self;
    ASSERT_TRUE(platform::ProgramPath(self));
    CClassicStringInt out;
    // Without a line argument the call has to find the program's path itself, so the expected text
    // comes from the platform layer.
    GetProgramPathFromCommandLine(out);
    EXPECT_EQ(W(out), platform::ToEngineForm(self));
    EXPECT_TRUE(FileExists(out));
}

TEST(SysPathDisk, current_folder_is_the_working_folder_in_engine_form)
{
    CClassicStringInt folder;
    ASSERT_TRUE(GetCurrentFolder(folder));
    EXPECT_EQ(W(folder), platform::ToEngineForm(std::filesystem::current_path().string()));
    EXPECT_TRUE(FolderExists(folder));
}

TEST(SysPathDisk, existence_of_files_and_folders)
{
    const Scratch dir;
    WriteText(dir.N("dir/a.txt"), "a");
    EXPECT_TRUE(FolderExists(dir.P(u"dir")));
    // A trailing separator is accepted on a folder that exists, but does not turn a missing name
    // into a folder.
    EXPECT_TRUE(FolderExists(dir.P(u"dir\\")));
    EXPECT_FALSE(FolderExists(dir.P(u"dir\\a.txt")));
    EXPECT_FALSE(FolderExists(dir.P(u"missing\\")));
    // A lone separator is the root folder, while empty text names nothing, not the working folder.
    EXPECT_TRUE(FolderExists(I(u"\\")));
    EXPECT_FALSE(FolderExists(I(u"")));
    EXPECT_TRUE(FileExists(dir.P(u"dir\\a.txt")));
    EXPECT_FALSE(FileExists(dir.P(u"dir")));
    EXPECT_FALSE(FileExists(dir.P(u"dir\\b.txt")));
    EXPECT_FALSE(FileExists(I(u"C:\\dir\\a.txt"))); // a drive names nothing here
}

TEST(SysPathDisk, names_that_differ_in_case_resolve_and_an_exact_twin_wins)
{
    const Scratch dir;
    WriteText(dir.N("GameData/x.txt"), "lower");
    // Just GameData/x.txt is on disk here, so both the folder part and the file part have to be
    // matched without regard to case.
    EXPECT_TRUE(FileExists(dir.P(u"GAMEDATA\\X.TXT")));
    EXPECT_TRUE(FolderExists(dir.P(u"gamedata\\")));
    EXPECT_EQ(GetFileSize64(dir.P(u"GameData\\X.txt")), 5u);

    CSystemFileBuffer file;
    ASSERT_TRUE(file.Open(dir.P(u"GAMEDATA\\X.TXT"), false, false, false, false));
    // The zeroed 8 bytes leave a terminator behind the 5 that are read, which EXPECT_STREQ needs.
    char text[8] = {};
    EXPECT_EQ(file.Read(text, sizeof text), 5u);
    EXPECT_STREQ(text, "lower");
    EXPECT_EQ(W(*file.GetFileName()), dir.m_Engine + u"GAMEDATA\\X.TXT"); // the name as given

    // Adds a second file whose name differs in case alone, which needs a case-sensitive file
    // system. The lengths, 5 for "lower" and 6 for "upper!", tell which of the two was picked.
    WriteText(dir.N("GameData/X.TXT"), "upper!");
    EXPECT_EQ(GetFileSize64(dir.P(u"GameData\\x.txt")), 5u);
    EXPECT_EQ(GetFileSize64(dir.P(u"GameData\\X.TXT")), 6u);

    // A write reuses the existing spelling instead of making a twin.
    ASSERT_TRUE(file.Open(dir.P(u"gamedata\\NEW.txt"), true, false, true, false));
    file.Close();
    EXPECT_TRUE(std::filesystem::exists(dir.N("GameData/NEW.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.N("gamedata")));
}

TEST(SysPathDisk, file_size_is_64_bit_and_0_for_what_cannot_be_read)
{
    const Scratch dir;
    // The size is 4294967303, whose low 32 bits are 7. A size cut to 32 bits would thus show as 7
    // and can't be mistaken for the 0 that stands for failure.
    const u64 big = (u64(4) << 30) + 7; // sparse: no space is used
    {
        WriteText(dir.N("big.bin"), "");
        ASSERT_EQ(truncate(dir.N("big.bin").c_str(), off_t(big)), 0);
    }
    EXPECT_EQ(GetFileSize64(dir.P(u"big.bin")), big);
    EXPECT_EQ(GetFileSize64(dir.P(u"missing.bin")), 0u);
    EXPECT_EQ(GetFileSize64(I(dir.m_Engine)), 0u); // a folder

    CSystemFileBuffer file;
    ASSERT_TRUE(file.Open(dir.P(u"big.bin"), false, false, false, false));
    EXPECT_EQ(file.GetSize64(), big);
    EXPECT_EQ(file.GetSize(), 7u); // the low 32 bits
}

TEST(SysPathDisk, create_directory_path_reports_created_existed_or_failed)
{
    const Scratch dir;
    std::filesystem::create_directories(dir.N("a"));
    // Folder a is already there, so "created" is also the answer when just the deeper levels b and
    // c are new.
    EXPECT_EQ(CreateDirectoryPath(dir.P(u"a\\b\\c")), kSystemFolderCreated);
    EXPECT_TRUE(std::filesystem::is_directory(dir.N("a/b/c")));
    EXPECT_EQ(CreateDirectoryPath(dir.P(u"a\\b\\c")), kSystemFolderExisted);
    EXPECT_EQ(CreateDirectoryPath(dir.P(u"a\\b\\c\\")), kSystemFolderExisted);
    // A resolves to the existing a and the runs of separators count as one, so d is the single new
    // level. The check for "A" below proves that no twin was made.
    EXPECT_EQ(CreateDirectoryPath(dir.P(u"A\\\\b\\\\\\c\\d")), kSystemFolderCreated); // case and doubled separators
    EXPECT_TRUE(std::filesystem::is_directory(dir.N("a/b/c/d")));
    EXPECT_FALSE(std::filesystem::exists(dir.N("A")));

    WriteText(dir.N("file"), "x");
    // A plain file in the way fails the call, both as the last component and as a parent.
    EXPECT_EQ(CreateDirectoryPath(dir.P(u"file")), kSystemFolderFailed);
    EXPECT_EQ(CreateDirectoryPath(dir.P(u"file\\sub")), kSystemFolderFailed);
    EXPECT_EQ(CreateDirectoryPath(I(u"C:\\a")), kSystemFolderFailed);
}

TEST(SysPathDisk, read_only_attribute_clearing_and_removing)
{
    const Scratch dir;
    // Starts as true so that the false expected below must have been written by the call.
    bool exists = true;
    EXPECT_FALSE(IsReadOnly(dir.P(u"missing"), &exists));
    EXPECT_FALSE(exists);
    EXPECT_FALSE(ClearReadOnly(dir.P(u"missing")));
    EXPECT_FALSE(RemoveFile(dir.P(u"missing"), true));

    EXPECT_FALSE(IsReadOnly(I(dir.m_Engine), &exists)); // a folder exists, but not as a file
    EXPECT_FALSE(exists);

    WriteText(dir.N("ro.txt"), "x");
    ASSERT_EQ(chmod(dir.N("ro.txt").c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnly(dir.P(u"ro.txt"), &exists));
    EXPECT_TRUE(exists);
    // The system lets the owner of a folder delete a read-only file in it, so the refusal has to
    // come from RemoveFile looking at the attribute itself. Passing true lifts that check.
    EXPECT_FALSE(RemoveFile(dir.P(u"ro.txt"), false)); // refused, even for root
    EXPECT_TRUE(std::filesystem::exists(dir.N("ro.txt")));
    EXPECT_TRUE(RemoveFile(dir.P(u"ro.txt"), true));
    EXPECT_FALSE(std::filesystem::exists(dir.N("ro.txt")));

    WriteText(dir.N("ro2.txt"), "x");
    // The group's execute bit in 0454 is a marker: clearing read-only adds the owner's write bit
    // 0200, giving 0654, and must not reset the mode to some fixed value.
    ASSERT_EQ(chmod(dir.N("ro2.txt").c_str(), 0454), 0);
    EXPECT_TRUE(ClearReadOnly(dir.P(u"ro2.txt")));
    EXPECT_EQ(ModeOf(dir.N("ro2.txt")), 0654u); // the other bits stay
    EXPECT_FALSE(IsReadOnly(dir.P(u"ro2.txt")));
    EXPECT_TRUE(ClearReadOnly(dir.P(u"ro2.txt"))); // already writable
    EXPECT_TRUE(RemoveFile(dir.P(u"ro2.txt"), false));
}

TEST(SysPathDisk, move_refuses_or_replaces_an_existing_destination)
{
    const Scratch dir;
    WriteText(dir.N("from"), "new");
    WriteText(dir.N("to"), "old");
    // With true as the last argument an existing destination makes the move fail, and both files
    // must keep their text.
    EXPECT_FALSE(MoveFileReplace(dir.P(u"from"), dir.P(u"to"), true));
    EXPECT_EQ(ReadText(dir.N("from")), "new");
    EXPECT_EQ(ReadText(dir.N("to")), "old");

    EXPECT_TRUE(MoveFileReplace(dir.P(u"from"), dir.P(u"to"), false));
    EXPECT_FALSE(std::filesystem::exists(dir.N("from")));
    EXPECT_EQ(ReadText(dir.N("to")), "new");

    // The same flag does no harm when the destination is free.
    EXPECT_TRUE(MoveFileReplace(dir.P(u"to"), dir.P(u"moved"), true));
    EXPECT_EQ(ReadText(dir.N("moved")), "new");
    EXPECT_FALSE(MoveFileReplace(dir.P(u"missing"), dir.P(u"moved"), false));
}

TEST(SysPathDisk, move_by_copy_overwrites_a_read_only_destination)
{
    const Scratch dir;
    WriteText(dir.N("from"), "new");
    WriteText(dir.N("to"), "old");
    ASSERT_EQ(chmod(dir.N("to").c_str(), 0444), 0);
    // The source is read-only as well, so the move has to get past the attribute twice: to
    // overwrite "to" and to remove "from".
    ASSERT_EQ(chmod(dir.N("from").c_str(), 0444), 0);
    SetSystemPlatformId(1);
    // The result is kept and checked after the platform id is set to 2 again, so a failed move
    // can't leave id 1 behind for later tests.
    const bool moved = MoveFileReplace(dir.P(u"from"), dir.P(u"to"), false);
    SetSystemPlatformId(2);
    EXPECT_TRUE(moved);
    EXPECT_EQ(ReadText(dir.N("to")), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.N("from")));
}

TEST(SysPathDisk, listings_match_patterns_without_regard_to_case)
{
    const Scratch dir;
    // The two names with a slash also provide the folders Sub and other for the folder listing.
    for (const char* name : {"b.txt", "A.txt", "c.dat", "Sub/x.txt", "other/y"})
        WriteText(dir.N(name), "x");

    CFastBuffer<CClassicStringInt> names;
    // This entry must vanish: a listing replaces what the buffer held and does not append to it.
    names.Add(I(u"stale"));
    EXPECT_TRUE(ListFiles(I(dir.m_Engine), names, I(u"*.TXT")));
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{u"A.txt", u"b.txt"}));
    EXPECT_TRUE(ListFiles(I(dir.m_Engine), names, I(u"*.*")));
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{u"A.txt", u"b.txt", u"c.dat"}));
    EXPECT_TRUE(ListSubFolders(I(dir.m_Engine), names, I(u"*.*")));
    // "*.*" matches names without a dot too. Capitals sort first, since 'S' is 0x53 and 'o' is
    // 0x6F, so the order follows the character codes although matching ignores case.
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{u"Sub", u"other"}));
    EXPECT_TRUE(ListFiles(dir.P(u"SUB\\"), names, I(u"?.txt"))); // the folder resolves too
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{u"x.txt"}));

    // folder and pattern are one text: without its '\' the folder's name joins the pattern.
    EXPECT_TRUE(ListSubFolders(dir.P(u"Su"), names, I(u"*")));
    // "Su" and "*" join to "Su*", searched in the scratch folder itself; Sub fits and other does
    // not.
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{u"Sub"}));

    EXPECT_FALSE(ListFiles(dir.P(u"missing\\"), names, I(u"*.*")));
    // The buffer still held Sub from the call before, so a failed listing empties it too.
    EXPECT_EQ(names.GetCount(), 0u);
}
