/*
 * Checks how the configuration, data and cache folders are chosen: an absolute XDG variable wins,
 * without its trailing slashes, and a relative, empty or unset one gives way to a folder below
 * $HOME.
 */
#include "platform/base/UserFolders.h"

#include "tests/platform/ScratchFolder.h"

#include <gtest/gtest.h>

using platformtest::ScopedEnv;

TEST(UserFolders, absolute_variable_wins_relative_one_falls_back_to_home)
{
    // The slash at the end must not show up doubled in the fallback paths.
    ScopedEnv home("HOME", "/home/someone/");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg//");
        EXPECT_EQ(platform::ConfigHome(), "/tmp/cfg");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "relative/cfg");
        EXPECT_EQ(platform::ConfigHome(), "/home/someone/.config");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(platform::DataHome(), "/home/someone/.local/share");
    }
    {
        ScopedEnv cache("XDG_CACHE_HOME", "");
        EXPECT_EQ(platform::CacheHome(), "/home/someone/.cache");
    }
}
