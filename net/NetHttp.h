// The Network engine's HTTP client: CNetHttpClient talks to one server over HTTP, or HTTPS on port
// 443, and each of its requests is a CNetHttpResult that holds the answer's body in memory. Nothing
// moves by itself: the caller pumps (Pump, or WaitRequests, which pumps and sleeps), and each pump
// first collects the transport's notices (what the Windows status callback would have stored),
// then moves every signalled request on by one step of its state:
//
//     CNetHttpClient client;
//     client.SetCredentials(useProxy, proxyLogin, proxyPassword);  // for the proxy only
//     if (!client.ConnectToServer(host, 443))                       // m_LastError says why
//         return;
//     CNetHttpResult* request = client.Get("patch/patch.php?action=0", false);
//     request->AddRef();                                            // kept past its end
//     while (request->m_Status != kNetHttpDone && request->m_Status != kNetHttpError)
//         client.WaitRequests(1000);
//     ... request->m_Body ...                                       // the answer, or the failure text
//     request->Release();
//
// A request leaves the client's list, and its completion callback runs, once it is Done or in
// Error, or when it is closed (CloseRequest, Disconnect). Failures are never thrown: their text
// goes to the client's m_LastError and to the request's body. The proxy login goes to proxies,
// never to a server. No log line and no failure text carries a path: queries may hold passwords.
#pragma once

#include "net/NetClassIds.h"
#include "objectmodel/MwNod.h"
#include "platform/http/Http.h"

class CMwCmdFastCall;
class CNetHttpClient;
class CNetHttpResult;
class CNetRateMeter;

// The states of a request: reflected as its "Status", so the numbers never change.
// ORDER HTTP STATUS: s_StatusNames and s_Steps in NetHttp.cpp follow this order.
enum ENetHttpStatus : u32
{
    kNetHttpConnecting = 0,  // opened; sent at its first signal
    kNetHttpRequest = 1,     // sent; waits for the answer's head
    kNetHttpDownloading = 2, // status accepted; the body is being read
    kNetHttpDone = 3,        // the whole body is in m_Body
    kNetHttpError = 4,       // failed: m_Body holds the failure text
    kNetHttpStatusLast       // not a state
};

// The verb, reflected as "Kind".
enum ENetHttpKind : u32
{
    kNetHttpDownload = 0, // GET
    kNetHttpUpload = 1,   // POST
};

// The HttpError of a request closed before it was Done or in Error.
constexpr u32 kNetHttpCancelled = platform::HttpErrorCancelled;

// Called when a request leaves its client's list.
typedef void (*NetHttpCompletion)(void* owner, CNetHttpResult* request);

template <auto kMethod, class T> void NetHttpCompletionThunk(void* owner, CNetHttpResult* request)
{
    (static_cast<T*>(owner)->*kMethod)(request);
}

// One request. Made only by its client, which holds one reference while the request is listed;
// a caller that keeps the pointer past the request's end adds a reference of its own. The value
// fields are read by callers and written by the client only.
class CNetHttpResult : public CMwNod
{
    MW_DECLARE_CLASS(CNetHttpResult, CMwNod, kNetClassId_CNetHttpResult)

    ~CNetHttpResult() override;
    CNetHttpResult(const CNetHttpResult&) = delete;
    CNetHttpResult& operator=(const CNetHttpResult&) = delete;

    // owner->*kMethod(request) runs when the request leaves the list; a null owner: nothing runs.
    void SetCompletionCallback(void* owner, NetHttpCompletion function);
    template <auto kMethod, class T> void SetCompletionCallback(T* owner)
    {
        SetCompletionCallback(owner, &NetHttpCompletionThunk<kMethod, T>);
    }

    CNetHttpClient* GetClient() const { return m_Client; } // null once the request left the list

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // CurrentSize

    // The POST data before sending; the answer's body while and after reading (while a read is
    // pending its length includes the 16384 bytes being filled); the failure text in Error.
    // Always zero-terminated.
    CClassicString m_Body;
    u32 m_ExpectedSize = 0;               // Content-Length, 0 when absent (at most 2^32 - 1)
    CClassicString m_ContentType;         // empty when absent
    CClassicString m_Server;              // the client's host when the request was made
    CClassicString m_Path;
    u32 m_Kind = kNetHttpDownload;        // ENetHttpKind
    u32 m_Status = kNetHttpConnecting;    // ENetHttpStatus
    u32 m_HttpStatus = 0;                 // the last notice's status: 60 or 100
    u32 m_HttpError = 0;                  // the last notice's error, or the status of a refused answer

private:
    friend class CNetHttpClient;
    friend struct CNetHttpMembers;

    CNetHttpResult() = default;

    CNetHttpClient* m_Client = nullptr;   // while listed; not referenced
    platform::HttpRequest m_Request;
    u32 m_IsSignalled = 0;                // a notice came since the last step
    u32 m_AsyncResult = 0;                // the last notice's result word
    s32 m_LastRead = -1;                  // bytes of the last read; -1 before the first
    void* m_CompletionOwner = nullptr;
    NetHttpCompletion m_Completion = nullptr;
};

// The client of one server. Created directly (by value or with new; no factory). Its pump and
// rate-meter purge are installed as commands in frame buffers 14 and 2, which nothing in the
// front end runs: callers pump themselves. A completion callback may open, close or disconnect,
// but must not destroy the client.
class CNetHttpClient : public CMwNod
{
    MW_DECLARE_CLASS(CNetHttpClient, CMwNod, kNetClassId_CNetHttpClient)

    static constexpr u32 kReadSize = 16384;    // bytes asked of each read

    CNetHttpClient();
    ~CNetHttpClient() override;                // Disconnect, then the commands and the rate meter
    CNetHttpClient(const CNetHttpClient&) = delete;
    CNetHttpClient& operator=(const CNetHttpClient&) = delete;

    // For the next connection: with use set, the login the proxy asks for (never sent to servers).
    void SetCredentials(bool use, const CClassicStringView& userName, const CClassicStringView& password);
    // Names the server (port -1: 80; 443 means HTTPS). No traffic: a wrong host shows when a request
    // is sent. A client already connected is disconnected first. 1, or 0 with m_LastError set.
    u32 ConnectToServer(const CClassicStringView& host, s32 port);
    // A new request (path relative to the server's root, query included) in the list, or null with
    // m_LastError set. A GET with cacheAllowed clear, and every POST, asks caches for a fresh answer.
    CNetHttpResult* Get(const CClassicStringView& path, bool cacheAllowed);
    CNetHttpResult* Post(const CClassicStringView& path, const void* data, u32 size); // data copied
    void Pump();                               // moves every signalled request on; never waits
    void WaitRequests(u32 ms);                 // pumps until the list is empty or ms have passed
    // Ends a listed request: it leaves the list (order kept), its callback runs, the client's
    // reference goes. A request no longer listed is left alone.
    void CloseRequest(CNetHttpResult* request);
    u32 GetRequestCount() const { return m_Requests.m_Count; }
    void Disconnect();                         // closes every request, then the connection

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // Connected

    bool m_UseCredentials = false;
    CClassicString m_HttpUserName;
    CClassicString m_HttpPassword;
    CClassicString m_LastError;
    CClassicString m_Server;
    u32 m_Port = 80;

private:
    friend struct CNetHttpMembers;

    // What a state's step leaves to do.
    enum EStep
    {
        kStepWait,     // nothing until the next signal
        kStepAgain,    // the state changed: run the new state's step
    };
    typedef EStep (CNetHttpClient::*StepFunction)(CNetHttpResult& request);
    static const StepFunction s_Steps[kNetHttpStatusLast];

    CNetHttpResult* Open(const CClassicStringView& path, u32 kind, bool cacheAllowed, const void* data, u32 size);
    void TakeNotices();                        // what the status callback would have stored
    void Step(CNetHttpResult& request);
    EStep StepConnecting(CNetHttpResult& request);
    EStep StepRequest(CNetHttpResult& request);
    EStep StepDownloading(CNetHttpResult& request);
    EStep StepFinished(CNetHttpResult& request);
    EStep Fail(CNetHttpResult& request, const char* text, u32 code);
    void SetFailure(const char* text, u32 code); // m_LastError
    void PurgeRateMeter();

    platform::HttpSession m_Session;           // the root handle and the connection
    CFastBuffer<CNetHttpResult*> m_Requests;   // not finished, in creation order; each referenced
    CNetRateMeter* m_RateMeter = nullptr;
    CMwCmdFastCall* m_PumpCmd = nullptr;
    CMwCmdFastCall* m_PurgeCmd = nullptr;
};

// Lengthens text by extra units (zero-filled), growing its block by half at least, so a body read
// in steps is copied a logarithmic number of times. False, text unchanged, past 2^32 - 2 units.
bool NetGrowText(CClassicString& text, u32 extra);
