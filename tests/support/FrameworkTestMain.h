// The end of a test main that runs every test against one started framework: after the class
// lists are registered, start the framework with the given engines, run the tests, shut it down.
#pragma once

#include "objectmodel/MwEngine.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <cstdio>

inline int RunAllTestsInFramework(const CMwEngineMakers& makers = {})
{
    CClassicLog::ClearPrimaryText();
    if (!MwStartFramework(makers))
    {
        std::fprintf(stderr, "framework start-up failed:\n%s", CClassicLog::GetPrimaryText().Text());
        return 1;
    }
    CClassicLog::ClearPrimaryText();
    const int result = RUN_ALL_TESTS();
    MwShutdownFramework();
    return result;
}
