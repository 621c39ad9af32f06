// The front end's tests: real widgets on Qt's offscreen platform under one UI session, over one
// started framework (foundation, System and Network classes registered, the scheduler core made).
#include "net/NetClasses.h"
#include "objectmodel/MwEngine.h"
#include "platform/ui/Session.h"
#include "system/SystemClassIds.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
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
    RegisterFoundationClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    CClassicLog::ClearPrimaryText();
    if (!MwStartFramework())
    {
        std::fprintf(stderr, "framework start-up failed:\n%s", CClassicLog::GetPrimaryText().Text());
        return 1;
    }
    testing::AddGlobalTestEnvironment(new FrontEndEnvironment);
    const int result = RUN_ALL_TESTS();
    MwShutdownFramework();
    return result;
}
