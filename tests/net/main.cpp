// The Network engine's tests run against one started framework: the foundation, script, System
// and Network classes are registered, the start-up links the registry and makes the scheduler core
// (whose timer the HTTP client's waits read), then every test runs.
#include "net/NetClasses.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "tests/support/FrameworkTestMain.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    return RunAllTestsInFramework();
}
