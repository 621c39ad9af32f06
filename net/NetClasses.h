// The Network engine's class list. The application and every test main call
// RegisterFoundationClasses, then the script, System and Network lists, then link the registry
// once.
#pragma once

#include "utilities/ClassicTypes.h"

void RegisterNetClasses();
u32 NetClassCount();                      // records RegisterNetClasses lists
