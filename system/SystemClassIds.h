// Class ids of engine 11, the System engine (0x0B << 24 | class number << 12). Archives store
// them, so they never change. 0x0B004000 and 0x0B006000 belong to no class of this system.
#pragma once

#include "objectmodel/MwClassIds.h"

// Sorted by id.
constexpr u32 kSystemClassId_CSystemEngine = 0x0B000000;
constexpr u32 kSystemClassId_CSystemMouse = 0x0B001000;
constexpr u32 kSystemClassId_CSystemKeyboard = 0x0B002000;
constexpr u32 kSystemClassId_CSystemWindow = 0x0B003000;
constexpr u32 kSystemClassId_CSystemConfig = 0x0B005000;
constexpr u32 kSystemClassId_CNodSystem = 0x0B007000;
constexpr u32 kSystemClassId_CSystemFid = 0x0B008000;
constexpr u32 kSystemClassId_CSystemFids = 0x0B009000;
constexpr u32 kSystemClassId_CSystemFidFile = 0x0B00A000;
constexpr u32 kSystemClassId_CSystemFidsFolder = 0x0B00B000;
constexpr u32 kSystemClassId_CSystemFidsDrive = 0x0B00C000;
constexpr u32 kSystemClassId_CSystemCmdLoadNod = 0x0B00D000;
constexpr u32 kSystemClassId_CSystemFidMemory = 0x0B00E000;
constexpr u32 kSystemClassId_CSystemCmdDuplicateNod = 0x0B00F000;
constexpr u32 kSystemClassId_CSystemCmdExec = 0x0B010000;
constexpr u32 kSystemClassId_CSystemCmdAssert = 0x0B011000;
constexpr u32 kSystemClassId_CSystemDummyFidLoader = 0x0B012000;
constexpr u32 kSystemClassId_CSystemConfigDisplay = 0x0B013000;
constexpr u32 kSystemClassId_CSystemPackManager = 0x0B014000;
constexpr u32 kSystemClassId_CSystemPackDesc = 0x0B015000;
constexpr u32 kSystemClassId_CSystemFidCache = 0x0B016000;

static_assert(MwEngineOf(kSystemClassId_CSystemEngine) == kMwEngineSystem, "engine 11");

// The System engine's class list: puts its records in the class registry (call before
// LinkClassRegistry, after RegisterFoundationClasses). Each System class adds its record there.
void RegisterSystemClasses();
