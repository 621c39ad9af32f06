// Class ids of the Network engine (engine 0x12) and the member ids of its classes. Archives and
// peers store them, so they never change. Class numbers 0x005, 0x006, 0x00b, 0x00c and 0x011 are
// not used.
#pragma once

#include "objectmodel/MwClassIds.h"

// Sorted by id.
constexpr u32 kNetClassId_CNetNod                      = 0x12001000; // abstract: no factory
// An id is built from three parts: the engine in the top byte, the class number in the next three
// hex digits, and three digits left zero for member indexes. 0x12002000 is engine 0x12, class
// 0x002.
constexpr u32 kNetClassId_CNetServerInfo               = 0x12002000;
constexpr u32 kNetClassId_CNetClientInfo               = 0x12003000;
constexpr u32 kNetClassId_CNetFormTimed                = 0x12004000; // abstract: no factory
constexpr u32 kNetClassId_CNetFormQuerrySessions       = 0x12007000;
constexpr u32 kNetClassId_CNetFormEnumSessions         = 0x12008000;
constexpr u32 kNetClassId_CNetFormPing                 = 0x12009000;
// SetFilter in the forms harness compares GetClassId() with this id and then casts to the concrete
// class, so two classes must never share a value.
constexpr u32 kNetClassId_CNetFormNodsContainer        = 0x1200a000;
constexpr u32 kNetClassId_CNetClient                   = 0x1200d000;
constexpr u32 kNetClassId_CNetFormModelerPlugin        = 0x1200e000;
constexpr u32 kNetClassId_CNetConnection               = 0x1200f000;
// Class number 0x010, the one after 0x00f. It is easily misread as 0x12001000, which is CNetNod.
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
// Form ids do not make one unbroken range: CNetClient and CNetConnection lie between some of them,
// and this one comes much later. Code that needs the forms has to list them, as the forms harness
// does.
constexpr u32 kNetClassId_CNetFileTransferForm         = 0x1201b000;
constexpr u32 kNetClassId_CNetFileTransferDownload     = 0x1201c000;
constexpr u32 kNetClassId_CNetFileTransferUpload       = 0x1201d000;
// The highest class number in the list, 0x01e. The list is ordered by number, so a class with a
// higher one goes below it.
constexpr u32 kNetClassId_CNetSource                   = 0x1201e000;

// Stops the build if the top byte and the engine constant drift apart. It tests CNetNod's id; the
// others agree with it by repeating the leading 0x12.
static_assert(MwEngineOf(kNetClassId_CNetNod) == kMwEngineNet, "engine 0x12");

// CNetHttpClient's members.
constexpr u32 kNetMemberId_CNetHttpClient_Server    = kNetClassId_CNetHttpClient | 0x0;
// The OR fills the three low digits that the class id leaves zero: 0x12012000 | 0x1 is 0x12012001.
// An index must stay below 0x1000, since 0x12012000 | 0x1000 would be 0x12013000, the id of
// CNetHttpResult. Index 0 gives the class id itself, so the value alone does not tell a class from
// its first member.
constexpr u32 kNetMemberId_CNetHttpClient_Port      = kNetClassId_CNetHttpClient | 0x1;
constexpr u32 kNetMemberId_CNetHttpClient_UserName  = kNetClassId_CNetHttpClient | 0x2;
constexpr u32 kNetMemberId_CNetHttpClient_Password  = kNetClassId_CNetHttpClient | 0x3;
constexpr u32 kNetMemberId_CNetHttpClient_LastError = kNetClassId_CNetHttpClient | 0x4;
constexpr u32 kNetMemberId_CNetHttpClient_Connected = kNetClassId_CNetHttpClient | 0x5;
constexpr u32 kNetMemberId_CNetHttpClient_Requests  = kNetClassId_CNetHttpClient | 0x6;

// CNetHttpResult's members.
constexpr u32 kNetMemberId_CNetHttpResult_Server       = kNetClassId_CNetHttpResult | 0x0;
// Indexes start again at 0 for this class, and the class digits keep the ids apart: 0x12013001
// here, 0x12012001 for the client's Port.
constexpr u32 kNetMemberId_CNetHttpResult_Path         = kNetClassId_CNetHttpResult | 0x1;
constexpr u32 kNetMemberId_CNetHttpResult_Kind         = kNetClassId_CNetHttpResult | 0x2;
constexpr u32 kNetMemberId_CNetHttpResult_Status       = kNetClassId_CNetHttpResult | 0x3;
constexpr u32 kNetMemberId_CNetHttpResult_ExpectedSize = kNetClassId_CNetHttpResult | 0x4;
constexpr u32 kNetMemberId_CNetHttpResult_ContentType  = kNetClassId_CNetHttpResult | 0x5;
constexpr u32 kNetMemberId_CNetHttpResult_CurrentSize  = kNetClassId_CNetHttpResult | 0x6;
// A different member from Status: the two ids are 0x12013007 and 0x12013003. Both are plain u32
// constants, so the compiler accepts one in place of the other.
constexpr u32 kNetMemberId_CNetHttpResult_HttpStatus   = kNetClassId_CNetHttpResult | 0x7;
constexpr u32 kNetMemberId_CNetHttpResult_HttpError    = kNetClassId_CNetHttpResult | 0x8;

// CNetMasterServer's members (0x12014009 is not used).
constexpr u32 kNetMemberId_CNetMasterServer_ServerAddr         = kNetClassId_CNetMasterServer | 0x00;
// Indexes have two digits here because this class goes past 0x0f. The extra zero does not change
// the value: 0x01 still gives 0x12014001.
constexpr u32 kNetMemberId_CNetMasterServer_ServerPort         = kNetClassId_CNetMasterServer | 0x01;
constexpr u32 kNetMemberId_CNetMasterServer_ServerPrefix       = kNetClassId_CNetMasterServer | 0x02;
constexpr u32 kNetMemberId_CNetMasterServer_ProxyLogin         = kNetClassId_CNetMasterServer | 0x03;
constexpr u32 kNetMemberId_CNetMasterServer_ProxyPass          = kNetClassId_CNetMasterServer | 0x04;
constexpr u32 kNetMemberId_CNetMasterServer_UseProxy           = kNetClassId_CNetMasterServer | 0x05;
constexpr u32 kNetMemberId_CNetMasterServer_GameVersion        = kNetClassId_CNetMasterServer | 0x06;
constexpr u32 kNetMemberId_CNetMasterServer_Login              = kNetClassId_CNetMasterServer | 0x07;
constexpr u32 kNetMemberId_CNetMasterServer_Pass               = kNetClassId_CNetMasterServer | 0x08;
// Keeps 0x0a although 0x09 is free. Closing the gap would turn 0x1201400a into 0x12014009 and
// shift every later id of this class, so stored ids would name other members.
constexpr u32 kNetMemberId_CNetMasterServer_GroupName          = kNetClassId_CNetMasterServer | 0x0a;
constexpr u32 kNetMemberId_CNetMasterServer_GroupPass          = kNetClassId_CNetMasterServer | 0x0b;
constexpr u32 kNetMemberId_CNetMasterServer_Connect            = kNetClassId_CNetMasterServer | 0x0c;
constexpr u32 kNetMemberId_CNetMasterServer_Subscribe          = kNetClassId_CNetMasterServer | 0x0d;
constexpr u32 kNetMemberId_CNetMasterServer_UpdateProfile      = kNetClassId_CNetMasterServer | 0x0e;
constexpr u32 kNetMemberId_CNetMasterServer_FilesToSubmit      = kNetClassId_CNetMasterServer | 0x0f;
// Indexes are hexadecimal: 0x10 follows 0x0f directly and is the seventeenth position, not the
// eleventh.
constexpr u32 kNetMemberId_CNetMasterServer_FilesToConfirm     = kNetClassId_CNetMasterServer | 0x10;
// Starts the run 0x11 to 0x16 of names that begin with Subscribe; the plain Subscribe is apart
// from it, at 0x0d.
constexpr u32 kNetMemberId_CNetMasterServer_SubscribeCountry   = kNetClassId_CNetMasterServer | 0x11;
constexpr u32 kNetMemberId_CNetMasterServer_SubscribeBigCity   = kNetClassId_CNetMasterServer | 0x12;
constexpr u32 kNetMemberId_CNetMasterServer_SubscribeGroup     = kNetClassId_CNetMasterServer | 0x13;
constexpr u32 kNetMemberId_CNetMasterServer_SubscribeLevel     = kNetClassId_CNetMasterServer | 0x14;
constexpr u32 kNetMemberId_CNetMasterServer_SubscribeMagicWord = kNetClassId_CNetMasterServer | 0x15;
constexpr u32 kNetMemberId_CNetMasterServer_SubscribeAge       = kNetClassId_CNetMasterServer | 0x16;
constexpr u32 kNetMemberId_CNetMasterServer_IsTryingToConnect  = kNetClassId_CNetMasterServer | 0x17;
constexpr u32 kNetMemberId_CNetMasterServer_IsConnected        = kNetClassId_CNetMasterServer | 0x18;
constexpr u32 kNetMemberId_CNetMasterServer_ReturnedError      = kNetClassId_CNetMasterServer | 0x19;
constexpr u32 kNetMemberId_CNetMasterServer_ReturnedIP         = kNetClassId_CNetMasterServer | 0x1a;
constexpr u32 kNetMemberId_CNetMasterServer_RefreshPeriod      = kNetClassId_CNetMasterServer | 0x1b;
constexpr u32 kNetMemberId_CNetMasterServer_Hosts              = kNetClassId_CNetMasterServer | 0x1c;
constexpr u32 kNetMemberId_CNetMasterServer_SendAlive          = kNetClassId_CNetMasterServer | 0x1d;
constexpr u32 kNetMemberId_CNetMasterServer_Refresh            = kNetClassId_CNetMasterServer | 0x1e;
constexpr u32 kNetMemberId_CNetMasterServer_HttpClient         = kNetClassId_CNetMasterServer | 0x1f;
constexpr u32 kNetMemberId_CNetMasterServer_MasterServers      = kNetClassId_CNetMasterServer | 0x20;
constexpr u32 kNetMemberId_CNetMasterServer_FileTransfers      = kNetClassId_CNetMasterServer | 0x21;
// The last index in use, giving 0x12014022. Positions 0x00 to 0x22 are 35, and the unused one
// leaves 34 members.
constexpr u32 kNetMemberId_CNetMasterServer_SearchResults      = kNetClassId_CNetMasterServer | 0x22;

// CNetMasterHost's member.
constexpr u32 kNetMemberId_CNetMasterHost_HostName = kNetClassId_CNetMasterHost | 0x0;

// CNetMasterServerFileTransfer's members.
constexpr u32 kNetMemberId_CNetMasterServerFileTransfer_Mode       = kNetClassId_CNetMasterServerFileTransfer | 0x0;
// These belong to class 0x12016000. CNetFileTransfer, with its similar name, is 0x12018000 and has
// no member ids in this header.
constexpr u32 kNetMemberId_CNetMasterServerFileTransfer_Err        = kNetClassId_CNetMasterServerFileTransfer | 0x1;
constexpr u32 kNetMemberId_CNetMasterServerFileTransfer_HttpResult = kNetClassId_CNetMasterServerFileTransfer | 0x2;
constexpr u32 kNetMemberId_CNetMasterServerFileTransfer_Type       = kNetClassId_CNetMasterServerFileTransfer | 0x3;
constexpr u32 kNetMemberId_CNetMasterServerFileTransfer_Id         = kNetClassId_CNetMasterServerFileTransfer | 0x4;
constexpr u32 kNetMemberId_CNetMasterServerFileTransfer_Name       = kNetClassId_CNetMasterServerFileTransfer | 0x5;
constexpr u32 kNetMemberId_CNetMasterServerFileTransfer_Size       = kNetClassId_CNetMasterServerFileTransfer | 0x6;

// CNetMasterServerSearchResult's members.
constexpr u32 kNetMemberId_CNetMasterServerSearchResult_Err           = kNetClassId_CNetMasterServerSearchResult | 0x0;
constexpr u32 kNetMemberId_CNetMasterServerSearchResult_PageNum       = kNetClassId_CNetMasterServerSearchResult | 0x1;
constexpr u32 kNetMemberId_CNetMasterServerSearchResult_NbPerPage     = kNetClassId_CNetMasterServerSearchResult | 0x2;
constexpr u32 kNetMemberId_CNetMasterServerSearchResult_Type          = kNetClassId_CNetMasterServerSearchResult | 0x3;
constexpr u32 kNetMemberId_CNetMasterServerSearchResult_PropertyNames = kNetClassId_CNetMasterServerSearchResult | 0x4;
constexpr u32 kNetMemberId_CNetMasterServerSearchResult_Ids           = kNetClassId_CNetMasterServerSearchResult | 0x5;
// HttpResult is index 0x6 here but 0x2 in CNetMasterServerFileTransfer, so an index means nothing
// without its class: the full ids are 0x12017006 and 0x12016002.
constexpr u32 kNetMemberId_CNetMasterServerSearchResult_HttpResult    = kNetClassId_CNetMasterServerSearchResult | 0x6;

// CNetMasterServerInfo's members.
constexpr u32 kNetMemberId_CNetMasterServerInfo_Addr     = kNetClassId_CNetMasterServerInfo | 0x0;
// The owner is CNetMasterServerInfo, 0x12019000, not the form CNetServerInfo, 0x12002000.
constexpr u32 kNetMemberId_CNetMasterServerInfo_Prefix   = kNetClassId_CNetMasterServerInfo | 0x1;
constexpr u32 kNetMemberId_CNetMasterServerInfo_Name     = kNetClassId_CNetMasterServerInfo | 0x2;
constexpr u32 kNetMemberId_CNetMasterServerInfo_Level    = kNetClassId_CNetMasterServerInfo | 0x3;
constexpr u32 kNetMemberId_CNetMasterServerInfo_NbOnline = kNetClassId_CNetMasterServerInfo | 0x4;
constexpr u32 kNetMemberId_CNetMasterServerInfo_NbServer = kNetClassId_CNetMasterServerInfo | 0x5;
// A further member would take 0x7. Moving or reusing 0x0 to 0x6 would make an id that is already
// stored refer to something else.
constexpr u32 kNetMemberId_CNetMasterServerInfo_NbBuddy  = kNetClassId_CNetMasterServerInfo | 0x6;
