/*
 * Carries HTTP downloads and uploads to one server at a time, each request being a small state
 * machine moved on by notices polled from the platform's transport. ConnectToServer opens the
 * session that Get and Post need; these create a request and put it in the client's list. Pump,
 * run as a frame command or by WaitRequests, turns notices into signals, and Step then sends the
 * request, checks the answer's headers and reads the body. A finished, failed or cancelled request
 * leaves the list through CloseRequest, which runs its completion callback. All requests share
 * m_LastError, which holds the latest failure.
 */
#include "net/NetHttp.h"

#include "net/NetHttpRateMeter.h"
#include "objectmodel/MwCmd.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "platform/base/Memory.h"
#include "utilities/ClassicLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

namespace
{

constexpr const char* kAgent = "Korvane";
constexpr u32 kDefaultPort = 80;
constexpr u32 kSecurePort = 443;
constexpr u32 kSleepMs = 200;                 // between the pumps of WaitRequests
constexpr u32 kRateMeterSamples = 50;
constexpr u32 kRateMeterWindowMs = 5000;
constexpr u32 kQueryBufferSize = 64;          // a header value must fit with its terminator
// A Content-Length is reserved up front only this far; a larger body grows as it arrives.
constexpr u32 kMaxUpFront = 64u << 20;
constexpr u32 kMaxTextLength = 0xFFFFFFFEu;   // a string's length and its terminator fit 32 bits

// Indexed by status, both in the trace and as the enum names of the Status member, so the order
// must follow the enum. The assert below catches a missing name but not two swapped ones.
const char* const s_StatusNames[] = {
    "Connecting",  // kNetHttpConnecting
    "Request",     // kNetHttpRequest
    "Downloading", // kNetHttpDownloading
    "Done",        // kNetHttpDone
    "Error",       // kNetHttpError
};
static_assert(std::size(s_StatusNames) == kNetHttpStatusLast, "ORDER HTTP STATUS");

const char* const s_KindNames[] = {"Download", "Upload"}; // a HEAD would be 2, without a name

// The core timer's elapsed time measures waits; without a core, the counter itself.
u64 ElapsedMs()
{
    if (CMwCmdBufferCore* core = CMwCmdBufferCore::Get())
        return core->GetTimer().GetElapsedMs();
    u64 ticks = 0;
    ReadPerfCounter(&ticks);
    return PerfTicksToMs(ticks);
}

std::string ToStd(const CClassicStringView& view)
{
    // Goes by the view's length, so the text needs no terminator.
    return std::string(view.m_Text, view.m_Length);
}

// A header value as a 64-byte query buffer would take it: false when absent or too long.
bool QueryHeader(const platform::HttpRequest& request, const char* name, std::string& r_value)
{
    // The terminator needs one of the 64 bytes: a value of 63 characters passes, one of 64 counts
    // as absent.
    return request.QueryHeader(name, r_value) == platform::HttpOk && r_value.size() < kQueryBufferSize;
}

// Decimal digits only; 0 for anything else, the largest u32 for more.
u32 ParseLength(const std::string& text)
{
    // Parsed in 64 bits so that a length above the u32 range can be told from bad text:
    // "5000000000" parses and is cut to 4294967295, and a number too long even for u64 gives the
    // same.
    u64 value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, value);
    if (parsed.ec == std::errc::result_out_of_range)
        return 0xFFFFFFFFu;
    // from_chars stops at the first character that is no digit, so "12a" parses as 12 with text
    // left over and gives 0. Empty text, a sign or a leading space gives 0 too.
    if (parsed.ec != std::errc() || parsed.ptr != end)
        return 0;
    return u32(std::min<u64>(value, 0xFFFFFFFFu));
}

#ifndef NDEBUG
void TraceState(u32 from, u32 to, int line)
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "CNetHttpResult " << s_StatusNames[from] << " -> " << s_StatusNames[to] << " (NetHttp.cpp:"
                   << s32(line) << ")\r\n";
    CClassicLog::Get().FlushSecondary();
}
#endif

// The one door for a request's state changes.
void SetState(CNetHttpResult& request, u32 status, int line)
{
#ifndef NDEBUG
    // Traced before the assignment, while the old status is still there to print. Both values
    // index the name table, so they must lie below kNetHttpStatusLast.
    if (status != request.m_Status)
        TraceState(request.m_Status, status, line);
#else
    (void)line;
#endif
    request.m_Status = status;
}
// A macro so that __LINE__ is the line of the state change and not one inside SetState.
#define NET_SET_STATE(m_request, m_status) SetState(m_request, m_status, __LINE__)

} // namespace

// Lengthens the text by extra zeroed bytes, which StepDownloading uses as room for the next read.
// It returns false, with the text unchanged, when the new length would pass kMaxTextLength; a
// failed allocation shows as std::bad_alloc, which the caller must expect.
bool NetGrowText(CClassicString& text, u32 extra)
{
    const u32 length = text.Length();
    // Written as a subtraction because length + extra could wrap around in 32 bits and look small.
    if (extra > kMaxTextLength - length)
        return false;
    const u32 need = length + extra;
    if (need > text.Capacity())
    {
        // Grows by half the capacity at least, so that many small reads do not reallocate each
        // time: with a capacity of 1000 and a need of 1100 it reserves 1500. The sum is done in 64
        // bits and cut to the limit, so it cannot wrap near the top.
        const u64 grown = std::max<u64>(need, u64(text.Capacity()) + text.Capacity() / 2);
        text.Reserve(u32(std::min<u64>(grown, kMaxTextLength)));
        platform::AdviseLargeBuffer(text.Data(), text.Capacity());
    }
    text.SetLength(need);
    std::memset(text.Data() + length, 0, extra); // one memset: a loop per unit costs more than the read
    return true;
}

/*
================
Members
================
*/

struct CNetHttpMembers
{
    // The member descriptions behind the two class tables. Where a member is computed,
    // VirtualParamGet recognises it by the address of its description, so these objects must stay
    // the ones listed in the tables.
    static CMwMemberInfo s_ClientServer, s_ClientPort, s_ClientUserName, s_ClientPassword, s_ClientLastError,
        s_ClientConnected, s_ClientRequests;
    static CMwMemberInfo* const s_ClientTable[7];
    static CMwMemberInfo s_Server, s_Path, s_Kind, s_Status, s_ExpectedSize, s_ContentType, s_CurrentSize,
        s_HttpStatus, s_HttpError;
    static CMwMemberInfo* const s_ResultTable[9];
};

CMwMemberInfo CNetHttpMembers::s_ClientServer = MwString(MW_FIELD(CNetHttpClient, m_Server),
                                                         kNetMemberId_CNetHttpClient_Server, "Server", "Server",
                                                         kMwAccessReadWrite);
CMwMemberInfo CNetHttpMembers::s_ClientPort = MwNatural(MW_FIELD(CNetHttpClient, m_Port),
                                                        kNetMemberId_CNetHttpClient_Port, "Port", "Port",
                                                        kMwAccessReadWrite);
CMwMemberInfo CNetHttpMembers::s_ClientUserName = MwString(MW_FIELD(CNetHttpClient, m_HttpUserName),
                                                           kNetMemberId_CNetHttpClient_UserName, "UserName",
                                                           "UserName", kMwAccessReadWrite);
CMwMemberInfo CNetHttpMembers::s_ClientPassword = MwString(MW_FIELD(CNetHttpClient, m_HttpPassword),
                                                           kNetMemberId_CNetHttpClient_Password, "Password",
                                                           "Password", kMwAccessReadWrite);
CMwMemberInfo CNetHttpMembers::s_ClientLastError = MwString(MW_FIELD(CNetHttpClient, m_LastError),
                                                            kNetMemberId_CNetHttpClient_LastError, "LastError",
                                                            "LastError", kMwAccessRead);
// There is no field behind this one: CNetHttpClient::VirtualParamGet asks the session each time it
// is read.
CMwMemberInfo CNetHttpMembers::s_ClientConnected = MwBool(MwComputed("m_hHttpConnection"),
                                                          kNetMemberId_CNetHttpClient_Connected, "Connected",
                                                          "Connected", kMwAccessComputed);
// An element is read, and walked into, but not replaced: the list holds the client's references.
CMwMemberInfo CNetHttpMembers::s_ClientRequests =
    MwArray<kMwTypeClass>(MW_FIELD(CNetHttpClient, m_Requests), kNetMemberId_CNetHttpClient_Requests, "Requests",
                          "Requests", kMwAccessRead, "Request", 0xF & ~kMwAccessWrite);
CMwMemberInfo* const CNetHttpMembers::s_ClientTable[7] = {
    &s_ClientServer, &s_ClientPort, &s_ClientUserName, &s_ClientPassword,
    &s_ClientLastError, &s_ClientConnected, &s_ClientRequests,
};

CMwMemberInfo CNetHttpMembers::s_Server = MwString(MW_FIELD(CNetHttpResult, m_Server),
                                                   kNetMemberId_CNetHttpResult_Server, "Server", "Server",
                                                   kMwAccessRead);
CMwMemberInfo CNetHttpMembers::s_Path = MwString(MW_FIELD(CNetHttpResult, m_Path), kNetMemberId_CNetHttpResult_Path,
                                                 "Path", "Path", kMwAccessRead);
CMwMemberInfo CNetHttpMembers::s_Kind = MwEnum(MW_FIELD(CNetHttpResult, m_Kind), kNetMemberId_CNetHttpResult_Kind,
                                               "Kind", "Kind", kMwAccessRead, "Kind", s_KindNames);
CMwMemberInfo CNetHttpMembers::s_Status = MwEnum(MW_FIELD(CNetHttpResult, m_Status),
                                                 kNetMemberId_CNetHttpResult_Status, "Status", "Status",
                                                 kMwAccessRead, "Status", s_StatusNames);
CMwMemberInfo CNetHttpMembers::s_ExpectedSize = MwNatural(MW_FIELD(CNetHttpResult, m_ExpectedSize),
                                                          kNetMemberId_CNetHttpResult_ExpectedSize, "ExpectedSize",
                                                          "ExpectedSize", kMwAccessRead);
CMwMemberInfo CNetHttpMembers::s_ContentType = MwString(MW_FIELD(CNetHttpResult, m_ContentType),
                                                        kNetMemberId_CNetHttpResult_ContentType, "ContentType",
                                                        "ContentType", kMwAccessRead);
// Computed as well; CNetHttpResult::VirtualParamGet answers with the length of the body.
CMwMemberInfo CNetHttpMembers::s_CurrentSize = MwNatural(MwComputed("m_Body"), kNetMemberId_CNetHttpResult_CurrentSize,
                                                         "CurrentSize", "CurrentSize", kMwAccessComputed);
CMwMemberInfo CNetHttpMembers::s_HttpStatus = MwNatural(MW_FIELD(CNetHttpResult, m_HttpStatus),
                                                        kNetMemberId_CNetHttpResult_HttpStatus, "HttpStatus",
                                                        "HttpStatus", kMwAccessRead);
CMwMemberInfo CNetHttpMembers::s_HttpError = MwNatural(MW_FIELD(CNetHttpResult, m_HttpError),
                                                       kNetMemberId_CNetHttpResult_HttpError, "HttpError",
                                                       "HttpError", kMwAccessRead);
CMwMemberInfo* const CNetHttpMembers::s_ResultTable[9] = {
    &s_Server, &s_Path, &s_Kind, &s_Status, &s_ExpectedSize, &s_ContentType, &s_CurrentSize, &s_HttpStatus, &s_HttpError,
};

MW_DEFINE_CLASS(CNetHttpClient, kMwNoFactory, CNetHttpMembers::s_ClientTable);
MW_DEFINE_CLASS(CNetHttpResult, kMwNoFactory, CNetHttpMembers::s_ResultTable);

/*
================
CNetHttpResult
================
*/

CNetHttpResult::~CNetHttpResult() = default;

// A null owner means no callback. CloseRequest tests the owner and not the function, so an owner
// must come with a function. Setting it right after Get or Post is early enough, since opening a
// request does not run the callback.
void CNetHttpResult::SetCompletionCallback(void* owner, NetHttpCompletion function)
{
    m_CompletionOwner = owner;
    m_Completion = function;
}

// Answers CurrentSize itself and leaves the rest to the base class. TakeMember is called just for
// the computed member, so the base gets the path before that step is taken.
u32 CNetHttpResult::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &CNetHttpMembers::s_CurrentSize)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    // The length means different things over time: the posted data until StepRequest frees it,
    // then the answer received so far, plus kReadSize of room while a read is pending.
    out->SetInline(m_Body.Length());
    return 0;
}

/*
================
CNetHttpClient
================
*/

// Purge in frame buffer 2, pump in 14, as the engine has always placed them.
CNetHttpClient::CNetHttpClient()
    : m_RateMeter(new CNetRateMeter(kRateMeterSamples)),
      m_PumpCmd(MwNewFastCall<&CNetHttpClient::Pump>(this)),
      m_PurgeCmd(MwNewFastCall<&CNetHttpClient::PurgeRateMeter>(this))
{
    // The client's own reference, given back in the destructor after the command is uninstalled.
    m_PurgeCmd->AddRef();
    m_PurgeCmd->SelectBuffer(kMwCmdBufferNetPump);
    m_PurgeCmd->Install();
    m_PumpCmd->AddRef();
    m_PumpCmd->SelectBuffer(kMwCmdBufferHttp);
    m_PumpCmd->Install();
}

CNetHttpClient::~CNetHttpClient()
{
    // Comes first because closing the requests runs their completion callbacks, which should still
    // find the client's commands and rate meter in place. The meter goes last, once neither
    // command can reach it.
    Disconnect();
    for (CMwCmdFastCall* cmd : {m_PumpCmd, m_PurgeCmd})
    {
        cmd->Uninstall(); // the buffer drops it before it could run again
        cmd->Release();
    }
    delete m_RateMeter;
}

u32 CNetHttpClient::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &CNetHttpMembers::s_ClientConnected)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    out->SetInline(u32(m_Session.IsConnected()));
    return 0;
}

// Takes effect at the next ConnectToServer; a session already connected is not touched. With use
// false the name and password are stored but not handed to the transport.
void CNetHttpClient::SetCredentials(bool use, const CClassicStringView& userName, const CClassicStringView& password)
{
    m_UseCredentials = use;
    m_HttpUserName = userName;
    m_HttpPassword = password;
}

void CNetHttpClient::SetFailure(const char* text, u32 code)
{
    // Emptied first, so the text holds one failure, the latest, and not a history.
    m_LastError.Truncate(0);
    m_LastError << text << code;
}

// Drops the current connection with its requests, then opens a session and connects to the host.
// Returns 1 on success and 0 on failure, with the reason in m_LastError.
u32 CNetHttpClient::ConnectToServer(const CClassicStringView& host, s32 port)
{
    const std::string hostText = ToStd(host); // host may lie in a request that Disconnect releases
    // Requests of an earlier connection would never hear from the transport again.
    Disconnect();
    m_Server = CClassicStringView(hostText.c_str(), u32(hostText.size()));
    // Only -1 stands for the default port 80. Another negative value turns into a huge unsigned
    // one, such as -2 into 4294967294, and is refused below as an invalid parameter before the
    // cast to u16 could cut it down.
    m_Port = port == -1 ? kDefaultPort : u32(port);

    const u32 opened = m_Session.Open(kAgent);
    if (opened != platform::HttpOk)
    {
        SetFailure("Failed in call to InternetOpen, Error: ", opened);
        return 0;
    }
    const platform::HttpProxyLogin login{ToStd(m_HttpUserName), ToStd(m_HttpPassword)};
    const u32 connected = m_Port > 0xFFFF ? u32(platform::HttpErrorInvalidParameter)
                                          : m_Session.Connect(hostText, u16(m_Port), m_Port == kSecurePort,
                                                              m_UseCredentials ? &login : nullptr);
    if (connected != platform::HttpOk)
    {
        SetFailure("Failed in call to InternetConnect, Error: ", connected);
        // Open has succeeded by now, so the session is closed again and no half-made connection
        // stays behind.
        m_Session.Close();
        return 0;
    }
    return 1;
}

CNetHttpResult* CNetHttpClient::Get(const CClassicStringView& path, bool cacheAllowed)
{
    return Open(path, kNetHttpDownload, cacheAllowed, nullptr, 0);
}

CNetHttpResult* CNetHttpClient::Post(const CClassicStringView& path, const void* data, u32 size)
{
    // The posted data and later the server's answer use the same m_Body; StepRequest frees the
    // first before the second arrives.
    return Open(path, kNetHttpUpload, false, data, size);
}

// Creates a request and lists it; nothing is sent until Pump handles its first signal. Returns
// null on failure. The result carries the list's reference and none for the caller, so a caller
// who keeps it beyond its completion must add one.
CNetHttpResult* CNetHttpClient::Open(const CClassicStringView& path, u32 kind, bool cacheAllowed, const void* data,
                                     u32 size)
{
    CNetHttpResult* request = new CNetHttpResult;
    request->m_Server = m_Server;
    request->m_Path = path;
    request->m_Kind = kind;
    request->AddRef();
    request->m_Client = this;

    platform::HttpRequestSpec spec;
    spec.verb = kind == kNetHttpUpload ? platform::HttpPost : platform::HttpGet;
    spec.path = ToStd(path);
    spec.headers.push_back("Accept: text/*, application/binary");
    if (kind == kNetHttpUpload)
        spec.headers.push_back("Content-Type: application/binary");
    // An upload bypasses the cache whatever the caller passed.
    spec.noCache = kind == kNetHttpUpload || !cacheAllowed;
    // Opening posts the handle-created notice that the first pump takes as the first signal.
    const u32 opened = request->m_Request.Open(m_Session, spec);
    if (opened != platform::HttpOk)
    {
        SetFailure("Failed in call to HttpOpenRequest, Error: ", opened);
        // The request was not listed yet, so it is undone here and not by CloseRequest; its
        // completion callback does not run.
        request->m_Client = nullptr;
        NET_SET_STATE(*request, kNetHttpError);
        request->Release();
        return nullptr;
    }
    // Null data posts an empty body whatever size says.
    if (kind == kNetHttpUpload)
        request->m_Body = CClassicStringView(static_cast<const char*>(data), data ? size : 0);
    m_Requests.Add(request);
    return request;
}

// Moves what the transport reports into the requests, at most one notice per request and call, and
// marks them signalled for Pump. It changes no state itself.
void CNetHttpClient::TakeNotices()
{
    m_Session.Poll();
    for (u32 i = 0; i < m_Requests.m_Count; ++i)
    {
        CNetHttpResult& request = *m_Requests[i];
        platform::HttpNotice notice;
        if (!request.m_Request.TakeNotice(notice))
            continue;
        // Other kinds of notice are taken and dropped, as they do not let a request go on.
        if (notice.status != platform::HttpNoticeHandleCreated && notice.status != platform::HttpNoticeRequestComplete)
            continue;
        if (notice.error == platform::HttpErrorCancelled)
            continue;
        // This is the kind of notice, not the server's answer code. A refused answer's code, such
        // as 404, is put in m_HttpError by StepRequest.
        request.m_HttpStatus = notice.status;
        request.m_AsyncResult = notice.result;
        request.m_HttpError = notice.error;
        request.m_IsSignalled = 1; // last, as the callback did
    }
}

// Advances the signalled requests and closes those that end. Completion callbacks run from here
// and may change the list, so the loop reads the count and the items afresh on each pass.
void CNetHttpClient::Pump()
{
    TakeNotices();
    for (u32 i = 0; i < m_Requests.m_Count;)
    {
        CNetHttpResult* request = m_Requests[i];
        if (!request->m_IsSignalled || request->m_Status == kNetHttpError)
        {
            ++i;
            continue;
        }
        request->AddRef(); // alive through its completion callback
        Step(*request);
        if (request->m_Status == kNetHttpDone || request->m_Status == kNetHttpError)
            CloseRequest(request); // the next request takes its place
        // Moves on only if the request kept its place. With A, B, C in the list and B done at
        // index 1, C slides to index 1 and must be looked at there next.
        if (i < m_Requests.m_Count && m_Requests[i] == request)
            ++i;
        request->Release();
    }
}

// Indexed by status, so the order must follow the enum. The finished states have entries too,
// which keeps the lookup valid for each status below kNetHttpStatusLast.
const CNetHttpClient::StepFunction CNetHttpClient::s_Steps[kNetHttpStatusLast] = {
    &CNetHttpClient::StepConnecting,  // kNetHttpConnecting
    &CNetHttpClient::StepRequest,     // kNetHttpRequest
    &CNetHttpClient::StepDownloading, // kNetHttpDownloading
    &CNetHttpClient::StepFinished,    // kNetHttpDone
    &CNetHttpClient::StepFinished,    // kNetHttpError
};

// Runs one signalled request as far as it can go. The first signal sends it; a later one checks
// the headers and, through kStepAgain, goes straight on to reading the body.
void CNetHttpClient::Step(CNetHttpResult& request)
{
    // Cleared before the step, or the next Pump would run the request again without a new notice.
    request.m_IsSignalled = 0;
    // An error counts for completed operations only; one that comes with the handle-created notice
    // does not stop the request from being sent.
    if (request.m_HttpError != 0 && request.m_HttpStatus != platform::HttpNoticeHandleCreated)
    {
        Fail(request, "Failed in async operation, Error: ", request.m_HttpError);
        return;
    }
    while (request.m_Status < kNetHttpStatusLast && (this->*s_Steps[request.m_Status])(request) == kStepAgain)
    {
    }
}

CNetHttpClient::EStep CNetHttpClient::StepConnecting(CNetHttpResult& request)
{
    const CClassicString& body = request.m_Body;
    const u32 sent = request.m_Request.Send(request.m_Kind == kNetHttpUpload ? std::string_view(body.Text(), body.Length())
                                                                             : std::string_view());
    NET_SET_STATE(request, kNetHttpRequest);
    // A send that is pending and one that succeeded at once are treated alike: the headers are
    // looked at on the next signal.
    if (sent != platform::HttpErrorIoPending && sent != platform::HttpOk)
        return Fail(request, "Failed in call to HttpSendRequest, Error: ", sent);
    return kStepWait;
}

// Checks the answer code, takes the size and type from the headers and readies the body for
// reading. Any code but 100 and 200 fails the request, so 204 or 206 is an error here.
CNetHttpClient::EStep CNetHttpClient::StepRequest(CNetHttpResult& request)
{
    NET_SET_STATE(request, kNetHttpDownloading);
    u32 code = 0;
    const u32 queried = request.m_Request.QueryStatusCode(code);
    if (queried != platform::HttpOk)
        return Fail(request, "Failed in call to HttpQueryInfo for HTTP query status code, Error: ", queried);
    if (code != 100 && code != 200)
    {
        // Replaces the notice's error, which is 0 at this point, so that the completion callback
        // can read the answer code.
        request.m_HttpError = code;
        return Fail(request, code == 401 || code == 407 ? "Proxy Error: " : "Request unknown Error: ", code);
    }
    std::string value;
    // 0 stands for an unknown size and makes StepDownloading skip the reservation up front.
    request.m_ExpectedSize = QueryHeader(request.m_Request, "Content-Length", value) ? ParseLength(value) : 0;
    if (QueryHeader(request.m_Request, "Content-Type", value))
        request.m_ContentType = CClassicStringView(value.data(), u32(value.size()));
    else
        request.m_ContentType.Truncate(0);
    // Drops the data of an upload. The body must be empty here, since StepDownloading takes an
    // empty body as its cue to reserve.
    request.m_Body.Free();
    // -1 says that no read has been made, so the first pass has no unused room to give back.
    request.m_LastRead = -1;
    return kStepAgain;
}

// Reads as far as the transport delivers at once. Each read lengthens the body by kReadSize and
// reads into that room; the next pass gives back what the read left unfilled.
CNetHttpClient::EStep CNetHttpClient::StepDownloading(CNetHttpResult& request)
{
    CClassicString& body = request.m_Body;
    for (;;)
    {
        if (request.m_LastRead != -1)
        {
            // Held between 0 and kReadSize, so the subtraction below cannot wrap. If the body grew
            // to 2 * kReadSize and the read brought 100 bytes, it is cut to kReadSize + 100.
            const u32 filled = u32(std::min<s32>(std::max<s32>(request.m_LastRead, 0), s32(kReadSize)));
            body.Truncate(body.Length() - (kReadSize - filled));
            // A read of no bytes marks the end of the body; the Content-Length is not consulted
            // for this.
            if (filled == 0)
            {
                NET_SET_STATE(request, kNetHttpDone);
                return kStepWait;
            }
        }
        try
        {
            if (body.IsEmpty() && request.m_ExpectedSize > 0)
            {
                // The extra kReadSize is for the last read, which finds nothing but still needs
                // its room. With 1000 bytes expected, the body grows to 1000 + kReadSize at the
                // end and fits without moving.
                body.Reserve(std::min(request.m_ExpectedSize, kMaxUpFront) + kReadSize);
                platform::AdviseLargeBuffer(body.Data(), body.Capacity());
            }
            if (!NetGrowText(body, kReadSize))
                return Fail(request, "Failed in call to InternetReadFile, Error: ", platform::HttpErrorNoMemory);
        }
        catch (const std::bad_alloc&)
        {
            return Fail(request, "Failed in call to InternetReadFile, Error: ", platform::HttpErrorNoMemory);
        }
        char* room = body.Data() + body.Length() - kReadSize; // stays put until the read ends
        const u32 read = request.m_Request.Read(room, kReadSize, &request.m_LastRead);
        // The read was done at once, so the loop goes round to trim and read again without waiting
        // for a notice.
        if (read == platform::HttpOk)
        {
            m_RateMeter->Add(u32(request.m_LastRead), NetStoredTimeMs());
            continue;
        }
        if (read == platform::HttpErrorIoPending)
            return kStepWait; // the notice comes with m_LastRead filled
        return Fail(request, "Failed in call to InternetReadFile, Error: ", read);
    }
}

// Finished requests have nothing left to do; returning kStepWait ends the loop in Step.
CNetHttpClient::EStep CNetHttpClient::StepFinished(CNetHttpResult&)
{
    return kStepWait;
}

// Puts the request in the error state, from which Pump closes it. The error text takes the place
// of the body, so a part already downloaded is lost and the callback finds the reason there.
// m_HttpError stays as the caller left it.
CNetHttpClient::EStep CNetHttpClient::Fail(CNetHttpResult& request, const char* text, u32 code)
{
    SetFailure(text, code);
    request.m_Body = m_LastError;
    NET_SET_STATE(request, kNetHttpError);
    return kStepWait;
}

// Pumps at least once, even for 0 ms, and returns when the list is empty or the time is up;
// unfinished requests stay listed. It can run over by one sleep: without early notices, 300 ms
// pumps at about 0, 200 and 400 ms.
void CNetHttpClient::WaitRequests(u32 ms)
{
    const u64 deadline = ElapsedMs() + ms;
    Pump();
    while (m_Requests.m_Count && ElapsedMs() < deadline)
    {
        m_Session.Wait(kSleepMs); // the transfers move meanwhile; a notice ends the sleep early
        Pump();
    }
}

void CNetHttpClient::CloseRequest(CNetHttpResult* request)
{
    // m_Client is set just while a request is listed, so closing it a second time, or through
    // another client, does nothing, and the search below is sure to find it.
    if (!request || request->m_Client != this)
        return;
    // The transport is closed first, as a pending read still writes into the request's body.
    request->m_Request.Close();
    request->m_Client = nullptr;
    if (request->m_Status != kNetHttpDone && request->m_Status != kNetHttpError)
        request->m_HttpError = kNetHttpCancelled; // closed before it finished: never a success
    CNetHttpResult** items = m_Requests.m_Items;
    CNetHttpResult** end = items + m_Requests.m_Count;
    CNetHttpResult** at = std::find(items, end, request);
    // Keeps the order of the others: removing the first of three moves two pointers, removing the
    // last moves none. The list's reference is not dropped by this but by the Release at the end.
    std::memmove(at, at + 1, size_t(end - at - 1) * sizeof *at);
    --m_Requests.m_Count;
    // Called once the request is out of the list and has no client, so the callback may open or
    // close requests. The reference still held here keeps the request alive until it returns.
    if (request->m_CompletionOwner)
        request->m_Completion(request->m_CompletionOwner, request);
    request->Release();
}

void CNetHttpClient::Disconnect()
{
    // CloseRequest shifts the list, so the first entry is a new one each time. A request that a
    // callback adds meanwhile is closed as well. The session must outlast them all and is closed
    // last.
    while (m_Requests.m_Count)
        CloseRequest(m_Requests[0]);
    m_Session.Close();
}

void CNetHttpClient::PurgeRateMeter()
{
    const u32 now = NetStoredTimeMs();
    // The cut-off is 5000 ms back: at 12000 it is 7000. In the first 5 seconds of the clock the
    // subtraction would wrap to a huge time, so 0 is passed instead.
    m_RateMeter->Purge(now > kRateMeterWindowMs ? now - kRateMeterWindowMs : 0);
}
