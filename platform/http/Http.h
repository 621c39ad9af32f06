// HTTP and HTTPS over libcurl's multi interface, in the shape of the asynchronous Windows Internet
// functions that the engine's HTTP client is written against: a session (the root handle with the
// agent text, connected to one server), requests opened on it, sent, queried and read in pieces.
//
// Nothing runs on its own. Data moves only inside HttpSession::Poll and HttpSession::Wait, on the
// caller's thread; where the Windows functions call a status callback from their own thread, a
// request here keeps a notice that its owner takes (HttpRequest::TakeNotice). There is no thread of
// ours and no callback into the caller. (libcurl looks host names up on a helper thread of its own,
// which touches nothing of ours.)
//
// Certificates are always checked, peer and name, against the system's store plus the CA file of
// the settings. Proxies come from the environment (http_proxy, https_proxy, all_proxy, no_proxy);
// the proxy login given to Connect goes to the proxy only, never to a server, not even when a server
// asks for a login. Nothing here logs, and no error carries a request's path (queries may hold
// passwords).
#pragma once

#include "platform/clock/Clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// Error numbers as the Windows Internet functions give them: the engine's failure texts print them
// and the front end tells some apart. 0 is success.
enum HttpError : std::uint32_t
{
    HttpOk = 0,
    HttpErrorInvalidHandle = 6,            // the session or request is not open
    HttpErrorNoMemory = 8,
    HttpErrorInvalidParameter = 87,
    HttpErrorIoPending = 997,              // under way; a notice follows
    HttpErrorTimeout = 12002,              // no connection in time, or a transfer stalled
    HttpErrorInternal = 12004,
    HttpErrorInvalidUrl = 12005,           // host or path cannot form a URL
    HttpErrorNameNotResolved = 12007,      // the server's or the proxy's name
    HttpErrorCancelled = 12017,            // never posted here: a closed request gets no notice
    HttpErrorIncorrectHandleState = 12019, // e.g. a read before the answer's head
    HttpErrorCannotConnect = 12029,
    HttpErrorConnectionAborted = 12030,    // also a body that ended before its Content-Length
    HttpErrorConnectionReset = 12031,
    HttpErrorCertDateInvalid = 12037,      // expired or not yet valid
    HttpErrorCertNameInvalid = 12038,      // issued for another name
    HttpErrorInvalidCa = 12045,            // not signed by a trusted authority
    HttpErrorHeaderNotFound = 12150,
    HttpErrorInvalidServerResponse = 12152,
    HttpErrorInvalidHeader = 12153,        // a request header line with a line end in it
    HttpErrorRedirectFailed = 12156,       // too many redirects, or one from HTTPS to HTTP
    HttpErrorSecureChannel = 12157,        // the TLS handshake failed
    HttpErrorInvalidCert = 12169,          // any other certificate fault
    HttpErrorCertRevoked = 12170,
};

// The two statuses that a notice reports, numbered as the Windows status callback's.
enum HttpNoticeStatus : std::uint32_t
{
    HttpNoticeHandleCreated = 60,    // the request was opened: its first notice
    HttpNoticeRequestComplete = 100, // a send, or a read answered with HttpErrorIoPending, has ended
};

// What the status callback would have been given. A request holds at most one; a newer replaces it.
struct HttpNotice
{
    std::uint32_t status; // HttpNoticeStatus
    std::uint32_t result; // 1 when the operation succeeded, 0 when it failed
    std::uint32_t error;  // 0, or the HttpError of the failure
};

enum HttpVerb
{
    HttpGet,
    HttpPost,
    HttpHead,
};

struct HttpRequestSpec
{
    HttpVerb verb = HttpGet;
    std::string path;                 // "dir/page?query"; a leading '/' is added when missing
    std::vector<std::string> headers; // whole lines "Name: value", without line ends
    bool noCache = false;             // asks every cache on the way for a fresh answer
};

struct HttpProxyLogin
{
    std::string user;
    std::string password;
};

// Process-wide; a request takes the values in force when it is opened.
struct HttpSettings
{
    std::string caFile;    // PEM certificates trusted besides the system's (tests); empty: none
    // Test seam: "host:port:toHost:toPort" entries, separated by ','. A connection for host:port goes
    // to toHost:toPort; the URL, the Host header and the name the certificate must carry stay those
    // of host:port.
    std::string connectTo;
    std::uint32_t connectTimeoutS = 60; // to set up a connection, TLS included
    // A transfer slower than one byte a second for this long fails (12002); libcurl averages the
    // speed over its last few seconds, so bytes just before a stall delay the end a little.
    std::uint32_t stallTimeoutS = 60;
};
void SetHttpSettings(const HttpSettings& settings);
HttpSettings GetHttpSettings();

class HttpRequest;

// The root of a conversation with one server: libcurl's multi handle (whose connection cache keeps
// connections alive between requests), the agent text, the server and the proxy login. It knows
// its open requests and closes them when it is disconnected or closed; it must not move while
// requests are open on it.
class HttpSession
{
public:
    HttpSession() = default;
    ~HttpSession(); // Close()
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Opens the session (closing what was open) with the User-Agent text of every request.
    std::uint32_t Open(const std::string& agent);

    // Names the server, as the Windows connect call does: no traffic, so an unknown or unreachable
    // host shows only when a request is sent. Port 0 is the scheme's default. HttpErrorInvalidUrl for
    // a host that cannot stand in a URL; HttpErrorInvalidHandle when the session is not open.
    std::uint32_t Connect(const std::string& host, std::uint16_t port, bool secure,
                          const HttpProxyLogin* proxyLogin = nullptr);

    void Disconnect(); // closes every request and forgets the server; the session stays open
    void Close();      // Disconnect, then the session itself

    bool IsOpen() const { return m_Multi != nullptr; }
    bool IsConnected() const { return m_Connected; }

    // Moves what the network has ready, without waiting, and turns progress into notices.
    void Poll();

    // Polls for up to ms milliseconds, sleeping on the session's connections in between. True as
    // soon as a request of the session holds a notice; false when ms passed without one.
    bool Wait(std::uint32_t ms);

private:
    friend class HttpRequest;

    bool HasNotice() const;
    void Remove(HttpRequest* request);

    void* m_Multi = nullptr; // CURLM
    std::string m_Agent;
    bool m_Connected = false;
    std::string m_Host;
    std::uint16_t m_Port = 0;
    bool m_Secure = false;
    bool m_HasProxyLogin = false;
    HttpProxyLogin m_ProxyLogin;
    std::vector<HttpRequest*> m_Requests; // open requests, in opening order
};

// The states of one request. ORDER HTTP STATE: kStateNames, kStateEntries and kStateSteps in
// Http.cpp follow this order.
enum HttpState
{
    HttpStateIdle,      // not open (never opened, closed, or closed with its session)
    HttpStateOpened,    // opened on a session, not sent; its first notice waits
    HttpStateSending,   // sent: looking the host up, connecting, sending, waiting for the answer
    HttpStateReceiving, // the final answer's head is in (status and headers readable); body arriving
    HttpStateComplete,  // the whole body has arrived; what is queued can still be read
    HttpStateFailed,    // the transfer failed with Error(); what came before can still be read
    HttpStateLast       // not a state
};
const char* HttpStateName(HttpState state);

// One request: libcurl's easy handle on the session's multi handle, and the answer's bytes queued
// until the owner reads them. It points into the caller's memory only while a read is pending
// (the destination and count that Read was given). Not movable: libcurl and the session point at it.
class HttpRequest
{
public:
    HttpRequest() = default;
    ~HttpRequest(); // Close()
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Opens the request on a connected session (closing what was open); a HandleCreated notice
    // waits. HttpErrorInvalidUrl for a path with blanks or control characters, HttpErrorInvalidHeader
    // for a header line with a line end, HttpErrorIncorrectHandleState for a session that is open
    // but not connected, HttpErrorInvalidHandle for one that is not open.
    std::uint32_t Open(HttpSession& session, const HttpRequestSpec& spec);

    // Starts the transfer with the body of a POST (copied; GET and HEAD take none). Answers
    // HttpErrorIoPending: the RequestComplete notice comes once the final answer's head is in,
    // or with the error number when the transfer failed before.
    std::uint32_t Send(std::string_view body = {});

    // Moves the waiting notice, if any, to r_notice.
    bool TakeNotice(HttpNotice& r_notice);

    // The final answer's status code; its headers by name (case-insensitive; the first of several),
    // HttpErrorHeaderNotFound when absent; Last-Modified as a calendar time, HttpErrorHeaderNotFound
    // when absent or not a date. Before the head: HttpErrorIncorrectHandleState.
    std::uint32_t QueryStatusCode(std::uint32_t& r_code) const;
    std::uint32_t QueryHeader(std::string_view name, std::string& r_value) const;
    std::uint32_t QueryLastModified(UtcTime& r_time) const;

    // Reads the next bytes of the body, up to capacity (at most 2^31 - 1):
    //   0 with *r_count set: that many bytes were copied; 0 bytes means the body has ended;
    //   HttpErrorIoPending: nothing is there yet. The read stays pending: destination and r_count
    //     must stay valid until the RequestComplete notice, when they hold the bytes and their
    //     count (0: the body ended), or the notice carries the error; or until Close;
    //   an error number when the transfer failed (12030 for a body cut short), once the bytes
    //     that came before the failure have been read, or when the request is not in a state to
    //     read.
    std::uint32_t Read(void* destination, std::uint32_t capacity, std::int32_t* r_count);

    // Stops the transfer and forgets a pending read and a waiting notice; nothing is posted.
    void Close();

    HttpState State() const { return m_State; }
    bool IsOpen() const { return m_State != HttpStateIdle; }
    std::uint32_t Error() const { return m_Error; } // in HttpStateFailed; else 0

private:
    friend class HttpSession;
    enum Step
    {
        StepWait,  // nothing more to do until the network moves
        StepAgain, // the state changed: run the new state's step
    };

    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self);

    void SetState(HttpState state); // the one door for state changes, running the entry action
    void Advance();                 // runs state steps until one waits
    std::size_t Queued() const { return m_Queue.size() - m_QueueStart; }
    void Post(std::uint32_t status, std::uint32_t result, std::uint32_t error);
    void LeaveMulti();
    std::size_t CopyQueued(void* destination, std::size_t capacity);
    void FinishPendingRead(std::size_t count);
    std::uint32_t TransferError() const; // the HttpError for how libcurl ended the transfer

    void EnterIdle(HttpState from);
    void EnterOpened(HttpState from);
    void EnterNothing(HttpState from);
    void EnterReceiving(HttpState from);
    void EnterComplete(HttpState from);
    void EnterFailed(HttpState from);
    Step StepNothing();
    Step StepSending();
    Step StepReceiving();

    using Entry = void (HttpRequest::*)(HttpState from);
    using StepFunction = Step (HttpRequest::*)();
    static const Entry kStateEntries[];        // by HttpState
    static const StepFunction kStateSteps[];   // by HttpState

    HttpState m_State = HttpStateIdle;
    HttpSession* m_Session = nullptr;
    void* m_Easy = nullptr;    // CURL
    void* m_Headers = nullptr;   // curl_slist, kept as long as the easy handle
    void* m_ConnectTo = nullptr; // curl_slist, likewise
    HttpVerb m_Verb = HttpGet;
    bool m_InMulti = false;
    bool m_BodyStarted = false; // the first body byte came: the head before it is the final one
    bool m_Finished = false;    // libcurl has ended the transfer with m_CurlResult
    int m_CurlResult = 0;
    bool m_HeadIn = false;
    std::uint32_t m_StatusCode = 0;
    std::uint32_t m_Error = 0;
    std::string m_Queue;          // received, not yet read: m_Queue[m_QueueStart...]
    std::size_t m_QueueStart = 0;
    bool m_Paused = false;        // libcurl holds back data until the queue drains
    char* m_ReadDestination = nullptr; // the pending read, when m_ReadCount is set
    std::uint32_t m_ReadCapacity = 0;
    std::int32_t* m_ReadCount = nullptr;
    bool m_HasNotice = false;
    HttpNotice m_Notice = {};
};

} // namespace platform
