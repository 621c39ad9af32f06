// The front end's tests: the class lists registered as the program does, a device profile that
// names a card (a machine without display adapter reports ids 0), and one UI session on Qt's
// offscreen platform for every test.
#include "net/NetClasses.h"
#include "objectmodel/MwClassInfo.h"
#include "platform/ui/Session.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

class FrontEndEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // One file per process: tests run side by side, and none may read another's half-written one.
        const std::string profile = std::string(BRASK_TEST_TMP) + "/device-" + std::to_string(getpid()) + ".profile";
        platform_test::WriteText(profile, "gfx.vendor_id = 0x10de\ngfx.device_id = 0x0322\n"
                                          "gfx.mode = 1920x1080\ngfx.modes = 800x600,1024x768,1920x1080\n");
        setenv("BRASK_DEVICE_PROFILE", profile.c_str(), 1);
        m_Session = std::make_unique<platform::ui::UiSession>();
    }
    void TearDown() override
    {
        m_Session.reset();
        std::filesystem::remove(std::string(BRASK_TEST_TMP) + "/device-" + std::to_string(getpid()) + ".profile");
    }

private:
    std::unique_ptr<platform::ui::UiSession> m_Session;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    testing::AddGlobalTestEnvironment(new FrontEndEnvironment);
    return RUN_ALL_TESTS();
}
