// Class ids of engine 1's object-model classes, and the rules every class id follows.
//
// A class id is engine << 24 | class number << 12 with the low 12 bits zero; a member id or
// chunk id of a class is its class id | a small index. Archives store these numbers, so they
// never change. The one id outside the pattern is the script's string concatenation,
// 0x00105100 (engine 0, class number 0x105, low bits 0x100): it is registered, created and
// archived under that number. The script, System and Network engines keep their ids in a header
// of their own folder.
#pragma once

#include "utilities/ClassicTypes.h"

constexpr u32 MwEngineOf(u32 id) { return id >> 24; }
constexpr u32 MwClassNumberOf(u32 id) { return (id >> 12) & 0xFFF; }
constexpr u32 MwClassOf(u32 id) { return id & 0xFFFFF000; }     // class of a member or chunk id
constexpr u32 MwIndexOf(u32 id) { return id & 0xFFF; }

// Engine numbers of this system.
constexpr u32 kMwEngineFoundations = 0x01;
constexpr u32 kMwEngineSystem = 0x0B;
constexpr u32 kMwEngineNet = 0x12;

// The one class id outside the pattern (the script's CMwCmdExpStringConcat).
constexpr u32 kMwClassIdOutsidePattern = 0x00105100;

constexpr bool MwIsClassId(u32 id) { return MwIndexOf(id) == 0 || id == kMwClassIdOutsidePattern; }

// Retired ids that lookup answers with their successor's record: {retired, successor}.
constexpr u32 kMwRetiredClassIds[2][2] = {
    {0x07008000, 0x07007000},
    {0x0C009000, 0x0C00B000},
};

// Returned by GetChunkFlags for an id the class does not know, and the end of a chunk sequence.
constexpr u32 kMwChunkUnknown = 0xFACADE01;

// Engine 1, object model. Sorted by id; the script's engine-1 classes are in script/.
constexpr u32 kMwClassId_CMwNod = 0x01001000;
constexpr u32 kMwClassId_CMwMemberPath = 0x01002000;
constexpr u32 kMwClassId_CMwEngine = 0x01003000;
constexpr u32 kMwClassId_CMwEngineManager = 0x01004000;
constexpr u32 kMwClassId_CMwCmd = 0x01005000;
constexpr u32 kMwClassId_CMwParam = 0x01006000;
constexpr u32 kMwClassId_CMwParamClass = 0x01007000;
constexpr u32 kMwClassId_CMwParamStruct = 0x01008000;
constexpr u32 kMwClassId_CMwParamAction = 0x01009000;
constexpr u32 kMwClassId_CMwParamBool = 0x0100C000;
constexpr u32 kMwClassId_CMwParamEnum = 0x0100D000;
constexpr u32 kMwClassId_CMwParamInteger = 0x0100E000;
constexpr u32 kMwClassId_CMwParamIntegerRange = 0x0100F000;
constexpr u32 kMwClassId_CMwParamNatural = 0x01010000;
constexpr u32 kMwClassId_CMwParamNaturalRange = 0x01011000;
constexpr u32 kMwClassId_CMwCmdFastCall = 0x01012000;
constexpr u32 kMwClassId_CMwParamReal = 0x01013000;
constexpr u32 kMwClassId_CMwParamRealRange = 0x01014000;
constexpr u32 kMwClassId_CMwParamString = 0x01015000;
constexpr u32 kMwClassId_CMwParamVec3 = 0x01016000;
constexpr u32 kMwClassId_CMwParamIso3 = 0x01017000;
constexpr u32 kMwClassId_CMwParamColor = 0x01018000;
constexpr u32 kMwClassId_CMwParamVec2 = 0x01019000;
constexpr u32 kMwClassId_CMwParamIso4 = 0x0101A000;
constexpr u32 kMwClassId_CMwCmdBuffer = 0x0101C000;
constexpr u32 kMwClassId_CMwParamVec4 = 0x0101F000;
constexpr u32 kMwClassId_CMwCmdBufferCore = 0x01020000;
constexpr u32 kMwClassId_CMwClockNod = 0x01021000;
constexpr u32 kMwClassId_CMwClassInfoViewer = 0x01022000;
constexpr u32 kMwClassId_CMwParamProc = 0x01024000;
constexpr u32 kMwClassId_CMwRefBuffer = 0x01026000;
constexpr u32 kMwClassId_CMwParamRefBuffer = 0x01027000;
constexpr u32 kMwClassId_CMwParamStringInt = 0x01028000;
constexpr u32 kMwClassId_CMwStatsValue = 0x01029000;
constexpr u32 kMwClassId_CMwParamQuat = 0x010B0000;

// CMwNod's one member and its one chunk share its class id.
constexpr u32 kMwMemberId_IdName = kMwClassId_CMwNod;
constexpr u32 kMwChunkId_CMwNod = kMwClassId_CMwNod;
