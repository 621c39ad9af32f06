// The class census runs against the program's own start-up: every class list registered, the
// registry linked, then the foundation, System and Network engines started as the front end does.
#include "net/NetClasses.h"
#include "net/NetEngine.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "system/SystemEngine.h"
#include "tests/support/FrameworkTestMain.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    if (!LinkClassRegistry())
    {
        std::fprintf(stderr, "class registry link failed:\n%s", CClassicLog::GetPrimaryText().Text());
        return 1;
    }
    CMwEngineMakers makers;
    makers.m_System = &MakeSystemEngine;
    makers.m_Net = &MakeNetEngine;
    return RunAllTestsInFramework(makers);
}
