// Class ids of the Network engine (engine 0x12) and the member ids of its classes. Archives and
// peers store them, so they never change. Class numbers 0x005, 0x006, 0x00b, 0x00c and 0x011 are
// not used.
#pragma once

#include "objectmodel/MwClassIds.h"

// Sorted by id.
constexpr u32 kNetClassId_CNetNod                      = 0x12001000; // abstract: no factory
constexpr u32 kNetClassId_CNetServerInfo               = 0x12002000;
constexpr u32 kNetClassId_CNetClientInfo               = 0x12003000;
constexpr u32 kNetClassId_CNetFormTimed                = 0x12004000; // abstract: no factory
constexpr u32 kNetClassId_CNetFormQuerrySessions       = 0x12007000;
constexpr u32 kNetClassId_CNetFormEnumSessions         = 0x12008000;
constexpr u32 kNetClassId_CNetFormPing                 = 0x12009000;
constexpr u32 kNetClassId_CNetFormNodsContainer        = 0x1200a000;
constexpr u32 kNetClassId_CNetClient                   = 0x1200d000;
constexpr u32 kNetClassId_CNetFormModelerPlugin        = 0x1200e000;
constexpr u32 kNetClassId_CNetConnection               = 0x1200f000;
constexpr u32 kNetClassId_CNetFormConnectionAdmin      = 0x12010000;
constexpr u32 kNetClassId_CNetHttpClient               = 0x12012000;
constexpr u32 kNetClassId_CNetHttpResult               = 0x12013000;
constexpr u32 kNetClassId_CNetMasterServer             = 0x12014000;
constexpr u32 kNetClassId_CNetMasterHost               = 0x12015000;
constexpr u32 kNetClassId_CNetMasterServerFileTransfer = 0x12016000;
constexpr u32 kNetClassId_CNetMasterServerSearchResult = 0x12017000;
constexpr u32 kNetClassId_CNetFileTransfer             = 0x12018000;
constexpr u32 kNetClassId_CNetMasterServerInfo         = 0x12019000;
constexpr u32 kNetClassId_CNetFileTransferNod          = 0x1201a000; // abstract: no factory
constexpr u32 kNetClassId_CNetFileTransferForm         = 0x1201b000;
constexpr u32 kNetClassId_CNetFileTransferDownload     = 0x1201c000;
constexpr u32 kNetClassId_CNetFileTransferUpload       = 0x1201d000;
constexpr u32 kNetClassId_CNetSource                   = 0x1201e000;

static_assert(MwEngineOf(kNetClassId_CNetNod) == kMwEngineNet, "engine 0x12");

// CNetHttpClient's members.
constexpr u32 kNetMemberId_CNetHttpClient_Server    = kNetClassId_CNetHttpClient | 0x0;
constexpr u32 kNetMemberId_CNetHttpClient_Port      = kNetClassId_CNetHttpClient | 0x1;
constexpr u32 kNetMemberId_CNetHttpClient_UserName  = kNetClassId_CNetHttpClient | 0x2;
constexpr u32 kNetMemberId_CNetHttpClient_Password  = kNetClassId_CNetHttpClient | 0x3;
constexpr u32 kNetMemberId_CNetHttpClient_LastError = kNetClassId_CNetHttpClient | 0x4;
constexpr u32 kNetMemberId_CNetHttpClient_Connected = kNetClassId_CNetHttpClient | 0x5;
constexpr u32 kNetMemberId_CNetHttpClient_Requests  = kNetClassId_CNetHttpClient | 0x6;

// CNetHttpResult's members.
constexpr u32 kNetMemberId_CNetHttpResult_Server       = kNetClassId_CNetHttpResult | 0x0;
constexpr u32 kNetMemberId_CNetHttpResult_Path         = kNetClassId_CNetHttpResult | 0x1;
constexpr u32 kNetMemberId_CNetHttpResult_Kind         = kNetClassId_CNetHttpResult | 0x2;
constexpr u32 kNetMemberId_CNetHttpResult_Status       = kNetClassId_CNetHttpResult | 0x3;
constexpr u32 kNetMemberId_CNetHttpResult_ExpectedSize = kNetClassId_CNetHttpResult | 0x4;
constexpr u32 kNetMemberId_CNetHttpResult_ContentType  = kNetClassId_CNetHttpResult | 0x5;
constexpr u32 kNetMemberId_CNetHttpResult_CurrentSize  = kNetClassId_CNetHttpResult | 0x6;
constexpr u32 kNetMemberId_CNetHttpResult_HttpStatus   = kNetClassId_CNetHttpResult | 0x7;
constexpr u32 kNetMemberId_CNetHttpResult_HttpError    = kNetClassId_CNetHttpResult | 0x8;
