/*
 * Checks the path functions that work on text, mostly through tables of an input and the parts or
 * result expected from it. Results come back with '\' as separator even where the input has '/'.
 * Out strings often start as "stale" or "kept", which tells a part that was cleared from one that
 * was never written. Some cases pass one string as both input and output, a use the functions have
 * to support.
 */
#include "system/SystemPath.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

using namespace sys_test;

TEST(SysPathText, split_path_gives_drive_folder_name_extension_and_class_extension)
{
    struct Case
    {
        std::u16string path, drive, folder, name, ext, classExt;
    };
    // The name ends at its first dot and the extension takes the rest, so c.tar.gz splits into c
    // and .tar.gz. The class extension is the word right before a final ".Kvn" in any case:
    // .Old.Replay.KVN gives Replay, while .tar.gz and a bare .Kvn give none.
    const Case cases[] = {
        {u"C:\\Game\\Default.SystemConfig.Kvn", u"C:", u"\\Game\\", u"Default", u".SystemConfig.Kvn", u"SystemConfig"},
        {u"\\home\\u\\game\\x.txt", u"", u"\\home\\u\\game\\", u"x", u".txt", u""},
        {u"a/b\\c.tar.gz", u"", u"a\\b\\", u"c", u".tar.gz", u""},
        {u"\\dir.v2\\file", u"", u"\\dir.v2\\", u"file", u"", u""}, // dots of folders are not the name's
        {u"dir\\", u"", u"dir\\", u"", u"", u""},
        {u"C:file.txt", u"C:", u"", u"file", u".txt", u""},
        {u"1:\\x", u"", u"1:\\", u"x", u"", u""},                 // only a letter makes a drive
        {u"name:with.colon", u"", u"", u"name:with", u".colon", u""},
        {u"x.Kvn", u"", u"", u"x", u".Kvn", u""},                  // no word before the ".Kvn"
        {u"Bench.Old.Replay.KVN", u"", u"", u"Bench", u".Old.Replay.KVN", u"Replay"},
        {u".hidden", u"", u"", u"", u".hidden", u""},
        {u"", u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        // Parts the path lacks must come back empty, so each out starts with text that would show
        // if it were skipped.
        CClassicStringInt drive(u"stale"), folder(u"stale"), name(u"stale"), ext(u"stale"), classExt(u"stale");
        SplitPath(I(c.path), &drive, &folder, &name, &ext, &classExt);
        const std::string where(c.path.begin(), c.path.end());
        EXPECT_EQ(W(drive), c.drive) << where;
        EXPECT_EQ(W(folder), c.folder) << where;
        EXPECT_EQ(W(name), c.name) << where;
        EXPECT_EQ(W(ext), c.ext) << where;
        EXPECT_EQ(W(classExt), c.classExt) << where;
    }

    const CClassicStringInt path(u"C:\\Game\\Default.SystemConfig.Kvn");
    EXPECT_EQ(W(GetPathName(path)), u"Default");
    EXPECT_EQ(W(GetPathDrive(path)), u"C:");
    EXPECT_EQ(W(GetPathFolder(path)), u"C:\\Game\\");

    // An out may be the string the path lies in.
    CClassicStringInt same(u"\\a\\b.c");
    CClassicStringInt name;
    // Null skips a part that isn't wanted. The folder is written over the very text being split,
    // yet the name must still come out as b, so an early write may not spoil the parts taken
    // later.
    SplitPath(same, nullptr, &same, &name, nullptr, nullptr);
    EXPECT_EQ(W(same), u"\\a\\");
    EXPECT_EQ(W(name), u"b");
}

TEST(SysPathText, extensions_and_kvn_names)
{
    // Here the extension starts at the last dot, so a.b.c gives .c where SplitPath would give
    // .b.c. A dot before the last separator doesn't count, and a final dot is an extension by
    // itself.
    const std::pair<std::u16string, std::u16string> extensions[] = {
        {u"a.b.c", u".c"}, {u"a.b\\c", u""}, {u"abc", u""}, {u"\\x\\.hidden", u".hidden"}, {u"end.", u"."},
    };
    for (const auto& [path, ext] : extensions)
        EXPECT_EQ(W(GetPathExtension(I(path))), ext) << std::string(path.begin(), path.end());

    // The ending counts in any case, but it needs a name before it and must come last.
    const std::pair<std::u16string, bool> kvn[] = {
        {u"a.Kvn", true}, {u"x.KVN", true}, {u"Default.SystemConfig.kvn", true},
        {u".Kvn", false}, {u"a.kvn.txt", false}, {u"kvn", false},
    };
    for (const auto& [name, is] : kvn)
        EXPECT_EQ(IsKvnFileName(I(name)), is) << std::string(name.begin(), name.end());
}

TEST(SysPathText, slashes_separators_and_joins)
{
    CClassicStringInt path(u"a/b\\c");
    NormalizeSlashes(path, false);
    EXPECT_EQ(W(path), u"a\\b\\c");
    NormalizeSlashes(path, true);
    EXPECT_EQ(W(path), u"a\\b\\c\\");
    // A repeated call must not add a second separator.
    NormalizeSlashes(path, true);
    EXPECT_EQ(W(path), u"a\\b\\c\\");

    // Four trailing separators of both kinds, which have to go in one call.
    path = u"a\\/\\\\";
    RemoveTrailingSeparators(path);
    EXPECT_EQ(W(path), u"a");

    // The path is "a" without a separator at this point, so b runs into it. JoinPath puts a
    // separator after the added name, and the next join shows that one already there isn't
    // doubled.
    JoinPath(path, I(u"b"));
    EXPECT_EQ(W(path), u"ab\\"); // the name is appended as it is
    JoinPath(path, I(u"c\\"));
    EXPECT_EQ(W(path), u"ab\\c\\");
}

TEST(SysPathText, make_relative_ignores_case_and_refuses_other_bases)
{
    CClassicStringInt out(u"stale");
    EXPECT_TRUE(MakeRelative(I(u"\\Game\\Data\\x.txt"), I(u"\\GAME\\"), out));
    EXPECT_EQ(W(out), u"Data\\x.txt");
    // A path equal to its base is a success with an empty result, not a refusal.
    EXPECT_TRUE(MakeRelative(I(u"\\Game\\"), I(u"\\game\\"), out));
    EXPECT_EQ(W(out), u"");

    out = u"kept";
    EXPECT_FALSE(MakeRelative(I(u"\\Other\\x"), I(u"\\Game\\"), out));
    // The path is shorter than the base and a prefix of it, so the comparison must not stop at the
    // end of the shorter text.
    EXPECT_FALSE(MakeRelative(I(u"\\Ga"), I(u"\\Game\\"), out));
    EXPECT_EQ(W(out), u"kept");

    CClassicStringInt full(u"\\Game\\x");
    // The path is also the out string, so the rest has to survive being written over its own
    // source.
    EXPECT_TRUE(MakeRelative(full, I(u"\\Game\\"), full));
    EXPECT_EQ(W(full), u"x");
}

TEST(SysPathText, sanitize_replaces_reserved_characters)
{
    const struct
    {
        std::u16string name;
        // True keeps the text usable as a path: ':' and '\' stay and '/' turns into '\'. False
        // makes each of these a '_'. The other reserved characters are replaced one for one either
        // way, so five of them give five underscores.
        bool keep;
        std::u16string clean;
    } cases[] = {
        {u"a?b", false, u"a_b"},
        {u"a\"*<>|b", true, u"a_____b"},
        {u"a/b:c\\d", false, u"a_b_c_d"},
        {u"a/b:c\\d", true, u"a\\b:c\\d"},
        {u"caf\u00E9 1.txt", false, u"caf\u00E9 1.txt"},
    };
    for (const auto& c : cases)
    {
        CClassicStringInt out;
        SanitizeFileName(out, I(c.name), c.keep);
        EXPECT_EQ(W(out), c.clean) << std::string(c.name.begin(), c.name.end());
    }
}

TEST(SysPathText, first_component_takes_its_separators)
{
    const struct
    {
        std::u16string path, first, rest;
    } cases[] = {
        {u"a\\b\\c", u"a\\", u"b\\c"},
        {u"a\\\\\\b", u"a\\\\\\", u"b"},
        {u"\\\\server\\share\\x", u"\\\\server\\", u"share\\x"},
        {u"\\home\\u", u"\\home\\", u"u"},
        {u"file", u"file", u""},
        {u"", u"", u""},
    };
    for (const auto& c : cases)
    {
        // The path is both input and output: the first component is cut off its front, so first
        // and path put together give the original text. Leading separators belong to the
        // component, as in \\server\, and so does the whole run after it.
        CClassicStringInt path = I(c.path), first(u"stale");
        SplitFirstComponent(path, first);
        EXPECT_EQ(W(first), c.first) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(W(path), c.rest) << std::string(c.path.begin(), c.path.end());
    }
}
