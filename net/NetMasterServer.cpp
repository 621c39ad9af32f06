/*
 * Talks to a master server through HTTP queries: account creation and update, login, alive
 * reports, the host list and file uploads. A method builds its URL with CQuery under
 * m_ServerPrefix and passes it to Send or Post; the matching answer handler runs later, from the
 * client's pump or a disconnect, cuts the body into CTokens and stores the outcome in
 * m_ReturnedError or in the transfer. Connect comes before SendAlive and Refresh, which do nothing
 * until its answer has set m_IsConnected. Version text, vendor text and caps writer are shared
 * between the server objects.
 */
#include "net/NetMasterServer.h"

#include "net/NetHttp.h"
#include "net/NetHttpHtml.h"
#include "net/NetNod.h"
#include "objectmodel/MwCmd.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "system/SystemHost.h"
#include "utilities/ClassicFormat.h"
#include "utilities/ClassicHash.h"
#include "utilities/ClassicI18n.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

namespace
{

// Used for answers made of plain words and numbers. OnConnectAnswer splits at the semicolon alone
// instead, because its fields may hold blanks.
constexpr const char* kDelimiters = "; \t\r\n";
constexpr const char* kBlanks = " \t\r\n";
// Stands in for a refresh period of 0 when the next alive report is timed; kUnknownPeriodMs is for
// a period that does not parse as a number.
constexpr u32 kDefaultAlivePeriodMs = 60000;
constexpr u32 kUnknownPeriodMs = 300000;
constexpr u32 kMaxDescToken = 128;          // a description token this long or longer is skipped
// The size in bytes of a host description as OnRefreshAnswer reads it back, and the room reserved
// when SendAlive writes one.
constexpr u32 kDescBytes = 64;

// State common to the CNetMasterServer objects. Connect copies the version into its query, so a
// text set later reaches the server with the next login; UploadDeviceCaps reads the writer and the
// vendor text at the moment of the upload.
struct CShared
{
    CClassicString m_Version;
    NetDeviceCapsWriter m_Writer = nullptr;
    CClassicString m_Vendor;
};

CShared& Shared()
{
    // Built at the first call, so the static setters work even when they are called during the
    // start-up of other static objects.
    static CShared s_Shared;
    return s_Shared;
}

u32 NowMs()
{
    // Elapsed time cut to 32 bits, which wraps after about 49.7 days. The 0 returned without a
    // core is also the value that Refresh takes for "not refreshed yet".
    if (CMwCmdBufferCore* core = CMwCmdBufferCore::Get())
        return u32(core->GetTimer().GetElapsedMs());
    return 0;
}

// The tokens of an answer, each with where it starts in the text.
struct CTokens
{
    std::vector<CClassicString> m_Texts;
    std::vector<u32> m_Starts;

    // Copies the tokens, so the text may be a temporary, as it is in the handlers that pass
    // Stripped(...) directly. After needs the text again and must be given the same one, since the
    // stored starts are offsets into it.
    CTokens(const CClassicString& text, const char* delimiters)
    {
        CClassicStringTokenizer tokenizer(delimiters, true);
        while (text.NextToken(tokenizer))
        {
            m_Texts.push_back(tokenizer.m_Token);
            m_Starts.push_back(u32(tokenizer.m_TokenStart));
        }
    }
    // Token k counted from 1; empty past the last.
    const CClassicString& operator[](u32 k) const
    {
        // One shared empty string serves the numbers out of range, so a handler can ask for field
        // 5 of an answer that has two and gets an empty text by reference.
        static const CClassicString s_None;
        return k >= 1 && k <= m_Texts.size() ? m_Texts[k - 1] : s_None;
    }
    bool Number(u32 k, u32& out, bool hex = false) const { return (*this)[k].ParseUInt(out, hex); }
    // The n bytes of text after token k's delimiter, when they lie within it.
    bool After(const CClassicString& text, u32 k, u32 n, CClassicStringView& out) const
    {
        // Takes a block whose length the answer gives, whatever delimiters the block holds. The
        // view points into the caller's text and lives no longer than that text; on false, out is
        // left as it was.
        if (k < 1 || k > m_Texts.size())
            return false;
        // With "N;5;a;b;c", N being a one-digit code, token 2 is "5" at offset 2, so the block
        // starts at 2 + 1 + 1 = 4 and its 5 bytes "a;b;c" end exactly at the text's length of 9.
        // The sum is made in 64 bits, so a huge n from the answer cannot wrap past the check.
        const u64 from = u64(m_Starts[k - 1]) + m_Texts[k - 1].Length() + 1;
        if (from + n > text.Length())
            return false;
        out = CClassicStringView(text.Text() + from, n);
        return true;
    }
};

// 8-bit answer text widened; UTF-8 when it starts with the byte-order mark.
void Widen(const CClassicStringView& text, CClassicStringInt& out)
{
    // The length is tested first, so a text of under three bytes is taken as narrow without
    // reading beyond its end.
    if (text.m_Length >= 3 && u8(text.m_Text[0]) == 0xEF && u8(text.m_Text[1]) == 0xBB && u8(text.m_Text[2]) == 0xBF)
        out.AssignUtf8(text);
    else
        out.AssignNarrow(text);
}

// Seconds of the answer as milliseconds, at most the largest u32.
u32 PeriodMs(const CTokens& tokens, u32 k)
{
    // A field that is missing or is not a number gives kUnknownPeriodMs, while a plain 0 stays 0
    // and is replaced later, in SendAlive.
    u32 seconds = 0;
    if (!tokens.Number(k, seconds))
        return kUnknownPeriodMs;
    // Multiplied in 64 bits before the cap: 60 gives 60000, and 5000000 gives 5000000000, which is
    // cut to 4294967295 instead of wrapping to a short period.
    return u32(std::min<u64>(u64(seconds) * 1000, 0xFFFFFFFFu));
}

// The text of a completed answer, blanks collapsed and tags gone.
CClassicString Stripped(const CNetHttpResult& request)
{
    // Works on a copy, so the request keeps its body as received.
    // "<html><head><title>x</title></head><body>0;60" becomes "0;60": the head is hidden and the
    // blanks left by the leading tags are dropped, so the first token is the result code.
    CClassicString text(request.m_Body);
    StripHtmlTags(text, true);
    return text;
}

// Query builder: "prefix/page?" then name=value pairs joined by '&'.
class CQuery
{
public:
    // The prefix is copied into the URL here, so a later change of m_ServerPrefix does not touch a
    // query already begun.
    CQuery(const CClassicString& prefix, const char* page)
    {
        m_Url << prefix << "/" << page << "?";
        m_First = true;
    }
    CQuery& Raw(const char* name, const CClassicStringView& value)
    {
        // Appends the value as it stands, so the caller passes text that already fits a URL:
        // sanitized, encoded or numeric. Prefix "game" and page "live.php" with desc=x and
        // ishost=1 give "game/live.php?desc=x&ishost=1", the first pair going without '&'.
        m_Url << (m_First ? "" : "&") << name << "=" << value;
        m_First = false;
        return *this;
    }
    CQuery& Number(const char* name, u32 value)
    {
        CClassicString text;
        text.SetIntEx(value, false, 0, false, false, false);
        return Raw(name, text);
    }
    CQuery& Encoded(const char* name, const CClassicStringView& value)
    {
        // Encodes a copy and leaves the caller's text alone. Raw appends it to the URL before the
        // local goes away.
        CClassicString text(value);
        text.UrlEncode(true);
        return Raw(name, text);
    }
    CQuery& EncodedWide(const char* name, const CClassicStringInt& value)
    {
        CClassicString text;
        value.UrlEncode(text);
        return Raw(name, text);
    }
    CClassicString& Url() { return m_Url; }

private:
    CClassicString m_Url;
    bool m_First;
};

void Sanitize(CClassicString& text)
{
    // Works in place. Callers that pass a member such as m_Login therefore keep the cleaned text,
    // and later queries send the same one.
    text.SanitizeIdentifier(true, 0);
}

// Encoded, trimmed, lower-cased, capitalised word by word and trimmed again ("new york" is
// "New+york" by then: the blank has become '+').
CClassicString PlaceName(const CClassicStringInt& value)
{
    CClassicString text;
    value.UrlEncode(text);
    text.TrimLeft(kBlanks);
    text.TrimRight(kBlanks);
    text.ToLower();
    text.CapitalizeWords();
    text.TrimLeft(kBlanks);
    text.TrimRight(kBlanks);
    return text;
}

// A name's position is the value it stands for, so the order is tied to the numbers stored in
// m_Mode: PutFile stores 1, which is "Put".
const char* const s_ModeNames[] = {"Get", "Put"};
// Same rule for m_Err of a transfer. OnPutAnswer stores the server's number there directly, so the
// order is bound to the server's answers as well as to the constants.
const char* const s_TransferErrNames[] = {"Ok", "SameChecksum", "Refused", "DoesntExist",
                                          "Internal", "IllFormedAnswer", "HttpError", "CouldNotSave"};
const char* const s_SearchErrNames[] = {"Ok", "Refused", "Internal", "IllFormedAnswer", "HttpError"};
const char* const s_LevelNames[] = {"Beginner", "Normal", "Expert"};

} // namespace

/*
================
Members
================
*/

struct CNetMasterMembers
{
    typedef CNetMasterServer S;
    static CMwMemberInfo s_ServerAddr, s_ServerPort, s_ServerPrefix, s_ProxyLogin, s_ProxyPass, s_UseProxy,
        s_GameVersion, s_Login, s_Pass, s_GroupName, s_GroupPass, s_Connect, s_Subscribe, s_UpdateProfile,
        s_FilesToSubmit, s_FilesToConfirm, s_SubscribeCountry, s_SubscribeBigCity, s_SubscribeGroup,
        s_SubscribeLevel, s_SubscribeMagicWord, s_SubscribeAge, s_IsTryingToConnect, s_IsConnected,
        s_ReturnedError, s_ReturnedIP, s_RefreshPeriod, s_Hosts, s_SendAlive, s_Refresh, s_HttpClient,
        s_MasterServers, s_FileTransfers, s_SearchResults;
    static CMwMemberInfo* const s_Table[34];

    static CMwMemberInfo s_HostName;
    static CMwMemberInfo* const s_HostTable[1];

    static CMwMemberInfo s_Mode, s_Err, s_TransferResult, s_Type, s_Id, s_Name, s_Size;
    static CMwMemberInfo* const s_TransferTable[7];

    static CMwMemberInfo s_SearchErr, s_PageNum, s_NbPerPage, s_SearchType, s_PropertyNames, s_Ids, s_SearchResult;
    static CMwMemberInfo* const s_SearchTable[7];

    static CMwMemberInfo s_Addr, s_Prefix, s_InfoName, s_Level, s_NbOnline, s_NbServer, s_NbBuddy;
    static CMwMemberInfo* const s_InfoTable[7];
};

constexpr u32 kRW = kMwAccessReadWrite;
constexpr u32 kR = kMwAccessRead;

CMwMemberInfo CNetMasterMembers::s_ServerAddr = MwString(MW_FIELD(S, m_ServerAddr), kNetMemberId_CNetMasterServer_ServerAddr, "ServerAddr", "ServerAddr", kRW);
CMwMemberInfo CNetMasterMembers::s_ServerPort = MwNatural(MW_FIELD(S, m_ServerPort), kNetMemberId_CNetMasterServer_ServerPort, "ServerPort", "ServerPort", kRW);
CMwMemberInfo CNetMasterMembers::s_ServerPrefix = MwString(MW_FIELD(S, m_ServerPrefix), kNetMemberId_CNetMasterServer_ServerPrefix, "ServerPrefix", "ServerPrefix", kRW);
CMwMemberInfo CNetMasterMembers::s_ProxyLogin = MwString(MW_FIELD(S, m_ProxyLogin), kNetMemberId_CNetMasterServer_ProxyLogin, "ProxyLogin", "ProxyLogin", kRW);
CMwMemberInfo CNetMasterMembers::s_ProxyPass = MwString(MW_FIELD(S, m_ProxyPass), kNetMemberId_CNetMasterServer_ProxyPass, "ProxyPass", "ProxyPass", kRW);
CMwMemberInfo CNetMasterMembers::s_UseProxy = MwBool(MW_FIELD(S, m_UseProxy), kNetMemberId_CNetMasterServer_UseProxy, "UseProxy", "UseProxy", kRW);
// Has no field behind it: the text lives in CShared, and the two virtual flags go with
// VirtualParamGet and VirtualParamSet below, which recognise this entry by its address.
CMwMemberInfo CNetMasterMembers::s_GameVersion = MwString(MwComputed("GameVersion"), kNetMemberId_CNetMasterServer_GameVersion, "GameVersion", "GameVersion",
                                                          kRW | kMwAccessVirtualGet | kMwAccessVirtualSet);
CMwMemberInfo CNetMasterMembers::s_Login = MwString(MW_FIELD(S, m_Login), kNetMemberId_CNetMasterServer_Login, "Login", "Login", kRW);
CMwMemberInfo CNetMasterMembers::s_Pass = MwString(MW_FIELD(S, m_Pass), kNetMemberId_CNetMasterServer_Pass, "Pass", "Pass", kRW);
CMwMemberInfo CNetMasterMembers::s_GroupName = MwString(MW_FIELD(S, m_PrivateGroupName), kNetMemberId_CNetMasterServer_GroupName, "GroupName", "GroupName", kRW);
CMwMemberInfo CNetMasterMembers::s_GroupPass = MwString(MW_FIELD(S, m_PrivateGroupPass), kNetMemberId_CNetMasterServer_GroupPass, "GroupPass", "GroupPass", kRW);
CMwMemberInfo CNetMasterMembers::s_Connect = MwAction<&S::Connect>(kNetMemberId_CNetMasterServer_Connect, "Connect", "Connect", kMwAccessWrite);
CMwMemberInfo CNetMasterMembers::s_Subscribe = MwAction<&S::Subscribe>(kNetMemberId_CNetMasterServer_Subscribe, "Subscribe", "Subscribe", kMwAccessWrite);
CMwMemberInfo CNetMasterMembers::s_UpdateProfile = MwAction<&S::UpdateProfile>(kNetMemberId_CNetMasterServer_UpdateProfile, "UpdateProfile", "UpdateProfile", kMwAccessWrite);
CMwMemberInfo CNetMasterMembers::s_FilesToSubmit = MwArray<kMwTypeNatural>(MW_FIELD(S, m_FilesToSubmit), kNetMemberId_CNetMasterServer_FilesToSubmit, "FilesToSubmit", "Files Submit", kRW, "File", 0xF);
CMwMemberInfo CNetMasterMembers::s_FilesToConfirm = MwArray<kMwTypeNatural>(MW_FIELD(S, m_FilesToConfirm), kNetMemberId_CNetMasterServer_FilesToConfirm, "FilesToConfirm", "Files Confirm", kRW, "File", 0xF);
CMwMemberInfo CNetMasterMembers::s_SubscribeCountry = MwStringInt(MW_FIELD(S, m_SubscribeCountry), kNetMemberId_CNetMasterServer_SubscribeCountry, "SubscribeCountry", "SubscribeCountry", kRW);
CMwMemberInfo CNetMasterMembers::s_SubscribeBigCity = MwStringInt(MW_FIELD(S, m_SubscribeBigCity), kNetMemberId_CNetMasterServer_SubscribeBigCity, "SubscribeBigCity", "SubscribeBigCity", kRW);
CMwMemberInfo CNetMasterMembers::s_SubscribeGroup = MwStringInt(MW_FIELD(S, m_SubscribeGroup), kNetMemberId_CNetMasterServer_SubscribeGroup, "SubscribeGroup", "SubscribeGroup", kRW);
CMwMemberInfo CNetMasterMembers::s_SubscribeLevel = MwNatural(MW_FIELD(S, m_SubscribeLevel), kNetMemberId_CNetMasterServer_SubscribeLevel, "SubscribeLevel", "SubscribeLevel", kRW);
CMwMemberInfo CNetMasterMembers::s_SubscribeMagicWord = MwStringInt(MW_FIELD(S, m_SubscribeMagicWord), kNetMemberId_CNetMasterServer_SubscribeMagicWord, "SubscribeMagicWord", "SubscribeMagicWord", kRW);
CMwMemberInfo CNetMasterMembers::s_SubscribeAge = MwNatural(MW_FIELD(S, m_SubscribeAge), kNetMemberId_CNetMasterServer_SubscribeAge, "SubscribeAge", "SubscribeAge", kRW);
// Read-only from here on down to the host list: these values are results, written by Connect and
// the answer handlers, and a change from outside would break the state they keep.
CMwMemberInfo CNetMasterMembers::s_IsTryingToConnect = MwBool(MW_FIELD(S, m_IsTryingToConnect), kNetMemberId_CNetMasterServer_IsTryingToConnect, "IsTryingToConnect", "IsTryingToConnect", kR);
CMwMemberInfo CNetMasterMembers::s_IsConnected = MwBool(MW_FIELD(S, m_IsConnected), kNetMemberId_CNetMasterServer_IsConnected, "IsConnected", "IsConnected", kR);
CMwMemberInfo CNetMasterMembers::s_ReturnedError = MwNatural(MW_FIELD(S, m_ReturnedError), kNetMemberId_CNetMasterServer_ReturnedError, "ReturnedError", "ReturnedError", kR);
CMwMemberInfo CNetMasterMembers::s_ReturnedIP = MwString(MW_FIELD(S, m_ReturnedIP), kNetMemberId_CNetMasterServer_ReturnedIP, "ReturnedIP", "ReturnedIP", kR);
CMwMemberInfo CNetMasterMembers::s_RefreshPeriod = MwNatural(MW_FIELD(S, m_RefreshPeriod), kNetMemberId_CNetMasterServer_RefreshPeriod, "RefreshPeriod", "RefreshPeriod", kR);
CMwMemberInfo CNetMasterMembers::s_Hosts = MwArray<kMwTypeClass>(MW_FIELD(S, m_Hosts), kNetMemberId_CNetMasterServer_Hosts, "Hosts", "Hosts", kR, "Host", kR);
CMwMemberInfo CNetMasterMembers::s_SendAlive = MwAction<&S::SendAliveNow>(kNetMemberId_CNetMasterServer_SendAlive, "SendAlive", "SendAlive", kMwAccessWrite);
CMwMemberInfo CNetMasterMembers::s_Refresh = MwAction<&S::Refresh>(kNetMemberId_CNetMasterServer_Refresh, "Refresh", "Refresh", kMwAccessWrite);
CMwMemberInfo CNetMasterMembers::s_HttpClient = MwClass(MW_FIELD(S, m_HttpClient), kNetMemberId_CNetMasterServer_HttpClient, "HttpClient", "HttpClient", kR);
CMwMemberInfo CNetMasterMembers::s_MasterServers = MwArray<kMwTypeClass>(MW_FIELD(S, m_MasterServers), kNetMemberId_CNetMasterServer_MasterServers, "MasterServers", "MasterServers", kR, "MasterServer", kR);
CMwMemberInfo CNetMasterMembers::s_FileTransfers = MwArray<kMwTypeClass>(MW_FIELD(S, m_FileTransfers), kNetMemberId_CNetMasterServer_FileTransfers, "FileTransfers", "FileTransfers", kR, "FileTransfer", kR);
CMwMemberInfo CNetMasterMembers::s_SearchResults = MwArray<kMwTypeClass>(MW_FIELD(S, m_SearchResults), kNetMemberId_CNetMasterServer_SearchResults, "SearchResults", "SearchResults", kR, "SearchResult", kR);
// A new member needs its declaration, its definition, an entry here and a higher count in both the
// declaration and this line. A count above the number of entries would leave null pointers at the
// end.
CMwMemberInfo* const CNetMasterMembers::s_Table[34] = {
    &s_ServerAddr, &s_ServerPort, &s_ServerPrefix, &s_ProxyLogin, &s_ProxyPass, &s_UseProxy, &s_GameVersion,
    &s_Login, &s_Pass, &s_GroupName, &s_GroupPass, &s_Connect, &s_Subscribe, &s_UpdateProfile,
    &s_FilesToSubmit, &s_FilesToConfirm, &s_SubscribeCountry, &s_SubscribeBigCity, &s_SubscribeGroup,
    &s_SubscribeLevel, &s_SubscribeMagicWord, &s_SubscribeAge, &s_IsTryingToConnect, &s_IsConnected,
    &s_ReturnedError, &s_ReturnedIP, &s_RefreshPeriod, &s_Hosts, &s_SendAlive, &s_Refresh, &s_HttpClient,
    &s_MasterServers, &s_FileTransfers, &s_SearchResults,
};

CMwMemberInfo CNetMasterMembers::s_HostName = MwString(MW_FIELD(CNetMasterHost, m_HostName), kNetMemberId_CNetMasterHost_HostName, "HostName", "HostName", kRW);
CMwMemberInfo* const CNetMasterMembers::s_HostTable[1] = {&s_HostName};

typedef CNetMasterServerFileTransfer T;
CMwMemberInfo CNetMasterMembers::s_Mode = MwEnum(MW_FIELD(T, m_Mode), kNetMemberId_CNetMasterServerFileTransfer_Mode, "Mode", "Mode", kR, "Mode", s_ModeNames);
CMwMemberInfo CNetMasterMembers::s_Err = MwEnum(MW_FIELD(T, m_Err), kNetMemberId_CNetMasterServerFileTransfer_Err, "Err", "Err", kR, "Err", s_TransferErrNames);
CMwMemberInfo CNetMasterMembers::s_TransferResult = MwClass(MW_FIELD(T, m_HttpResult), kNetMemberId_CNetMasterServerFileTransfer_HttpResult, "HttpResult", "HttpResult", kR);
CMwMemberInfo CNetMasterMembers::s_Type = MwString(MW_FIELD(T, m_Type), kNetMemberId_CNetMasterServerFileTransfer_Type, "Type", "Type", kR);
CMwMemberInfo CNetMasterMembers::s_Id = MwString(MW_FIELD(T, m_Id), kNetMemberId_CNetMasterServerFileTransfer_Id, "Id", "Id", kR);
CMwMemberInfo CNetMasterMembers::s_Name = MwString(MW_FIELD(T, m_Name), kNetMemberId_CNetMasterServerFileTransfer_Name, "Name", "Name", kR);
CMwMemberInfo CNetMasterMembers::s_Size = MwNatural(MW_FIELD(T, m_Size), kNetMemberId_CNetMasterServerFileTransfer_Size, "Size", "Size", kR);
CMwMemberInfo* const CNetMasterMembers::s_TransferTable[7] = {&s_Mode, &s_Err, &s_TransferResult, &s_Type, &s_Id, &s_Name, &s_Size};

typedef CNetMasterServerSearchResult R;
CMwMemberInfo CNetMasterMembers::s_SearchErr = MwEnum(MW_FIELD(R, m_Err), kNetMemberId_CNetMasterServerSearchResult_Err, "Err", "Err", kR, "Err", s_SearchErrNames);
CMwMemberInfo CNetMasterMembers::s_PageNum = MwNatural(MW_FIELD(R, m_PageNum), kNetMemberId_CNetMasterServerSearchResult_PageNum, "PageNum", "PageNum", kR);
CMwMemberInfo CNetMasterMembers::s_NbPerPage = MwNatural(MW_FIELD(R, m_NbPerPage), kNetMemberId_CNetMasterServerSearchResult_NbPerPage, "NbPerPage", "NbPerPage", kR);
CMwMemberInfo CNetMasterMembers::s_SearchType = MwString(MW_FIELD(R, m_Type), kNetMemberId_CNetMasterServerSearchResult_Type, "Type", "Type", kR);
CMwMemberInfo CNetMasterMembers::s_PropertyNames = MwArray<kMwTypeString>(MW_FIELD(R, m_PropertyNames), kNetMemberId_CNetMasterServerSearchResult_PropertyNames, "PropertyNames", "PropertyNames", kR, "PropertyName", kR);
CMwMemberInfo CNetMasterMembers::s_Ids = MwArray<kMwTypeString>(MW_FIELD(R, m_Ids), kNetMemberId_CNetMasterServerSearchResult_Ids, "Ids", "Ids", kR, "Id", kR);
CMwMemberInfo CNetMasterMembers::s_SearchResult = MwClass(MW_FIELD(R, m_HttpResult), kNetMemberId_CNetMasterServerSearchResult_HttpResult, "HttpResult", "HttpResult", kR);
CMwMemberInfo* const CNetMasterMembers::s_SearchTable[7] = {&s_SearchErr, &s_PageNum, &s_NbPerPage, &s_SearchType, &s_PropertyNames, &s_Ids, &s_SearchResult};

typedef CNetMasterServerInfo I;
CMwMemberInfo CNetMasterMembers::s_Addr = MwString(MW_FIELD(I, m_Addr), kNetMemberId_CNetMasterServerInfo_Addr, "Addr", "Addr", kRW);
CMwMemberInfo CNetMasterMembers::s_Prefix = MwString(MW_FIELD(I, m_Prefix), kNetMemberId_CNetMasterServerInfo_Prefix, "Prefix", "Prefix", kRW);
CMwMemberInfo CNetMasterMembers::s_InfoName = MwString(MW_FIELD(I, m_Name), kNetMemberId_CNetMasterServerInfo_Name, "Name", "Name", kRW);
CMwMemberInfo CNetMasterMembers::s_Level = MwEnum(MW_FIELD(I, m_Level), kNetMemberId_CNetMasterServerInfo_Level, "Level", "Level", kRW, "Level", s_LevelNames);
CMwMemberInfo CNetMasterMembers::s_NbOnline = MwNatural(MW_FIELD(I, m_NbOnline), kNetMemberId_CNetMasterServerInfo_NbOnline, "NbOnline", "NbOnline", kRW);
CMwMemberInfo CNetMasterMembers::s_NbServer = MwNatural(MW_FIELD(I, m_NbServer), kNetMemberId_CNetMasterServerInfo_NbServer, "NbServer", "NbServer", kRW);
CMwMemberInfo CNetMasterMembers::s_NbBuddy = MwNatural(MW_FIELD(I, m_NbBuddy), kNetMemberId_CNetMasterServerInfo_NbBuddy, "NbBuddy", "NbBuddy", kRW);
CMwMemberInfo* const CNetMasterMembers::s_InfoTable[7] = {&s_Addr, &s_Prefix, &s_InfoName, &s_Level, &s_NbOnline, &s_NbServer, &s_NbBuddy};

// These classes have no factory, so their objects come from code: PutFile creates transfers with
// new, and the hosts of a refresh come from CreateHost.
MW_DEFINE_CLASS(CNetMasterServer, kMwNoFactory, CNetMasterMembers::s_Table);
MW_DEFINE_CLASS(CNetMasterHost, kMwNoFactory, CNetMasterMembers::s_HostTable);
MW_DEFINE_CLASS(CNetMasterServerFileTransfer, kMwNoFactory, CNetMasterMembers::s_TransferTable);
MW_DEFINE_CLASS(CNetMasterServerSearchResult, kMwNoFactory, CNetMasterMembers::s_SearchTable);
MW_DEFINE_CLASS(CNetMasterServerInfo, kMwNoFactory, CNetMasterMembers::s_InfoTable);

/*
================
Holders
================
*/

CNetMasterServerFileTransfer::~CNetMasterServerFileTransfer()
{
    if (CNetHttpResult* request = m_HttpResult)
    {
        // The field is cleared before the release, so nothing that the release sets off can find
        // the pointer still here. The reference given back is the one PutFile added.
        m_HttpResult = nullptr;
        request->Release();
    }
}

CNetMasterServerSearchResult::~CNetMasterServerSearchResult()
{
    if (m_HttpResult)
        m_HttpResult->Release();
}

/*
================
CNetMasterServer
================
*/

CNetMasterServer::CNetMasterServer() : m_HttpClient(new CNetHttpClient)
{
    // The client is held by reference count, and the destructor's Release answers this AddRef; it
    // is not deleted directly.
    m_HttpClient->AddRef();
}

CNetMasterServer::~CNetMasterServer()
{
    // Open uploads end here too: OnPutAnswer finds their transfers through m_FileTransfers, marks
    // them as HTTP errors and takes them out. Releasing that list first would leave the handler
    // with dangling entries.
    m_HttpClient->Disconnect(); // the handlers of open requests run while every field still lives
    m_HttpClient->Release();
    ReleaseHosts();
    // Gives back the list's references to transfers that are still in it after the disconnect.
    for (u32 i = m_FileTransfers.m_Count; i-- > 0;)
        m_FileTransfers[i]->Release();
    for (u32 i = m_SearchResults.m_Count; i-- > 0;)
        m_SearchResults[i]->Release();
    for (u32 i = m_MasterServers.m_Count; i-- > 0;)
        m_MasterServers[i]->Release();
}

void CNetMasterServer::SetVersionText(const CClassicStringView& text)
{
    Shared().m_Version = text;
}

const CClassicString& CNetMasterServer::GetVersionText()
{
    return Shared().m_Version;
}

void CNetMasterServer::SetDeviceCapsWriter(NetDeviceCapsWriter writer)
{
    Shared().m_Writer = writer;
}

void CNetMasterServer::SetVendorText(const CClassicStringView& text)
{
    Shared().m_Vendor = text;
}

u32 CNetMasterServer::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    // Looks at the member under the path's cursor without consuming it, so that a path meant for
    // the base class reaches it unchanged. At the end of the path there is no member and the base
    // class decides.
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &CNetMasterMembers::s_GameVersion)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    // Hands out a pointer to the shared string, not a copy, so a later SetVersionText shows
    // through it.
    out->m_Value = &Shared().m_Version;
    return 0;
}

u32 CNetMasterServer::VirtualParamSet(CMwMemberPath* path, const void* value)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    // A null value is left to the base class as well, since the assignment below reads through the
    // pointer.
    if (member != &CNetMasterMembers::s_GameVersion || !value)
        return CMwNod::VirtualParamSet(path, value);
    path->TakeMember(member);
    // The value is taken to be a CClassicString, matching the MwString declaration of the member.
    // The change applies to the other server objects too.
    Shared().m_Version = *static_cast<const CClassicString*>(value);
    return 0;
}

void CNetMasterServer::ReleaseHosts()
{
    // Gives back one reference per host, the one OnRefreshAnswer took. Hosts that somebody else
    // still references live on outside the list.
    for (u32 i = m_Hosts.m_Count; i-- > 0;)
        m_Hosts[i]->Release();
    m_Hosts.m_Count = 0;
}

// Disconnecting closes the requests under way: their handlers run as cancelled.
void CNetMasterServer::Reconnect()
{
    // The disconnect comes first so that old requests finish before the new connection exists. The
    // credentials come before ConnectToServer because they apply to the next connection made, not
    // to one that is already open.
    m_HttpClient->Disconnect();
    m_HttpClient->SetCredentials(m_UseProxy != 0, m_ProxyLogin, m_ProxyPass);
    // The result is not looked at here; callers go by whether Send then returns a request.
    m_HttpClient->ConnectToServer(m_ServerAddr, s32(m_ServerPort));
}

template <auto kHandler> CNetHttpResult* CNetMasterServer::Send(const CClassicString& url)
{
    // No cached answer is accepted, because login, alive and list answers hold for the moment
    // only. The callback can be set after Get, since nothing moves until the client is pumped. The
    // returned pointer carries no reference: callers here only compare it with null.
    CNetHttpResult* request = m_HttpClient->Get(url, false);
    // With nullptr as handler the answer is dropped unread, as SendGfxPerf wants. The test is made
    // at compile time because a callback cannot be instantiated from a null member pointer.
    if constexpr (!std::is_same_v<decltype(kHandler), std::nullptr_t>)
        if (request)
            request->SetCompletionCallback<kHandler>(this);
    return request;
}

void CNetMasterServer::Subscribe()
{
    SendSubscribe(true);
}

void CNetMasterServer::UpdateProfile()
{
    SendSubscribe(false);
}

void CNetMasterServer::SendSubscribe(bool create)
{
    // Cleared at the start and set again just before OnSubscribeDone, so the callback already sees
    // the finished state.
    m_SubscribeDone = 0;
    // Creating an account makes both passwords equal, and they stay equal after the same
    // sanitizing, so "passnew2" is left out below. An update keeps m_NewPass as the caller set it
    // and sends it when it differs from m_Pass.
    if (create)
        m_NewPass = m_Pass;
    Sanitize(m_Login);
    Sanitize(m_Pass);
    Sanitize(m_NewPass);
    if (create)
    {
        // Creation starts on a fresh connection and drops the login state; an update goes out over
        // the connection already in use.
        Reconnect();
        m_IsConnected = 0;
    }
    CQuery query(m_ServerPrefix, "subscribe.php");
    // In this mode neither login nor password is sent, just the flag and the language.
    if (m_MailAccountOnly)
        query.Raw("mailaccount", "1").Encoded("lang", CClassicStringView(CClassicI18n::Get().GetLanguageCode()));
    else
    {
        // Group and e-mail are cleaned in copies, so the members keep what the user typed, unlike
        // login and passwords, which are sanitized in place above.
        CClassicStringInt group(m_SubscribeGroup);
        CClassicString groupText;
        group.UrlEncode(groupText);
        groupText.TrimLeft(kBlanks);
        groupText.TrimRight(kBlanks);
        CClassicString email(m_Email);
        email.TrimLeft(kBlanks);
        email.TrimRight(kBlanks);
        Sanitize(email);
        query.Raw("login", m_Login)
            .Raw("password", m_Pass)
            .Number("age", m_SubscribeAge)
            .Raw("country", PlaceName(m_SubscribeCountry))
            .Raw("bigcity", PlaceName(m_SubscribeBigCity))
            .Raw("group", groupText)
            .Number("level", m_SubscribeLevel)
            .Raw("email", email);
        // The old password goes along as "password" and the new one as "passnew2", so the server
        // can check the one before taking the other.
        if (m_NewPass.Compare(m_Pass) != 0)
            query.Raw("passnew2", m_NewPass);
    }
    if (!Send<&CNetMasterServer::OnSubscribeAnswer>(query.Url()))
    {
        // No request means no answer handler, so the end is reported from here; otherwise the
        // caller would wait for an OnSubscribeDone that does not come.
        m_ReturnedError = kNetMasterIllFormed;
        m_SubscribeDone = 1;
        OnSubscribeDone();
    }
}

void CNetMasterServer::OnSubscribeAnswer(CNetHttpResult* request)
{
    if (request->m_Status == kNetHttpDone)
    {
        // The first token is the server's result code and goes into m_ReturnedError as it is. That
        // field thus holds server codes, the kNetMaster values set here and, after a failed
        // transfer, the HTTP error, so it is read together with the call that set it.
        const CTokens tokens(Stripped(*request), kDelimiters);
        if (!tokens.Number(1, m_ReturnedError))
            m_ReturnedError = kNetMasterIllFormedSubscribe;
    }
    else
        m_ReturnedError = request->m_HttpError;
    m_SubscribeDone = 1;
    OnSubscribeDone();
}

// The client is reconnected first, so that a login still under way ends (as cancelled, with its
// done callback) before this one begins.
void CNetMasterServer::Connect()
{
    Reconnect();
    m_IsConnected = 0;
    // Must follow Reconnect: the handler of a cancelled login clears this flag, and if it had been
    // set earlier, OnConnectAnswer would ignore the answer to the new login.
    m_IsTryingToConnect = 1;
    Sanitize(m_Login);
    Sanitize(m_Pass);
    if (m_OwnHost)
    {
        // The host takes its name from the login after sanitizing, so both carry the same text,
        // and it is told of the change before the query goes out.
        m_OwnHost->m_HostName = m_Login;
        m_OwnHost->OnHostNameSet();
    }
    CQuery query(m_ServerPrefix, "ident.php");
    query.Raw("login", m_Login)
        .Raw("password", m_Pass)
        .EncodedWide("nick", m_Nickname)
        .Encoded("lang", CClassicStringView(CClassicI18n::Get().GetLanguageCode()))
        .Encoded("ver", Shared().m_Version);
    // A group name of two characters or fewer counts as no group, and neither field is sent. The
    // length is measured before sanitizing.
    if (m_PrivateGroupName.Length() > 2)
    {
        Sanitize(m_PrivateGroupName);
        Sanitize(m_PrivateGroupPass);
        query.Raw("data4", m_PrivateGroupName).Raw("data5", m_PrivateGroupPass);
    }
    if (!Send<&CNetMasterServer::OnConnectAnswer>(query.Url()))
    {
        m_IsTryingToConnect = 0;
        m_ReturnedError = kNetMasterNotStarted;
        // Reports the end with an empty answer, because no handler will run; the flag is already
        // cleared, so the callback may call Connect again.
        OnConnectDone(CClassicString());
    }
}

void CNetMasterServer::OnConnectAnswer(CNetHttpResult* request)
{
    // An answer that arrives when no login is expected changes nothing and gives no callback.
    if (!m_IsTryingToConnect)
        return;
    CClassicString answer;
    if (request->m_Status == kNetHttpDone)
    {
        answer = Stripped(*request);
        // Fields counted from 1: result code, period in seconds, one not read here, own address,
        // version, wish for device caps, two hexadecimal values, wish for system caps, then the
        // length of a message that follows it.
        const CTokens tokens(answer, ";");
        // Cleared for each completed answer, so a message from an earlier login does not outlive
        // it.
        m_ServerMessage.Truncate(0);
        u32 n = 0;
        CClassicStringView bytes;
        if (!tokens.Number(1, m_ReturnedError))
            m_ReturnedError = kNetMasterIllFormed;
        else if (m_ReturnedError == kNetMasterOk)
        {
            // Set before the sends below.
            m_IsConnected = 1;
            m_RefreshPeriod = PeriodMs(tokens, 2);
            m_ReturnedIP = tokens[4];
            if (!tokens.Number(7, m_ServerValueA, true))
                m_ServerValueA = 0;
            if (!tokens.Number(8, m_ServerValueB, true))
                m_ServerValueB = 0;
            // The alive command starts with a successful login. SendAlive gives m_NextAliveTime
            // its next value.
            if (m_AliveCmd)
                m_AliveCmd->Install();
            m_NextAliveTime = 0;
            u32 flag = 0;
            // The number must both parse and be nonzero. The short circuit matters, as flag is
            // reused for field 9 and should not act on a value left from field 6.
            if (tokens.Number(6, flag) && flag)
                UploadDeviceCaps();
            if (tokens.Number(9, flag) && flag)
                SendSystemCaps();
            // The length counts bytes of the stripped answer. A length of 0, or one that reaches
            // past the end, leaves the message empty.
            if (tokens.Number(10, n) && n && tokens.After(answer, 10, n, bytes))
                Widen(bytes, m_ServerMessage);
            SendGfxPerf();
            const CClassicString& version = tokens[5];
            // Checked after the sends above, so a mismatch replaces a code that one of them may
            // have put in m_ReturnedError, and the login ends as not connected. If either version
            // is empty, the check is skipped.
            if (!m_RequiredVersion.IsEmpty() && !version.IsEmpty() && version.Compare(m_RequiredVersion) != 0)
            {
                m_ReturnedError = kNetMasterVersionMismatch;
                m_IsConnected = 0;
            }
        }
        else if (m_ReturnedError == kNetMasterMessage)
        {
            if (tokens.Number(2, n) && tokens.After(answer, 2, n, bytes))
                Widen(bytes, m_ErrorMessage);
        }
        else if (m_ReturnedError == kNetMasterRedirect)
        {
            // A new prefix is stored and the redirect code stays in m_ReturnedError; nothing is
            // sent again from here. A redirect to the prefix already in use gets its own code, so
            // a caller that logs in again on a redirect does not go round in a loop.
            if (tokens[2].Compare(m_ServerPrefix) != 0)
                m_ServerPrefix = tokens[2];
            else
                m_ReturnedError = kNetMasterSamePrefix;
        }
    }
    else
        m_ReturnedError = request->m_HttpError;
    // Cleared before the callback, so OnConnectDone may start another login; clearing it
    // afterwards would make that login's answer be ignored.
    m_IsTryingToConnect = 0;
    OnConnectDone(answer);
}

void CNetMasterServer::SendAliveNow()
{
    SendAlive(NowMs());
}

void CNetMasterServer::SendAlive(u32 nowMs)
{
    if (!m_IsConnected || !m_OwnHost)
        return;
    // The next time is set before anything is sent, so a report that fails still waits a full
    // period. At 10000 with a period of 0 it becomes 70000.
    m_NextAliveTime = nowMs + (m_RefreshPeriod ? m_RefreshPeriod : kDefaultAlivePeriodMs);
    // Runs before the own host is read, so changes it makes to the host go into this report.
    OnAlive();
    CNetMasterHost& own = *m_OwnHost;
    // The encoded description is kept between reports. Whoever changes what ArchiveDesc writes has
    // to empty m_Desc, or the next report repeats the old text.
    if (own.m_Desc.IsEmpty())
    {
        CClassicMemoryBuffer buffer;
        buffer.Reserve(kDescBytes);
        try
        {
            CNetBufferArchive archive(buffer, true);
            own.ArchiveDesc(archive.Get());
            own.m_Desc.EncodeBase63(buffer.GetData(), buffer.GetSize());
        }
        catch (const CClassicBufferException&)
        {
            // A description that cannot be written is sent empty, and because it is empty the next
            // report tries again.
            own.m_Desc.Truncate(0);
        }
    }
    CQuery query(m_ServerPrefix, "live.php");
    query.Raw("desc", own.m_Desc);
    if (own.IsHost())
        query.Raw("ishost", "1")
            .Raw("isprivate", own.IsPrivate() ? "1" : "0")
            .Raw("isfull", own.IsFull() ? "1" : "0")
            .Number("race", own.GetRace());
    else
    {
        // A player who is not hosting reports the server's name instead; a null name is sent as an
        // empty value.
        const char* server = own.GetServerName();
        query.Raw("ishost", "0").Encoded("server", CClassicStringView(server ? server : ""));
    }
    Send<&CNetMasterServer::OnAliveAnswer>(query.Url());
}

void CNetMasterServer::OnAliveAnswer(CNetHttpResult* request)
{
    if (request->m_Status != kNetHttpDone)
    {
        // A failed transfer leaves m_IsConnected alone, so one lost report does not end the
        // session. A code other than kNetMasterOk from the server does end it, further down.
        m_ReturnedError = request->m_HttpError;
        return;
    }
    const CTokens tokens(Stripped(*request), kDelimiters);
    if (!tokens.Number(1, m_ReturnedError))
        m_ReturnedError = kNetMasterIllFormed;
    else if (m_ReturnedError == kNetMasterOk)
    {
        m_IsConnected = 1;
        // The server can change the period with each accepted report; SendAlive uses it from the
        // next report on, and Refresh takes its quarter from it.
        m_RefreshPeriod = PeriodMs(tokens, 2);
    }
    else
        m_IsConnected = 0;
}

void CNetMasterServer::Refresh()
{
    if (!m_IsConnected)
        return;
    const u32 now = NowMs();
    // Within a quarter of the period the held list is reported as done without new traffic. With a
    // period of 60000 and a refresh at 100000, calls up to 115000 reuse it and 115001 asks again.
    // A clock that has gone back also asks again, and the sum is made in 64 bits so that it cannot
    // wrap.
    if (m_LastRefreshTime && now >= m_LastRefreshTime && u64(now) <= u64(m_LastRefreshTime) + m_RefreshPeriod / 4)
    {
        OnRefreshDone();
        return;
    }
    m_LastRefreshTime = now;
    // The list is emptied when the query is made, not when the answer comes, so it stays empty in
    // between and OnRefreshAnswer can simply append.
    ReleaseHosts();
    CQuery query(m_ServerPrefix, "publi.php");
    if (!Send<&CNetMasterServer::OnRefreshAnswer>(query.Url()))
        OnRefreshDone();
}

// A description that does not read drops its host alone; the list goes on.
void CNetMasterServer::OnRefreshAnswer(CNetHttpResult* request)
{
    if (request->m_Status == kNetHttpDone)
    {
        const CTokens tokens(Stripped(*request), kDelimiters);
        for (const CClassicString& token : tokens.m_Texts)
        {
            // An empty token ends the list.
            if (token.IsEmpty())
                break;
            if (token.Length() >= kMaxDescToken)
                continue;
            u8 bytes[kDescBytes];
            u32 size = kDescBytes;
            token.DecodeBase63(bytes, size); // too long a number keeps its low bytes
            CNetMasterHost* host = CreateHost();
            if (!host)
                continue;
            // This reference is the list's if the host proves valid; otherwise it is given back
            // below, which frees a host nobody else holds.
            host->AddRef();
            bool valid = false;
            try
            {
                CClassicMemoryBuffer buffer;
                buffer.Write(bytes, kDescBytes);
                buffer.Rewind();
                CNetBufferArchive archive(buffer, false);
                host->ArchiveDesc(archive.Get());
                // Reached only when ArchiveDesc has not thrown. Either exception leaves valid
                // false, so the host is dropped like one that reads but is not valid.
                valid = host->IsValid();
            }
            catch (const CClassicBufferException&)
            {
            }
            catch (const std::bad_alloc&)
            {
            }
            if (valid)
                m_Hosts.Add(host);
            else
                host->Release();
        }
        // The outcome tells that the answer arrived, not that it held hosts: an empty list is Ok
        // too.
        m_ReturnedError = kNetMasterOk;
    }
    else
        m_ReturnedError = request->m_HttpError;
    OnRefreshDone();
}

void CNetMasterServer::SendSystemCaps()
{
    const CSystemHostInfo& host = GetHostInfo();
    const CSystemGfxDeviceInfo& gfx = GetGfxDeviceInfo();
    // Encoded in a copy, since the device information is shared, and then added with Raw so that
    // it is not encoded twice.
    CClassicString description(gfx.m_Description);
    description.UrlEncode(true);
    CQuery query(m_ServerPrefix, "gen_caps.php");
    query.Number("id_os", host.m_OsId)
        .Number("gfx_vnd", gfx.m_VendorId)
        .Number("gfx_dev", gfx.m_DeviceId)
        .Number("gfx_drvl", gfx.m_DriverVersionLow)
        .Number("gfx_drvh", gfx.m_DriverVersionHigh)
        .Number("gfx_gen", gfx.m_ShaderLevel)
        .Number("gfx_sub", gfx.m_PixelShaderMinor)
        .Number("gfx_mem", gfx.m_VideoMemory)
        .Raw("gfx_desc", description)
        .Number("id_cpu", host.m_CpuKind)
        .Number("cpu_mhz", host.m_CpuMhz)
        .Number("sys_mem", host.m_PhysicalMemory);
    if (!Send<&CNetMasterServer::OnSystemCapsAnswer>(query.Url()))
        m_ReturnedError = kNetMasterNotStarted;
}

void CNetMasterServer::OnSystemCapsAnswer(CNetHttpResult* request)
{
    if (request->m_Status != kNetHttpDone)
    {
        m_ReturnedError = request->m_HttpError;
        return;
    }
    const CTokens tokens(Stripped(*request), kDelimiters);
    u32 upload = 0;
    // The second number is read only when the code is Ok; if it is nonzero, the server wants the
    // device caps as well, and they follow in a separate upload.
    if (!tokens.Number(1, m_ReturnedError))
        m_ReturnedError = kNetMasterIllFormed;
    else if (m_ReturnedError == kNetMasterOk && tokens.Number(2, upload) && upload)
        UploadDeviceCaps();
}

void CNetMasterServer::SendGfxPerf()
{
    const CSystemGfxDeviceInfo& gfx = GetGfxDeviceInfo();
    const CSystemGpuPerf& perf = gfx.m_GpuPerf;
    // Sends nothing unless bit 0 of the flags is set and bit 2 is clear.
    if (!(perf.m_Flags & 1) || (perf.m_Flags & 4))
        return;
    CClassicString url;
    // Three significant digits are sent for each measure: 0.012345 goes out as 0.0123.
    url.Format("%s/gfx_perf.php?vnd=%d&dev=%d&geom=%.3g&p_arit11=%.3g&p_arit20=%.3g&p_texd11=%.3g&aniso1=%.3g"
               "&aniso2=%.3g&aniso4=%.3g&aniso8=%.3g&aniso16=%.3g",
               m_ServerPrefix.Text(), s32(gfx.m_VendorId), s32(gfx.m_DeviceId), double(perf.m_Geom),
               double(perf.m_PArith11), double(perf.m_PArith20), double(perf.m_PTexD11), double(perf.m_Aniso1),
               double(perf.m_Aniso2), double(perf.m_Aniso4), double(perf.m_Aniso8), double(perf.m_Aniso16));
    if (!Send<nullptr>(url))
        m_ReturnedError = kNetMasterNotStarted;
}

void CNetMasterServer::UploadDeviceCaps()
{
    const CShared& shared = Shared();
    // Without a writer there is nothing to upload, and the wish is passed over without an error.
    if (!shared.m_Writer)
        return;
    CClassicMemoryBuffer buffer;
    shared.m_Writer(buffer);
    const CSystemGfxDeviceInfo& gfx = GetGfxDeviceInfo();
    CClassicString id, device, vendorNumber, deviceNumber;
    // The id is the vendor text, or the vendor number when none was set, then '_' and the device
    // number. The plain numbers go along as pairs.
    if (!shared.m_Vendor.IsEmpty())
        id = shared.m_Vendor;
    else
        id.SetIntEx(gfx.m_VendorId, false, 4, true, true, true);
    device.SetIntEx(gfx.m_DeviceId, false, 4, true, true, true);
    id << "_" << device;
    vendorNumber.SetIntEx(gfx.m_VendorId, false, 0, false, false, false);
    deviceNumber.SetIntEx(gfx.m_DeviceId, false, 0, false, false, false);
    const CExtraPair pairs[] = {{"gfx_vnd", vendorNumber.Text()}, {"gfx_dev", deviceNumber.Text()}};
    // The buffer and the number strings are locals, which is enough: Post copies the data and
    // PutFile copies the pairs into the URL before it returns. The transfer is not kept here;
    // OnPutAnswer releases it.
    PutFile("devicecaps", id.Text(), buffer.GetSize(), buffer.GetData(), false, pairs, 2);
}

// Posts the data and lists a transfer that stands for it until the answer comes. The returned
// pointer carries no reference of its own, so a caller that needs it past the completion adds one.
// Completion and owner can be set after the return, because the request does not move before the
// next pump.
CNetMasterServerFileTransfer* CNetMasterServer::PutFile(const char* type, const char* id, u32 size, const void* data,
                                                        bool withChecksum, const CExtraPair* pairs, u32 pairCount)
{
    CNetMasterServerFileTransfer* transfer = new CNetMasterServerFileTransfer;
    transfer->AddRef();
    transfer->m_Mode = 1;
    transfer->m_Type = type;
    transfer->m_Id = id;
    // The count is tested first, so pairs may be null when there are none. Just the first pair is
    // looked at: a pair called "name" placed later is sent but does not fill m_Name.
    if (pairCount && CClassicString(pairs[0].m_Name).Compare(CClassicStringView("name")) == 0)
        transfer->m_Name = pairs[0].m_Value;
    CQuery query(m_ServerPrefix, "put.php");
    // Type and id go in unencoded, so the caller passes text that fits a URL; the extra pairs
    // below are encoded, names included.
    query.Raw("type", transfer->m_Type).Raw("id", transfer->m_Id);
    CClassicString& url = query.Url();
    if (withChecksum)
    {
        CClassicString checksum;
        // CRC-32 of the data as eight upper-case digits, padded with zeros: 1A2B is sent as
        // 00001A2B. The '&' can be written directly, as type and id already stand before it.
        checksum.Format("&checksum=%.8X", Crc32(data, size));
        url << checksum;
    }
    for (u32 i = 0; i < pairCount; ++i)
    {
        CClassicString name(pairs[i].m_Name), value(pairs[i].m_Value);
        name.UrlEncode(true);
        value.UrlEncode(true);
        url << "&" << name << "=" << value;
    }
    CNetHttpResult* request = m_HttpClient->Post(url, data, size);
    if (!request)
    {
        // Drops the sole reference, which destroys the transfer; it was not listed yet, so no
        // completion runs.
        transfer->Release();
        return nullptr;
    }
    // The transfer holds its own reference, so the answer stays readable through it after the
    // client has let the request go.
    request->AddRef();
    transfer->m_HttpResult = request;
    request->SetCompletionCallback<&CNetMasterServer::OnPutAnswer>(this);
    m_FileTransfers.Add(transfer);
    transfer->m_Size = size;
    // Ok already while the upload is under way, so this value alone does not tell that the
    // transfer has ended.
    transfer->m_Err = kNetTransferOk;
    return transfer;
}

void CNetMasterServer::OnPutAnswer(CNetHttpResult* request)
{
    u32 at = 0;
    // The request pointer is the link back to the transfer, which is why PutFile stores it before
    // the request can finish. A request without a listed transfer is ignored.
    while (at < m_FileTransfers.m_Count && m_FileTransfers[at]->m_HttpResult != request)
        ++at;
    if (at == m_FileTransfers.m_Count)
        return;
    CNetMasterServerFileTransfer* transfer = m_FileTransfers[at];
    if (request->m_Status == kNetHttpDone)
    {
        // Read from the raw body, without the HTML filter that the other handlers use, so the
        // result code has to be the first token as sent.
        const CTokens tokens(request->m_Body, kDelimiters);
        if (!tokens.Number(1, transfer->m_Err))
            transfer->m_Err = kNetTransferIllFormedAnswer;
    }
    else
        transfer->m_Err = kNetTransferHttpError;
    // The error is final by now, and the transfer is still listed and referenced, so the callback
    // can read it, its request and the answer.
    if (transfer->m_Completion)
        transfer->m_Completion(transfer->m_Owner, transfer);
    // The callback may have changed the list: find the transfer again.
    for (at = 0; at < m_FileTransfers.m_Count && m_FileTransfers[at] != transfer; ++at)
    {
    }
    if (at < m_FileTransfers.m_Count)
    {
        // The last entry fills the gap, so the order is not kept: when A of A, B, C ends, the list
        // is C, B. If the callback already took the transfer out, the search compares pointers
        // alone and nothing is released twice.
        m_FileTransfers[at] = m_FileTransfers[m_FileTransfers.m_Count - 1];
        --m_FileTransfers.m_Count;
        transfer->Release();
    }
}
