// The script interpreter's class list: its records and its rows of the foundation engine's
// create table. The application and every test main call RegisterFoundationClasses, then
// RegisterScriptClasses (and the later lists), then link the registry once.
#pragma once

#include "utilities/ClassicTypes.h"

void RegisterScriptClasses();
u32 ScriptClassCount();                   // records RegisterScriptClasses lists
u32 ScriptCreatableCount();               // create-table rows it adds
