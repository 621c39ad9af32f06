// The dialog layer's tests run real widgets on Qt's offscreen platform, under one UI session
// made before the first test and dropped after the last (not while tests are only listed).
#include "platform/ui/Session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

class UiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0); // also when run by hand
        if (!std::getenv("XDG_RUNTIME_DIR"))
        {
            std::string runtime = std::string(BRASK_TEST_TMP) + "/runtime";
            std::filesystem::create_directories(runtime);
            chmod(runtime.c_str(), 0700);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        m_Session = std::make_unique<platform::ui::UiSession>();
    }
    void TearDown() override { m_Session.reset(); }

private:
    std::unique_ptr<platform::ui::UiSession> m_Session;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new UiEnvironment);
    return RUN_ALL_TESTS();
}
