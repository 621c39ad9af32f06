/*
 * Checks the path from profile text to typed values. Text, a file or the environment gives a
 * DeviceProfile, which holds entries by lower-case key and a list of problems instead of failing
 * as a whole. The entries stay strings; separate parsers turn them into numbers, versions and
 * flags, and report by their return value whether the text was acceptable.
 */
#include "platform/base/DeviceProfile.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using platform::DeviceProfile;

TEST(DeviceProfile, lines_give_keys_case_insensitively_and_bad_lines_are_reported_with_place)
{
    // Blank and comment lines count for the line numbers, so the line without an equals sign is
    // number 5. The text mixes both line endings and ends without one.
    DeviceProfile profile = DeviceProfile::FromText("# comment\n"
                                                    "\n"
                                                    "  Gfx.Vendor_ID = 0x10de \r\n"
                                                    "; another comment\n"
                                                    "no equals sign\n"
                                                    " = value without key\n"
                                                    "gfx.description = A = B\n"
                                                    "gfx.vendor_id = 0x1002\n"
                                                    "host.os_name =",
                                                    "test.profile");
    ASSERT_EQ(profile.Entries().size(), 3u);
    EXPECT_EQ(profile.Entries().at("gfx.vendor_id").value, "0x1002");
    EXPECT_EQ(profile.Entries().at("gfx.vendor_id").line, 8);
    // Only the first equals sign splits the line; later ones belong to the value.
    EXPECT_EQ(profile.Entries().at("gfx.description").value, "A = B");
    EXPECT_EQ(profile.Entries().at("host.os_name").value, "");
    std::vector<std::string> expected = {
        "test.profile:5: expected \"key = value\"",
        "test.profile:6: expected \"key = value\"",
        "test.profile:8: \"gfx.vendor_id\" given again; this value counts",
    };
    EXPECT_EQ(profile.Problems(), expected);
}

TEST(DeviceProfile, files_that_cannot_be_used_are_reported_and_replace_nothing)
{
    std::string folder = platform_test::FreshFolder("profile_files");
    std::string large = folder + "/large.profile";
    // One byte above the limit and made of '#' alone: read as text it would be a single harmless
    // comment, so the problem can only come from the size.
    platform_test::WriteText(large, std::string(DeviceProfile::kMaxFileSize + 1, '#'));
    for (const std::string& path : {folder + "/missing.profile", large, folder})
    {
        DeviceProfile profile = DeviceProfile::FromFile(path);
        EXPECT_TRUE(profile.Entries().empty()) << path;
        ASSERT_EQ(profile.Problems().size(), 1u) << path;
        // rfind with position 0 tests whether the problem starts with the path.
        EXPECT_EQ(profile.Problems()[0].rfind(path + ": ", 0), 0u) << profile.Problems()[0];
    }
    // Having no profile is a normal state, so an unset variable gives neither entries nor
    // problems, unlike a named file that is missing.
    platform_test::ScopedEnv unset(DeviceProfile::kEnvironmentVariable, nullptr);
    DeviceProfile none = DeviceProfile::FromEnvironment();
    EXPECT_TRUE(none.Entries().empty());
    EXPECT_TRUE(none.Problems().empty());
}

TEST(DeviceProfile, value_parsers_take_whole_texts_only)
{
    // The last number is 2^64, one more than the type holds.
    struct NumberCase
    {
        const char* text;
        bool ok;
        uint64_t value;
    } numbers[] = {
        {"0", true, 0},           {"4096", true, 4096}, {"0x10DE", true, 0x10de},
        {"0X1002", true, 0x1002}, {"", false, 0},       {"0x", false, 0},
        {"-1", false, 0},         {"+1", false, 0},     {"12 ", false, 0},
        {"1e3", false, 0},        {"18446744073709551616", false, 0},
    };
    for (const NumberCase& c : numbers)
    {
        // The 77 shows that a refused text leaves the caller's value untouched.
        uint64_t value = 77;
        EXPECT_EQ(platform::ParseProfileNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
    }
    // 2^32 must be refused for a 32-bit target, not cut down to 0.
    uint32_t narrow = 0;
    EXPECT_FALSE(platform::ParseProfileNumber("4294967296", narrow));
    EXPECT_TRUE(platform::ParseProfileNumber("0xFFFFFFFF", narrow));
    EXPECT_EQ(narrow, 0xFFFFFFFFu);

    struct VersionCase
    {
        const char* text;
        bool ok;
        uint32_t parts[4];
    } versions[] = {
        {"535.104.05", true, {535, 104, 5, 0}},
        {"6.14.10.6693", true, {6, 14, 10, 6693}},
        {"3", true, {3, 0, 0, 0}},
        {"1.2.3.4.5", false, {}},
        {"1..2", false, {}},
        {"1.2.", false, {}},
        {"70000.1", false, {}}, // above the part limit
        {"v1.2", false, {}},
    };
    for (const VersionCase& c : versions)
    {
        // Filled with 9 to show that parts the text lacks are written as 0: "3" gives 3, 0, 0, 0.
        // Parts are decimal, so "05" is 5.
        uint32_t parts[4] = {9, 9, 9, 9};
        EXPECT_EQ(platform::ParseProfileVersion(c.text, parts, 4, 0xFFFF), c.ok) << c.text;
        for (int i = 0; c.ok && i < 4; ++i)
            EXPECT_EQ(parts[i], c.parts[i]) << c.text << " part " << i;
    }
    bool flag = false;
    EXPECT_TRUE(platform::ParseProfileBool("Yes", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(platform::ParseProfileBool("0", flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(platform::ParseProfileBool("2", flag));
}
