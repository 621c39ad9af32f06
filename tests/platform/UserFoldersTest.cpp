#include "platform/base/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// Sets an environment variable for the scope of one test and restores it afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_Had)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    bool m_Had = false;
    std::string m_Old;
};

} // namespace

TEST(UserFolders, absolute_variable_wins_relative_one_falls_back_to_home)
{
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
