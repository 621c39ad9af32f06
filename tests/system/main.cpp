// The System engine's tests run against one linked class registry: the foundation classes and
// the test classes are registered, the registry is linked once, then every test runs.
#include "KvnTestSupport.h"

#include "objectmodel/MwNodId.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    CreateNodIdTable();
    RegisterFoundationClasses();
    RegisterKvnTestClasses();
    const bool linked = LinkClassRegistry();
    CClassicLog::ClearPrimaryText();
    const int result = linked ? RUN_ALL_TESTS() : 1;
    DestroyNodIdTable();
    return result;
}
