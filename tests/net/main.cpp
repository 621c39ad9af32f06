// The Network engine's tests run against one started framework: the foundation, script, System
// and Network classes are registered, the start-up links the registry and makes the scheduler core
// (whose timer the HTTP client's waits read), then every test runs.
#include "net/NetClasses.h"
#include "objectmodel/MwEngine.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    CClassicLog::ClearPrimaryText();
    if (!MwStartFramework())
    {
        std::fprintf(stderr, "framework start-up failed:\n%s", CClassicLog::GetPrimaryText().Text());
        return 1;
    }
    CClassicLog::ClearPrimaryText();
    const int result = RUN_ALL_TESTS();
    MwShutdownFramework();
    return result;
}
