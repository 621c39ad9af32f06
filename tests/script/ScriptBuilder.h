// Building script trees in code, as reading an archive builds them: every owned child gets one
// reference from its owner, and the root is bound last. The functions return new nodes with a
// count of 0; putting one into its owner (or holding it in a TScriptRef) gives it its reference.
//
// Later parts of the interpreter add their nodes here (blocks, assignments, expressions, loops,
// the main block), each doing what its archive reading does.
#pragma once

#include "ScriptTestClasses.h"
#include "ScriptTestSupport.h"

CMwCmdExpNum* Num(s32 value);
CMwCmdExpNum* NumF(float value);
CMwCmdExpClass* ExpClass(u32 classId);
