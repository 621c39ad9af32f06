/*
 * Checks the file layer on real files in scratch folders, from path conversion up to asynchronous
 * requests. Engine paths (UTF-16, backslashes) become native byte paths, whose names are then
 * matched against the disk without regard to case. File streams, folder operations and listings
 * work on such native paths. Two pieces of state outlast a single call: the process's current
 * folder, which KeepCurrentFolder restores, and the queue of asynchronous requests, which moves on
 * only when PumpAsyncIo is called. Safe writes go through a temporary file, so many tests also
 * check that none is left behind.
 */
#include "platform/base/Text.h"
#include "platform/fs/AsyncIo.h"
#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Path.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using platform_test::ModeOf;
using platform_test::ReadText;
using platform_test::ScratchFolder;
using platform_test::WriteText;

namespace
{

// Names in a folder that start with the safe write's temporary prefix.
std::vector<std::string> TempFilesIn(const std::string& folder)
{
    // Were the prefix to change, the checks for an empty list would pass without testing anything;
    // the safe write test guards against that by expecting exactly one name while a write is open.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("Pqt", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// Restores the current folder at the end of a test that changes it.
class KeepCurrentFolder
{
public:
    // Must be constructed before the test changes the folder. The destructor also runs when a
    // failed ASSERT leaves the test early, so later tests are not affected.
    KeepCurrentFolder() { CurrentFolder(m_Folder); }
    ~KeepCurrentFolder() { SetCurrentFolder(m_Folder); }

private:
    std::string m_Folder;
};

} // namespace

TEST(PathForms, engine_form_converts_to_native_and_drives_are_refused)
{
    struct Case
    {
        std::u16string engine;
        bool ok;
        std::string native;
    };
    // The text with a NUL needs its explicit length, since construction from the pointer alone
    // would stop after "a". An unpaired high surrogate has no UTF-8 form and becomes U+FFFD.
    const Case cases[] = {
        {u"\\home\\u\\game\\", true, "/home/u/game/"},
        {u"GameData\\Tracks\\a.Kvn", true, "GameData/Tracks/a.Kvn"},
        {u"mixed/and\\slashes", true, "mixed/and/slashes"},
        {u"caf\u00E9\\\U0001F600.txt", true, "caf\xC3\xA9/\xF0\x9F\x98\x80.txt"},
        {u"ab:c\\d", true, "ab:c/d"}, // only a letter and ':' at the start is a drive
        {u"1:\\x", true, "1:/x"},
        {u"C:\\dir\\a.txt", false, ""},
        {u"c:relative", false, ""},
        {std::u16string(u"a\0b", 3), false, ""}, // would name the file "a"
        {u"lone\xD800high", true, "lone\xEF\xBF\xBDhigh"},
    };
    for (const Case& c : cases)
    {
        // The old content shows that a refused path also clears the output.
        std::string native = "stale";
        EXPECT_EQ(ToNativeForm(c.engine, native), c.ok) << c.native;
        EXPECT_EQ(native, c.native);
    }
    EXPECT_EQ(ToEngineForm("/home/u/game/"), u"\\home\\u\\game\\");
    EXPECT_EQ(ToEngineForm("caf\xC3\xA9"), u"caf\u00E9");
}

TEST(PathForms, undecodable_native_names_round_trip)
{
    // None of these is valid UTF-8: a stray byte, a lone lead byte, an encoded surrogate, an
    // overlong form and a sequence cut short. They are legal Linux file names all the same, so a
    // file listed under one must be reachable again. "\xFF" and "b" are separate literals because
    // the hex escape would otherwise take in the b.
    for (const std::string name : {"a\xFF" "b", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "ok\xE2\x82"})
    {
        std::string back;
        ASSERT_TRUE(ToNativeForm(ToEngineForm(name), back));
        EXPECT_EQ(back, name);
    }
    // An undecodable byte maps to U+DC00 plus its value, here 0xFF to U+DCFF. Valid UTF-8 never
    // decodes to a surrogate, so the way back is unambiguous.
    EXPECT_EQ(ToEngineForm("a\xFF"), std::u16string(u"a\xDCFF"));
}

TEST(PathForms, case_fold_covers_ascii_and_latin1_only)
{
    EXPECT_TRUE(EqualsNoCase(std::string("\xC3\x89" "COLE.TXT"), std::string("\xC3\xA9" "cole.txt")));
    EXPECT_TRUE(EqualsNoCase(std::u16string(u"\u00C0B"), std::u16string(u"\u00E0b")));
    // These two signs, U+00D7 and U+00F7, lie 0x20 apart just like the Latin-1 letter pairs, so
    // folding by offset alone would wrongly make them equal.
    EXPECT_FALSE(EqualsNoCase(std::string("\xC3\x97"), std::string("\xC3\xB7"))); // multiplication, division
    // Folding goes character by character and never changes the length, so sharp s does not match
    // "SS".
    EXPECT_FALSE(EqualsNoCase(std::string("Stra\xC3\x9F" "e"), std::string("STRASSE")));
    EXPECT_FALSE(EqualsNoCase(std::string("\xCE\xA3"), std::string("\xCF\x83"))); // Greek is not folded
    EXPECT_FALSE(EqualsNoCase(std::string("ab"), std::string("abc")));
}

TEST(PathCase, mixed_case_names_resolve_and_exact_match_wins)
{
    const std::string root = ScratchFolder();
    std::filesystem::create_directories(root + "/GameData");
    std::filesystem::create_directories(root + "/Donn\xC3\xA9" "es");
    WriteText(root + "/GameData/x.txt", "lower");
    const std::u16string engineRoot = ToEngineForm(root);

    std::string native;
    // Folder and file name both differ in case from the disk, so each component has to be looked
    // up, not just the last.
    ASSERT_TRUE(ToNativePath(engineRoot + u"\\GAMEDATA\\X.TXT", native));
    EXPECT_EQ(native, root + "/GameData/x.txt");
    EXPECT_EQ(ReadText(native), "lower");

    // A new tail keeps the caller's case under the resolved folder.
    ASSERT_TRUE(ToNativePath(engineRoot + u"\\gamedata\\New\\File.Kvn", native));
    EXPECT_EQ(native, root + "/GameData/New/File.Kvn");
    // The trailing separator survives the lookup.
    ASSERT_TRUE(ToNativePath(engineRoot + u"\\GAMEDATA\\", native));
    EXPECT_EQ(native, root + "/GameData/");
    ASSERT_TRUE(ToNativePath(engineRoot + u"\\DONN\u00C9ES", native));
    EXPECT_EQ(native, root + "/Donn\xC3\xA9" "es");

    // With a case twin on disk, the exact name wins; otherwise the first in byte order.
    WriteText(root + "/GameData/X.TXT", "upper");
    EXPECT_EQ(ResolveCase(root + "/GameData/x.txt"), root + "/GameData/x.txt");
    EXPECT_EQ(ResolveCase(root + "/GameData/X.TXT"), root + "/GameData/X.TXT");
    // Neither twin matches "X.txt" exactly. In byte order 'X' (0x58) comes before 'x' (0x78), so
    // X.TXT is taken whatever order the folder is read in.
    EXPECT_EQ(ResolveCase(root + "/gamedata/X.txt"), root + "/GameData/X.TXT");

    // Relative paths resolve from the current folder.
    KeepCurrentFolder keep;
    ASSERT_TRUE(SetCurrentFolder(root));
    ASSERT_TRUE(ToNativePath(u"GAMEDATA\\x.TXT", native));
    EXPECT_EQ(native, "GameData/X.TXT");
    // The leading "./" stays and the doubled slash is reduced to one; the result remains relative.
    EXPECT_EQ(ResolveCase("./gamedata//x.txt"), "./GameData/x.txt");
}

TEST(PathProcess, program_path_and_command_line_come_from_the_executable)
{
    std::string program;
    ASSERT_TRUE(ProgramPath(program));
    EXPECT_EQ(program, std::filesystem::canonical("/proc/self/exe").string());
    // Ties the test to the name of the test program: renaming that target means changing this
    // line.
    EXPECT_EQ(program.substr(program.rfind('/') + 1), "test_platform");

    const std::u16string line = CommandLine();
    // The command line starts with the quoted program path in engine form, followed by nothing or
    // by a space and the arguments, depending on how the tests were started.
    const std::u16string first = u"\"" + ToEngineForm(program) + u"\"";
    EXPECT_EQ(line.substr(0, first.size()), first);
    EXPECT_TRUE(line.size() == first.size() || line[first.size()] == u' ');
}

TEST(PathProcess, current_folder_has_no_length_limit)
{
    const std::string root = ScratchFolder();
    KeepCurrentFolder keep;
    ASSERT_TRUE(SetCurrentFolder(root));
    // Read back rather than taken from root, because the system may spell the same folder
    // differently, for example when a symbolic link is on the way.
    std::string expected;
    ASSERT_TRUE(CurrentFolder(expected));
    const std::string step(200, 'd');
    for (int i = 0; i < 25; ++i) // about 5000 bytes, beyond PATH_MAX
    {
        // Made and entered by relative name one step at a time, since Linux refuses a single path
        // longer than PATH_MAX. 25 steps of 201 bytes add 5025 to the root's length.
        ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
        ASSERT_TRUE(SetCurrentFolder(step));
        expected += "/" + step;
    }
    std::string folder;
    ASSERT_TRUE(CurrentFolder(folder));
    EXPECT_GT(folder.size(), 4096u);
    EXPECT_EQ(folder, expected);
}

TEST(FileStream, open_modes_position_and_refusals)
{
    const std::string root = ScratchFolder();
    const std::string path = root + "/data.bin";
    WriteText(path, "12345");
    {
        File file;
        ASSERT_TRUE(file.Open(path, File::ForWrite));
        EXPECT_EQ(file.Write("ab", 2), 2u);
    }
    EXPECT_EQ(ReadText(path), "ab345"); // no truncation
    {
        File file;
        ASSERT_TRUE(file.Open(path, File::ForRead));
        std::uint64_t size = 0;
        ASSERT_TRUE(file.GetSize(size));
        EXPECT_EQ(size, 5u);
        ASSERT_TRUE(file.SetPosition(3));
        // Zeroed and larger than the two bytes left after position 3, so the text is terminated
        // when compared.
        char buffer[8] = {};
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u); // short at the end
        EXPECT_EQ(std::string(buffer), "45");
        std::uint64_t at = 0;
        ASSERT_TRUE(file.GetPosition(at));
        EXPECT_EQ(at, 5u);
        // Close-on-exec keeps the descriptor from being inherited by programs this process starts.
        EXPECT_EQ(fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
    {
        File file;
        ASSERT_TRUE(file.Open(path, File::ForWriteTruncate));
        EXPECT_EQ(file.Write("z", 1), 1u);
    }
    EXPECT_EQ(ReadText(path), "z");

    File file;
    // A failed open still records the path and the error, which the caller needs for its message.
    EXPECT_FALSE(file.Open(root + "/missing", File::ForRead));
    EXPECT_EQ(file.LastError(), ENOENT);
    EXPECT_EQ(file.Path(), root + "/missing");
    // Linux itself lets a folder be opened for reading, so the refusal has to come from a check of
    // what was opened.
    EXPECT_FALSE(file.Open(root, File::ForRead));
    EXPECT_EQ(file.LastError(), EISDIR);
    // A plain open of a pipe for reading waits until somebody opens it for writing, which here
    // never happens.
    ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(file.Open(root + "/pipe", File::ForRead)); // refused, and does not hang
    EXPECT_TRUE(file.Close());                             // nothing open
}

TEST(FileStream, safe_write_replaces_the_target_keeps_its_mode_and_leaves_no_temporary)
{
    const std::string root = ScratchFolder();
    const std::string target = root + "/Default.SystemConfig.Kvn";
    WriteText(target, "old content");
    // A mode set explicitly on the old file, so the check below shows that the replacement took it
    // over rather than a default.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        File file;
        ASSERT_TRUE(file.OpenSafeWrite(target));
        ASSERT_TRUE(file.HasTempFile());
        // The temporary must lie in the target's folder: a rename replaces a file in one step only
        // within one file system.
        EXPECT_EQ(FolderOfPath(file.TempPath()), root);
        EXPECT_EQ(TempFilesIn(root).size(), 1u);
        EXPECT_EQ(file.Write("new", 3), 3u);
        EXPECT_EQ(ReadText(target), "old content"); // untouched until the close
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.HasTempFile());
    }
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_TRUE(TempFilesIn(root).empty());

    // A missing target is created; the destructor completes the write as Close does.
    const std::string fresh = root + "/fresh.txt";
    {
        File file;
        // The mode argument applies here because there is no old file to take one from.
        ASSERT_TRUE(file.OpenSafeWrite(fresh, 0600));
        file.Write("x", 1);
    }
    EXPECT_EQ(ReadText(fresh), "x");
    EXPECT_EQ(ModeOf(fresh), 0600u);
    EXPECT_TRUE(TempFilesIn(root).empty());

    // A discarded safe write leaves the target as it was, and no file where there was none.
    {
        File file;
        ASSERT_TRUE(file.OpenSafeWrite(target));
        file.Write("half", 4);
        // Discard has to come before the destructor, which would otherwise complete the write and
        // put the half content in place.
        file.Discard();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_TRUE(TempFilesIn(root).empty());
    const std::string never = root + "/never.txt";
    {
        File file;
        ASSERT_TRUE(file.OpenSafeWrite(never));
        EXPECT_FALSE(std::filesystem::exists(never)) << "not created before the write is in place";
        file.Write("half", 4);
        file.Discard();
    }
    EXPECT_FALSE(std::filesystem::exists(never));
    EXPECT_TRUE(TempFilesIn(root).empty());

    File file;
    // The temporary cannot be created in a folder that does not exist, so the failure shows at the
    // open and not only at the close.
    EXPECT_FALSE(file.OpenSafeWrite(root + "/no/such/folder/a.txt"));
    EXPECT_TRUE(TempFilesIn(root).empty());
}

TEST(FileOps, plain_move_refuses_an_existing_target_and_replace_swaps_it)
{
    const std::string root = ScratchFolder();
    const std::string a = root + "/a.txt";
    const std::string b = root + "/b.txt";
    WriteText(a, "A");
    WriteText(b, "B");
    // A plain rename on Linux replaces an existing target silently, so the refusal with EEXIST
    // needs its own handling. Both files must come out unchanged.
    EXPECT_FALSE(MoveFile(a, b, false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(a), "A");
    EXPECT_EQ(ReadText(b), "B");

    EXPECT_TRUE(MoveFile(a, b, true));
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(ReadText(b), "A");

    EXPECT_TRUE(MoveFile(b, root + "/c.txt", false));
    EXPECT_EQ(ReadText(root + "/c.txt"), "A");
    EXPECT_FALSE(MoveFile(root + "/missing", root + "/d.txt", false));
}

TEST(FileOps, copy_keeps_mode_and_refuses_an_existing_target_unless_replacing)
{
    const std::string root = ScratchFolder();
    const std::string from = root + "/from.bin";
    // 200000 bytes running through all 256 byte values, zero included, so a copy that treats the
    // data as text or stops after a short block would differ.
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    WriteText(from, content);
    ASSERT_EQ(chmod(from.c_str(), 0751), 0);

    EXPECT_TRUE(CopyFile(from, root + "/to.bin", false));
    EXPECT_EQ(ReadText(root + "/to.bin"), content);
    EXPECT_EQ(ModeOf(root + "/to.bin"), 0751u);

    WriteText(root + "/other.bin", "keep");
    // The refusal must come before the target is touched, hence the check that "keep" is still
    // there.
    EXPECT_FALSE(CopyFile(from, root + "/other.bin", false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(root + "/other.bin"), "keep");
    EXPECT_TRUE(CopyFile(from, root + "/other.bin", true));
    EXPECT_EQ(ReadText(root + "/other.bin"), content);
    EXPECT_TRUE(TempFilesIn(root).empty());
}

TEST(FileOps, wildcards_match_without_case)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool match;
    };
    // "*.*" matches names without a dot, and so does "read*.*" for "readme". "*ab?" against
    // "abcabd" needs a second try: the first "ab" leaves too much text behind, so the star has to
    // take more. An empty pattern does not match "x".
    const Case cases[] = {
        {"a.txt", "*.TXT", true},     {"a.txt.bak", "*.txt", false}, {"abc", "a?c", true},
        {"ac", "a?c", false},         {"abc", "*.*", true},          {"a.b.c", "*.*", true},
        {"readme", "read*.*", true},  {"a.b.c", "*.c", true},        {"", "*", true},
        {"x", "", false},             {"\xC3\x89T\xC3\x89.mo", "\xC3\xA9t\xC3\xA9.*", true},
        {"abcabd", "*ab?", true},     {"abcabx", "*abd", false},     {"Bench_Low.txt", "bench_*.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(FileOps, listings_give_files_or_folders_by_pattern)
{
    const std::string root = ScratchFolder();
    // The name with a backslash fits "*.txt" but is expected in no listing: in engine form the
    // backslash would read as a folder separator.
    for (const char* name : {"a.txt", "B.TXT", "c.Kvn", "noext", "back\\slash.txt"})
        WriteText(root + "/" + name, "x");
    std::filesystem::create_directories(root + "/Sub");
    std::filesystem::create_directories(root + "/sub2.d");
    // Links count as what they point to: link.txt is listed as a file and linkdir as a folder,
    // while the dangling link is neither.
    ASSERT_EQ(symlink("a.txt", (root + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("missing", (root + "/dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink("Sub", (root + "/linkdir").c_str()), 0);

    struct Case
    {
        bool folders;
        const char* pattern;
        std::vector<std::string> names;
    };
    // Matching ignores case but the order is by bytes, so "B.TXT" comes before "a.txt".
    const Case cases[] = {
        {false, "*.txt", {"B.TXT", "a.txt", "link.txt"}},
        {false, "*.*", {"B.TXT", "a.txt", "c.Kvn", "link.txt", "noext"}},
        {false, "?.kvn", {"c.Kvn"}},
        {false, "*.d", {}},
        {true, "*", {"Sub", "linkdir", "sub2.d"}},
        {true, "S*", {"Sub", "sub2.d"}},
    };
    for (const Case& c : cases)
    {
        // The old entry shows that a listing replaces the vector's content instead of adding to
        // it.
        std::vector<std::string> names = {"stale"};
        ASSERT_TRUE(c.folders ? ListSubFolders(root, c.pattern, names) : ListFiles(root + "/", c.pattern, names));
        EXPECT_EQ(names, c.names) << c.pattern;
    }
    std::vector<std::string> names = {"stale"};
    // A missing folder is a failure, distinct from an existing folder without matches, which
    // succeeds with an empty list as "*.d" does above.
    EXPECT_FALSE(ListFiles(root + "/missing", "*", names));
    EXPECT_TRUE(names.empty());
}

TEST(FileOps, folder_chain_reports_created_existing_and_failure)
{
    const std::string root = ScratchFolder();
    EXPECT_EQ(CreateFolderChain(root + "/a/b/c"), FolderCreated);
    EXPECT_TRUE(FolderExists(root + "/a/b/c"));
    EXPECT_EQ(CreateFolderChain(root + "/a/b/c/"), FolderExisted);
    // Here a and b exist already and only d is new; making the last folder is enough for
    // FolderCreated. Repeated slashes count as one.
    EXPECT_EQ(CreateFolderChain(root + "//a///b//d"), FolderCreated);
    EXPECT_EQ(CreateFolderChain("/"), FolderExisted);
    EXPECT_EQ(CreateFolderChain(""), FolderFailed);

    // A file in the way is no folder, at the end of the chain as well as inside it.
    WriteText(root + "/f", "x");
    EXPECT_EQ(CreateFolderChain(root + "/f"), FolderFailed);
    EXPECT_EQ(CreateFolderChain(root + "/f/x"), FolderFailed);
    EXPECT_FALSE(FolderExists(root + "/f"));
}

TEST(FileOps, read_only_is_the_owner_write_bit_even_for_root)
{
    const std::string root = ScratchFolder();
    const std::string path = root + "/ro.txt";
    WriteText(path, "data");
    // Read-only is judged by the mode bits, because an access check would tell root that it may
    // write anyway.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    bool asFile = false;
    EXPECT_TRUE(IsReadOnly(path, &asFile));
    EXPECT_TRUE(asFile);
    PathInfo info;
    ASSERT_TRUE(GetPathInfo(path, info)); // the same answers, and the size, from one look
    EXPECT_TRUE(info.exists && info.readOnly && !info.isFolder);
    EXPECT_EQ(info.size, 4u);
    ASSERT_TRUE(GetPathInfo(root, info));
    EXPECT_TRUE(info.isFolder && !info.readOnly);
    // A folder's size is given as 0, not as the size the file system keeps for the folder itself.
    EXPECT_EQ(info.size, 0u);
    EXPECT_FALSE(GetPathInfo(root + "/missing", info));
    EXPECT_FALSE(info.exists || info.readOnly);
    // Linux decides deletion by the folder's permissions, not the file's, so a plain unlink would
    // succeed here. RemoveFile therefore has to refuse read-only files itself.
    EXPECT_FALSE(RemoveFile(path));
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(FileExists(path));

    EXPECT_TRUE(ClearReadOnly(path));
    // Only the owner's write bit is added: 0444 becomes 0644.
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_FALSE(IsReadOnly(path));
    EXPECT_TRUE(RemoveFile(path));
    EXPECT_FALSE(FileExists(path));

    // Preset to true to show that a missing path, and a folder below, set the flag to false.
    asFile = true;
    EXPECT_FALSE(IsReadOnly(root + "/missing", &asFile));
    EXPECT_FALSE(asFile);
    EXPECT_FALSE(ClearReadOnly(root + "/missing"));
    EXPECT_FALSE(IsReadOnly(root, &asFile));
    EXPECT_FALSE(asFile);
    EXPECT_FALSE(RemoveFile(root));
}

TEST(FileOps, existence_and_size)
{
    const std::string root = ScratchFolder();
    WriteText(root + "/five", "12345");
    EXPECT_TRUE(FileExists(root + "/five"));
    EXPECT_FALSE(FileExists(root));
    EXPECT_TRUE(FolderExists(root));
    // A trailing slash makes no difference for a folder.
    EXPECT_TRUE(FolderExists(root + "/"));
    EXPECT_FALSE(FolderExists(root + "/five"));
    std::uint64_t size = 0;
    EXPECT_TRUE(FileSize(root + "/five", size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(FileSize(root + "/missing", size));
    // The size query is for files only; a folder fails just like a missing path.
    EXPECT_FALSE(FileSize(root, size));
}

TEST(AsyncIo, requests_complete_only_when_pumped)
{
    const std::string path = ScratchFolder() + "/async.bin";
    WriteText(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, File::ForWrite));
    const std::string block = "ABCD";
    // Starting a request only queues it: the state is pending and the file unchanged until the
    // pump runs. The last argument is the file offset, so ABCD replaces the bytes 2 to 5.
    std::unique_ptr<AsyncRequest> write = StartAsyncWrite(file, block.data(), block.size(), 2);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->State(), AsyncPending);
    EXPECT_EQ(ReadText(path), "0123456789");

    // The pump returns how many requests it finished in this call; the second call finds nothing
    // left.
    EXPECT_EQ(PumpAsyncIo(), 1u);
    EXPECT_EQ(write->State(), AsyncDone);
    EXPECT_EQ(write->Transferred(), 4u);
    EXPECT_EQ(ReadText(path), "01ABCD6789");
    EXPECT_EQ(PumpAsyncIo(), 0u);

    File reader;
    ASSERT_TRUE(reader.Open(path, File::ForRead));
    char head[3] = {};
    char tail[8] = {};
    std::unique_ptr<AsyncRequest> first = StartAsyncRead(reader, head, 2, 1);
    std::unique_ptr<AsyncRequest> past = StartAsyncRead(reader, tail, 8, 6); // 4 bytes remain
    EXPECT_EQ(PumpAsyncIo(), 2u);
    EXPECT_EQ(first->State(), AsyncDone);
    EXPECT_EQ(std::string(head), "1A");
    // A read that gets less than was asked for counts as failed, but Transferred still gives the 4
    // bytes that arrived.
    EXPECT_EQ(past->State(), AsyncFailed);
    EXPECT_EQ(past->Transferred(), 4u);

    File closed;
    // Cleared first, so that EBADF can only come from the start on a file that is not open. Such a
    // start returns no request.
    errno = 0;
    EXPECT_FALSE(StartAsyncRead(closed, head, 1, 0));
    EXPECT_EQ(errno, EBADF);
}

TEST(AsyncIo, cancelled_closed_and_deleted_requests_never_touch_the_file)
{
    const std::string path = ScratchFolder() + "/async.bin";
    WriteText(path, "0123456789");
    const char block[] = "XYZ";

    File file;
    ASSERT_TRUE(file.Open(path, File::ForWrite));
    // The three writes aim at offsets 0, 3 and 6, so one that slipped through would show in the
    // content and tell which it was.
    std::unique_ptr<AsyncRequest> cancelled = StartAsyncWrite(file, block, 3, 0);
    CancelAsyncIo(file);
    EXPECT_EQ(cancelled->State(), AsyncPending); // the abort, too, is reported by the pump
    std::unique_ptr<AsyncRequest> deleted = StartAsyncWrite(file, block, 3, 3);
    std::unique_ptr<AsyncRequest> onClose = StartAsyncWrite(file, block, 3, 6);
    // Destroying a request withdraws it from the queue, which is why the pump below counts two and
    // not three.
    deleted.reset();
    // Close cancels what is still waiting on the file, so the pump never uses a descriptor that is
    // closed or already reused.
    EXPECT_TRUE(file.Close());

    EXPECT_EQ(PumpAsyncIo(), 2u);
    EXPECT_EQ(cancelled->State(), AsyncAborted);
    EXPECT_EQ(onClose->State(), AsyncAborted);
    EXPECT_EQ(onClose->Error(), ECANCELED);
    EXPECT_EQ(ReadText(path), "0123456789");
}

TEST(FileOps, move_across_file_systems_copies_then_deletes)
{
    const std::string root = ScratchFolder();
    struct stat here;
    struct stat shm;
    // On the same device the move would be a plain rename and the copy path would go untested, so
    // the test is skipped.
    if (stat(root.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // The process id keeps test runs at the same time from sharing the file, as this one lies
    // outside the scratch folder.
    const std::string source = "/dev/shm/brask-move-" + std::to_string(getpid());
    WriteText(source, "payload");
    WriteText(root + "/taken", "keep");

    // A refused move must leave both sides alone: the source may be deleted only once the copy is
    // in place.
    EXPECT_FALSE(MoveFile(source, root + "/taken", false));
    EXPECT_EQ(ReadText(root + "/taken"), "keep");
    EXPECT_TRUE(FileExists(source));

    EXPECT_TRUE(MoveFile(source, root + "/moved", false));
    EXPECT_FALSE(FileExists(source));
    EXPECT_EQ(ReadText(root + "/moved"), "payload");
    EXPECT_TRUE(TempFilesIn(root).empty());
}
