/*
 * Runs HTTP requests without blocking, on libcurl's multi interface. A session owns the multi
 * handle and the target host; each request owns an easy handle and moves through a table-driven
 * state machine with an entry action and a step per state. Control starts in Poll or Wait: libcurl
 * performs transfers, OnData queues body bytes, finished transfers are marked, then every request
 * advances and may post a notice for its owner. The usual order is session Open and Connect, then
 * request Open, Send, and Read once the head is in. Requests and session hold plain pointers to
 * each other, and closing the session closes its requests first.
 */
#include "platform/http/Http.h"

#include "platform/http/HttpErrorMap.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <new>

namespace platform
{

namespace
{

// Unread bytes past which libcurl is told to hold the transfer back until the owner has read half
// of them (resuming at once would take a round of libcurl's held-back copy per read). Large enough
// that a caller pumping twice a second still gets a fast download.
constexpr std::size_t kQueueLimit = std::size_t(4) << 20;
constexpr long kMaxRedirects = 10;
// 256 KiB, the size asked of libcurl for its receive buffer.
constexpr long kReceiveBufferSize = 256L << 10;

CURLM* MultiOf(void* multi) { return static_cast<CURLM*>(multi); }
CURL* EasyOf(void* easy) { return static_cast<CURL*>(easy); }

// Pairs a libcurl result with the error reported to callers; codes without a row become
// HttpErrorInternal.
struct CurlErrorRow
{
    CURLcode curl;
    std::uint32_t error;
};
const CurlErrorRow kCurlErrors[] = {
    {CURLE_COULDNT_RESOLVE_HOST, HttpErrorNameNotResolved},
    {CURLE_COULDNT_RESOLVE_PROXY, HttpErrorNameNotResolved},
    {CURLE_COULDNT_CONNECT, HttpErrorCannotConnect},
    {CURLE_OPERATION_TIMEDOUT, HttpErrorTimeout},
    {CURLE_SSL_CONNECT_ERROR, HttpErrorSecureChannel},
    {CURLE_SSL_CACERT_BADFILE, HttpErrorInvalidCa},
    {CURLE_SEND_ERROR, HttpErrorConnectionAborted},
    {CURLE_RECV_ERROR, HttpErrorConnectionReset},
    {CURLE_PARTIAL_FILE, HttpErrorConnectionAborted}, // a body cut short is no success
    {CURLE_GOT_NOTHING, HttpErrorInvalidServerResponse},
    {CURLE_WEIRD_SERVER_REPLY, HttpErrorInvalidServerResponse},
    {CURLE_TOO_MANY_REDIRECTS, HttpErrorRedirectFailed},
    {CURLE_URL_MALFORMAT, HttpErrorInvalidUrl},
    {CURLE_OUT_OF_MEMORY, HttpErrorNoMemory},
    {CURLE_WRITE_ERROR, HttpErrorNoMemory}, // our data callback refuses only when out of memory
};

// Refines CURLE_PEER_FAILED_VERIFICATION by the OpenSSL verify result; values without a row become
// HttpErrorInvalidCert.
struct CertificateRow
{
    long verifyResult;
    std::uint32_t error;
};
const CertificateRow kCertificateErrors[] = {
    {X509_V_OK, HttpErrorCertNameInvalid}, // libcurl's own name check leaves 0 or 1
    {X509_V_ERR_UNSPECIFIED, HttpErrorCertNameInvalid},
    {X509_V_ERR_HOSTNAME_MISMATCH, HttpErrorCertNameInvalid},
    {X509_V_ERR_IP_ADDRESS_MISMATCH, HttpErrorCertNameInvalid},
    {X509_V_ERR_CERT_HAS_EXPIRED, HttpErrorCertDateInvalid},
    {X509_V_ERR_CERT_NOT_YET_VALID, HttpErrorCertDateInvalid},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, HttpErrorInvalidCa},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, HttpErrorInvalidCa},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, HttpErrorInvalidCa},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, HttpErrorInvalidCa},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, HttpErrorInvalidCa},
    {X509_V_ERR_CERT_UNTRUSTED, HttpErrorInvalidCa},
    {X509_V_ERR_CERT_REVOKED, HttpErrorCertRevoked},
};

struct SettingsStore
{
    std::mutex mutex;
    HttpSettings settings;
};
// A function-local static is built on first use, so the settings may be used even while other
// globals are being initialised.
SettingsStore& Settings()
{
    static SettingsStore store;
    return store;
}

// The static runs curl_global_init once even when threads race here. A failure is remembered, so
// later calls fail too instead of trying again.
bool CurlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The descriptors open in this process, ascending.
std::vector<int> OpenDescriptors()
{
    std::vector<int> descriptors;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return descriptors;
    // The listing contains the folder's own descriptor, which closedir is about to close, so it
    // must be left out. "." and ".." drop out because they do not parse as numbers.
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder))
    {
        int fd = -1;
        const char* name = entry->d_name;
        const auto parsed = std::from_chars(name, name + std::strlen(name), fd);
        if (parsed.ec == std::errc() && *parsed.ptr == '\0' && fd != own)
            descriptors.push_back(fd);
    }
    closedir(folder);
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
}

// libcurl opens the multi handle's wake-up pair without close-on-exec, and has no option for it.
void MarkNewDescriptorsCloseOnExec(const std::vector<int>& before)
{
    for (int fd : OpenDescriptors())
    {
        // binary_search needs `before` in ascending order, as OpenDescriptors returns it.
        if (std::binary_search(before.begin(), before.end(), fd))
            continue;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// Every connection socket of libcurl comes from here.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address)
{
    // SOCK_CLOEXEC sets the flag as the socket is created, leaving no moment in which a child
    // process could inherit it.
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// No blank, no control character: such text would end the request line or the URL.
bool IsUrlText(std::string_view text)
{
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative and be refused as control characters.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

// scheme://host[:port]/path[?query], set part by part, so that no path can move to another host.
bool BuildUrl(bool secure, const std::string& host, std::uint16_t port, const std::string& path,
              std::string& r_url)
{
    CURLU* url = curl_url();
    if (!url)
        return false;
    // A port has at most five digits, so the zeroed buffer always keeps a terminator after
    // to_chars, which writes none.
    char portText[8] = {};
    std::to_chars(portText, portText + sizeof portText - 1, port);
    const std::size_t question = path.find('?');
    // "/a?b=1" is set as path "/a" and query "b=1"; only the first '?' splits. Port 0 sets nothing
    // and leaves the scheme's default.
    bool ok = curl_url_set(url, CURLUPART_SCHEME, secure ? "https" : "http", 0) == CURLUE_OK &&
              curl_url_set(url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
              (port == 0 || curl_url_set(url, CURLUPART_PORT, portText, 0) == CURLUE_OK) &&
              curl_url_set(url, CURLUPART_PATH, path.substr(0, question).c_str(), 0) == CURLUE_OK &&
              (question == std::string::npos ||
               curl_url_set(url, CURLUPART_QUERY, path.substr(question + 1).c_str(), 0) == CURLUE_OK);
    char* text = nullptr;
    if (ok)
        ok = curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK;
    if (ok)
        r_url = text;
    // libcurl allocated this text, so curl_free must release it; it is still null, which is
    // allowed, when an earlier part failed.
    curl_free(text);
    curl_url_cleanup(url);
    return ok;
}

// Appends a line to a curl list; false (list untouched) when out of memory.
bool Append(curl_slist*& list, const char* line)
{
    curl_slist* longer = curl_slist_append(list, line);
    if (!longer)
        return false;
    list = longer;
    return true;
}

} // namespace

// Certificate failures and the ambiguous protocol code are settled first, because each needs a
// second value to choose the error. A refused redirect carries for example 302; with 200 or 0 the
// same code means an unusable reply.
std::uint32_t HttpErrorFromCurl(int curlCode, long responseCode, long verifyResult)
{
    if (curlCode == CURLE_PEER_FAILED_VERIFICATION)
    {
        for (const CertificateRow& row : kCertificateErrors)
            if (row.verifyResult == verifyResult)
                return row.error;
        return HttpErrorInvalidCert;
    }
    // Refused redirects (HTTPS to HTTP) and HTTP/0.9 replies share one code; a redirect shows by
    // the answer that asked for it.
    if (curlCode == CURLE_UNSUPPORTED_PROTOCOL)
        return responseCode >= 300 && responseCode < 400 ? HttpErrorRedirectFailed
                                                         : HttpErrorInvalidServerResponse;
    for (const CurlErrorRow& row : kCurlErrors)
        if (row.curl == curlCode)
            return row.error;
    return HttpErrorInternal;
}

void SetHttpSettings(const HttpSettings& settings)
{
    SettingsStore& store = Settings();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.settings = settings;
}

// Returns a copy made under the lock, so a request works from one consistent snapshot and later
// changes affect only requests opened afterwards.
HttpSettings GetHttpSettings()
{
    SettingsStore& store = Settings();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.settings;
}

// ---------------------------------------------------------------------------------------------
// Session

HttpSession::~HttpSession() { Close(); }

std::uint32_t HttpSession::Open(const std::string& agent)
{
    Close();
    if (!CurlReady())
        return HttpErrorInternal;
    // The list has to be taken just before curl_multi_init, since whatever is missing from it
    // afterwards counts as new.
    const std::vector<int> before = OpenDescriptors();
    CURLM* multi = curl_multi_init();
    MarkNewDescriptorsCloseOnExec(before);
    if (!multi)
        return HttpErrorNoMemory;
    m_Multi = multi;
    m_Agent = agent;
    return HttpOk;
}

// Drops the previous connection and its requests before checking the arguments, so a failed call
// leaves the session unconnected. No network traffic happens here; connections are made once a
// request is sent.
std::uint32_t HttpSession::Connect(const std::string& host, std::uint16_t port, bool secure,
                                   const HttpProxyLogin* proxyLogin)
{
    if (!IsOpen())
        return HttpErrorInvalidHandle;
    Disconnect();
    std::string url;
    // The URL is built only to let libcurl judge the host now; each request builds its own later.
    if (host.empty() || !IsUrlText(host) || !BuildUrl(secure, host, port, "/", url))
        return HttpErrorInvalidUrl;
    m_Host = host;
    m_Port = port;
    m_Secure = secure;
    m_HasProxyLogin = proxyLogin != nullptr;
    if (proxyLogin)
        m_ProxyLogin = *proxyLogin;
    m_Connected = true;
    return HttpOk;
}

void HttpSession::Disconnect()
{
    // Close takes the request out of m_Requests through EnterIdle, which shrinks the list. The
    // loop ends because a listed request is never idle: Open adds it just before leaving that
    // state.
    while (!m_Requests.empty())
        m_Requests.back()->Close(); // removes itself
    m_Connected = false;
    m_Host.clear();
    m_Port = 0;
    m_Secure = false;
    m_HasProxyLogin = false;
    m_ProxyLogin = HttpProxyLogin();
}

void HttpSession::Close()
{
    // Requests must go first: their easy handles have to leave the multi handle before it is
    // destroyed.
    Disconnect();
    if (m_Multi)
        curl_multi_cleanup(MultiOf(m_Multi));
    m_Multi = nullptr;
    m_Agent.clear();
}

void HttpSession::Poll()
{
    if (!m_Multi)
        return;
    int running = 0;
    // OnData runs inside this call, so it only queues bytes; the state changes wait for the loop
    // at the end.
    curl_multi_perform(MultiOf(m_Multi), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(MultiOf(m_Multi), &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        // CURLINFO_PRIVATE returns the request pointer that Open stored in the easy handle.
        void* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        HttpRequest* request = static_cast<HttpRequest*>(owner);
        // Only recorded here. Removing the handle now would invalidate the message being read, so
        // that is left to Advance.
        request->m_Finished = true;
        request->m_CurlResult = message->data.result;
    }
    // No step leads to the idle state, the one that removes a request from the list, so iterating
    // stays valid.
    for (HttpRequest* request : m_Requests)
        request->Advance();
}

// Polls at least once, so ms = 0 checks without sleeping. A true result means some request has a
// notice, which the owner must take, or the next Wait returns at once.
bool HttpSession::Wait(std::uint32_t ms)
{
    const std::uint64_t deadline = MonotonicMs() + ms;
    for (;;)
    {
        Poll();
        if (HasNotice())
            return true;
        const std::uint64_t now = MonotonicMs();
        if (now >= deadline)
            return false;
        // curl_multi_poll takes an int, so a longer wait is clamped and the loop goes round again.
        // It also returns early on socket activity, which is why the deadline is checked each
        // time.
        const int left = static_cast<int>(std::min<std::uint64_t>(deadline - now, INT_MAX));
        if (m_Multi)
            curl_multi_poll(MultiOf(m_Multi), nullptr, 0, left, nullptr);
        else
            SleepMs(static_cast<std::uint32_t>(left));
    }
}

bool HttpSession::HasNotice() const
{
    return std::any_of(m_Requests.begin(), m_Requests.end(),
                       [](const HttpRequest* request) { return request->m_HasNotice; });
}

void HttpSession::Remove(HttpRequest* request)
{
    m_Requests.erase(std::remove(m_Requests.begin(), m_Requests.end(), request), m_Requests.end());
}

// ---------------------------------------------------------------------------------------------
// Request: states

namespace
{
const char* const kStateNames[] = {
    "Idle",      // HttpStateIdle
    "Opened",    // HttpStateOpened
    "Sending",   // HttpStateSending
    "Receiving", // HttpStateReceiving
    "Complete",  // HttpStateComplete
    "Failed",    // HttpStateFailed
};
// Checks only the number of names. The order in this table and the two below must follow the enum
// by hand, since the state is the index.
static_assert(std::size(kStateNames) == HttpStateLast, "ORDER HTTP STATE");
} // namespace

const char* HttpStateName(HttpState state)
{
    // The range check lets even a value outside the enum be printed, as "?".
    return state >= 0 && state < HttpStateLast ? kStateNames[state] : "?";
}

// Actions run once on entering a state, with the previous state as argument.
const HttpRequest::Entry HttpRequest::kStateEntries[] = {
    &HttpRequest::EnterIdle,      // HttpStateIdle
    &HttpRequest::EnterOpened,    // HttpStateOpened
    &HttpRequest::EnterNothing,   // HttpStateSending: Send joined the multi handle already
    &HttpRequest::EnterReceiving, // HttpStateReceiving
    &HttpRequest::EnterComplete,  // HttpStateComplete
    &HttpRequest::EnterFailed,    // HttpStateFailed
};

// Steps run from Advance and return StepAgain after changing state, or StepWait when only libcurl
// or the caller can bring progress.
const HttpRequest::StepFunction HttpRequest::kStateSteps[] = {
    &HttpRequest::StepNothing,   // HttpStateIdle
    &HttpRequest::StepNothing,   // HttpStateOpened: waits for Send
    &HttpRequest::StepSending,   // HttpStateSending
    &HttpRequest::StepReceiving, // HttpStateReceiving
    &HttpRequest::StepNothing,   // HttpStateComplete: reads are answered at once
    &HttpRequest::StepNothing,   // HttpStateFailed
};

void HttpRequest::SetState(HttpState state)
{
    static_assert(std::size(kStateEntries) == HttpStateLast, "ORDER HTTP STATE");
    static_assert(std::size(kStateSteps) == HttpStateLast, "ORDER HTTP STATE");
    // Entering the current state does nothing, which makes a repeated Close harmless.
    if (state == m_State)
        return;
    const HttpState from = m_State;
    // Set before the action runs, so the action already sees the new state.
    m_State = state;
    const Entry enter = kStateEntries[state];
    (this->*enter)(from);
}

// One call can cross several states: a short answer that arrived whole goes from Sending through
// Receiving to Complete. It ends because the states without further progress use StepNothing.
void HttpRequest::Advance()
{
    for (;;)
    {
        const StepFunction step = kStateSteps[m_State];
        if ((this->*step)() == StepWait)
            break;
    }
}

// There is one slot and a new notice overwrites an untaken one, so take each notice before
// starting the next operation.
void HttpRequest::Post(std::uint32_t status, std::uint32_t result, std::uint32_t error)
{
    m_Notice = HttpNotice{status, result, error};
    m_HasNotice = true;
}

// Must run while m_Session is still set. The flag allows a second call, as when a completed
// request is closed.
void HttpRequest::LeaveMulti()
{
    if (m_InMulti)
        curl_multi_remove_handle(MultiOf(m_Session->m_Multi), EasyOf(m_Easy));
    m_InMulti = false;
}

// Releases everything and restores the fresh state. The order counts: the easy handle leaves the
// multi handle before it is freed, and the lists go after the easy handle that refers to them.
void HttpRequest::EnterIdle(HttpState)
{
    LeaveMulti();
    curl_easy_cleanup(EasyOf(m_Easy));
    curl_slist_free_all(static_cast<curl_slist*>(m_Headers));
    curl_slist_free_all(static_cast<curl_slist*>(m_ConnectTo));
    if (m_Session)
        m_Session->Remove(this);
    m_Session = nullptr;
    m_Easy = m_Headers = m_ConnectTo = nullptr;
    m_BodyStarted = m_Finished = m_HeadIn = m_Paused = m_HasNotice = false;
    m_CurlResult = 0;
    m_StatusCode = m_Error = 0;
    // Swapping with an empty string gives the memory back; clear() would keep the capacity.
    std::string().swap(m_Queue);
    m_QueueStart = 0;
    // Forgets a pending read without a notice, so after Close the caller's buffer is not touched
    // again.
    m_ReadDestination = nullptr;
    m_ReadCapacity = 0;
    m_ReadCount = nullptr;
}

void HttpRequest::EnterOpened(HttpState) { Post(HttpNoticeHandleCreated, 1, 0); }

void HttpRequest::EnterNothing(HttpState) {}

void HttpRequest::EnterReceiving(HttpState)
{
    // Opens the status and header queries; it stays set in Complete and Failed until the request
    // is closed.
    m_HeadIn = true;
    Post(HttpNoticeRequestComplete, 1, 0); // the send has ended
}

void HttpRequest::EnterComplete(HttpState)
{
    LeaveMulti(); // the connection goes back to the session's cache
    // StepReceiving has already served a read that had bytes, so one still pending here has
    // reached the end of the body: it gets count 0.
    if (m_ReadCount)
        FinishPendingRead(0);
}

void HttpRequest::EnterFailed(HttpState from)
{
    LeaveMulti();
    // Someone waits for a notice: the sender, or a pending read (the queue is empty then). Otherwise
    // reads take what is queued, then fail.
    if (from == HttpStateSending || m_ReadCount)
    {
        m_ReadDestination = nullptr;
        m_ReadCount = nullptr;
        Post(HttpNoticeRequestComplete, 0, m_Error);
    }
}

HttpRequest::Step HttpRequest::StepNothing() { return StepWait; }

HttpRequest::Step HttpRequest::StepSending()
{
    // The head is final once body bytes follow it or the transfer has ended: libcurl passes on
    // neither interim answers nor the bodies of the redirects and login rounds it handles itself.
    if (!m_BodyStarted && !m_Finished)
        return StepWait;
    CURL* easy = EasyOf(m_Easy);
    if (!m_BodyStarted && m_CurlResult != CURLE_OK)
    {
        // A proxy that refused the tunnel has answered all the same: its status is the answer.
        long connectCode = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode >= 300)
        {
            // For example 407 becomes the status. Clearing the curl result makes the next step end
            // in Complete with an empty body instead of Failed.
            m_StatusCode = static_cast<std::uint32_t>(connectCode);
            m_CurlResult = CURLE_OK;
            SetState(HttpStateReceiving);
            return StepAgain;
        }
        m_Error = TransferError();
        SetState(HttpStateFailed);
        return StepAgain;
    }
    long responseCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    m_StatusCode = static_cast<std::uint32_t>(responseCode);
    SetState(HttpStateReceiving);
    return StepAgain;
}

HttpRequest::Step HttpRequest::StepReceiving()
{
    // Pending bytes are delivered before the end is looked at, so a transfer that finishes in the
    // same poll does not swallow its last bytes.
    if (m_ReadCount && Queued() > 0)
        FinishPendingRead(CopyQueued(m_ReadDestination, m_ReadCapacity));
    if (!m_Finished)
        return StepWait;
    // Queued bytes may remain in either end state; Read still hands them out.
    if (m_CurlResult == CURLE_OK)
        SetState(HttpStateComplete);
    else
    {
        m_Error = TransferError();
        SetState(HttpStateFailed);
    }
    return StepAgain;
}

// Reads the details from the easy handle, so it must be called before the handle is freed.
std::uint32_t HttpRequest::TransferError() const
{
    long responseCode = 0, verifyResult = 0;
    curl_easy_getinfo(EasyOf(m_Easy), CURLINFO_RESPONSE_CODE, &responseCode);
    curl_easy_getinfo(EasyOf(m_Easy), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    return HttpErrorFromCurl(m_CurlResult, responseCode, verifyResult);
}

// ---------------------------------------------------------------------------------------------
// Request: operations

HttpRequest::~HttpRequest() { Close(); }

std::size_t HttpRequest::OnData(char* data, std::size_t size, std::size_t count, void* self)
{
    HttpRequest& request = *static_cast<HttpRequest*>(self);
    // Set before the pause check, so the head counts as complete even if this data is held back.
    request.m_BodyStarted = true;
    // Tested before appending, so the queue can pass the limit by one delivery.
    if (request.Queued() >= kQueueLimit)
    {
        request.m_Paused = true;
        return CURL_WRITEFUNC_PAUSE; // libcurl keeps these bytes and offers them again
    }
    const std::size_t bytes = size * count;
    try
    {
        // Drops read bytes only when they make up at least half of the string. With 1000 bytes and
        // 500 read, 500 move once; erasing at each read would move the rest every time.
        if (request.m_QueueStart > 0 && request.m_QueueStart >= request.m_Queue.size() / 2)
        {
            request.m_Queue.erase(0, request.m_QueueStart);
            request.m_QueueStart = 0;
        }
        request.m_Queue.append(data, bytes);
    }
    catch (const std::bad_alloc&)
    {
        return 0; // the transfer fails with CURLE_WRITE_ERROR
    }
    // libcurl takes a count other than the one it offered as a write error.
    return bytes;
}

// Copies up to capacity bytes and advances the start instead of erasing, which keeps small reads
// cheap.
std::size_t HttpRequest::CopyQueued(void* destination, std::size_t capacity)
{
    const std::size_t n = std::min(capacity, Queued());
    std::memcpy(destination, m_Queue.data() + m_QueueStart, n);
    m_QueueStart += n;
    if (m_QueueStart == m_Queue.size())
    {
        m_Queue.clear();
        m_QueueStart = 0;
    }
    if (m_Paused && Queued() < kQueueLimit / 2)
    {
        // Cleared before resuming, because curl_easy_pause may call OnData at once and that may
        // pause again. For the same reason this comes after the copy, when the queue is
        // consistent.
        m_Paused = false;
        curl_easy_pause(EasyOf(m_Easy), CURLPAUSE_CONT); // may hand over the held bytes at once
    }
    return n;
}

// The count is written before the notice is posted, so the owner finds it ready. Clearing the
// pointers allows the next Read.
void HttpRequest::FinishPendingRead(std::size_t count)
{
    *m_ReadCount = static_cast<std::int32_t>(count);
    m_ReadDestination = nullptr;
    m_ReadCapacity = 0;
    m_ReadCount = nullptr;
    Post(HttpNoticeRequestComplete, 1, 0);
}

// Prepares everything but sends nothing. Until the handle is complete, resources are held in
// locals, so each failure leaves the request idle. The request must not move in memory afterwards,
// since the session and libcurl keep its address.
std::uint32_t HttpRequest::Open(HttpSession& session, const HttpRequestSpec& spec)
{
    Close();
    if (!session.IsOpen())
        return HttpErrorInvalidHandle;
    if (!session.IsConnected())
        return HttpErrorIncorrectHandleState;

    std::string path = spec.path;
    if (path.empty() || path[0] != '/')
        path.insert(path.begin(), '/');
    std::string url;
    if (!IsUrlText(path) || !BuildUrl(session.m_Secure, session.m_Host, session.m_Port, path, url))
        return HttpErrorInvalidUrl;

    // Both lists must live as long as the easy handle: libcurl does not copy them.
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;
    // Captures the lists by reference and so frees whatever they hold at the time of the failure;
    // null lists are allowed.
    auto fail = [&](std::uint32_t error) {
        curl_slist_free_all(headers);
        curl_slist_free_all(connectTo);
        return error;
    };
    for (const std::string& line : spec.headers)
    {
        // A line break inside a line would let one header smuggle in another.
        if (line.find_first_of("\r\n") != std::string::npos)
            return fail(HttpErrorInvalidHeader);
        if (!Append(headers, line.c_str()))
            return fail(HttpErrorNoMemory);
    }
    if (spec.noCache && !(Append(headers, "Pragma: no-cache") && Append(headers, "Cache-Control: no-cache")))
        return fail(HttpErrorNoMemory);
    // To libcurl a name with nothing after the colon means that the header is not sent at all.
    if (spec.verb == HttpPost && !Append(headers, "Expect:")) // no 100-continue round
        return fail(HttpErrorNoMemory);

    const HttpSettings settings = GetHttpSettings();
    // Splits at commas and skips empty entries, so "x,,y" gives two.
    for (std::size_t start = 0; start < settings.connectTo.size();)
    {
        std::size_t end = settings.connectTo.find(',', start);
        if (end == std::string::npos)
            end = settings.connectTo.size();
        const std::string entry = settings.connectTo.substr(start, end - start);
        if (!entry.empty() && !Append(connectTo, entry.c_str()))
            return fail(HttpErrorNoMemory);
        start = end + 1;
    }

    CURL* easy = curl_easy_init();
    if (!easy)
        return fail(HttpErrorNoMemory);
    CURLcode set = CURLE_OK;
    // Keeps the first failure and skips the later options, so one check at the end covers them
    // all. curl_easy_setopt is variadic, so the argument's type must be exact: numbers have to be
    // long, as in 1L.
    auto option = [&](CURLoption name, auto value) {
        if (set == CURLE_OK)
            set = curl_easy_setopt(easy, name, value);
    };
    const bool secure = session.m_Secure;
    option(CURLOPT_URL, url.c_str());
    option(CURLOPT_PATH_AS_IS, 1L); // the path goes out as given
    option(CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
    option(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https"); // never down to HTTP
    option(CURLOPT_FOLLOWLOCATION, 1L);
    option(CURLOPT_MAXREDIRS, kMaxRedirects);
    option(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    option(CURLOPT_USERAGENT, session.m_Agent.c_str());
    option(CURLOPT_HTTPHEADER, headers);
    option(CURLOPT_NOSIGNAL, 1L);
    option(CURLOPT_SSL_VERIFYPEER, 1L);
    option(CURLOPT_SSL_VERIFYHOST, 2L);
    option(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    option(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty())
        option(CURLOPT_CAINFO, settings.caFile.c_str()); // the system's folder of CAs stays in use
    if (connectTo)
        option(CURLOPT_CONNECT_TO, connectTo);
    option(CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutS));
    // With the next option this aborts a transfer that stays below one byte per second for the
    // stall time. No limit is set on the total duration, so a slow but moving download may finish.
    option(CURLOPT_LOW_SPEED_LIMIT, 1L);
    option(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallTimeoutS));
    option(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (session.m_HasProxyLogin)
    {
        // Proxy only: no server login is ever set, so no server can obtain these.
        option(CURLOPT_PROXYUSERNAME, session.m_ProxyLogin.user.c_str());
        option(CURLOPT_PROXYPASSWORD, session.m_ProxyLogin.password.c_str());
        option(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    option(CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    option(CURLOPT_BUFFERSIZE, kReceiveBufferSize); // few system calls and callbacks per megabyte
    option(CURLOPT_WRITEFUNCTION, &HttpRequest::OnData);
    option(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // Poll uses this to get from a finished easy handle back to its request.
    option(CURLOPT_PRIVATE, static_cast<void*>(this));
    if (spec.verb == HttpHead)
        option(CURLOPT_NOBODY, 1L);
    else if (spec.verb == HttpPost)
        option(CURLOPT_POST, 1L);
    if (set != CURLE_OK)
    {
        curl_easy_cleanup(easy);
        return fail(set == CURLE_OUT_OF_MEMORY ? HttpErrorNoMemory : HttpErrorInternal);
    }

    // From here the request owns the handle and the lists, and EnterIdle frees them; nothing below
    // can fail.
    m_Session = &session;
    session.m_Requests.push_back(this);
    m_Easy = easy;
    m_Headers = headers;
    m_ConnectTo = connectTo;
    m_Verb = spec.verb;
    SetState(HttpStateOpened);
    return HttpOk;
}

// Success is HttpErrorIoPending, not HttpOk; the outcome follows as a notice from a later Poll. On
// any other result the state stays as it was. Only a POST may carry a body.
std::uint32_t HttpRequest::Send(std::string_view body)
{
    if (m_State == HttpStateIdle)
        return HttpErrorInvalidHandle;
    if (m_State != HttpStateOpened)
        return HttpErrorIncorrectHandleState;
    CURL* easy = EasyOf(m_Easy);
    if (m_Verb == HttpPost)
    {
        // The size first, so that the copy takes exactly these bytes, zeros included.
        if (curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) != CURLE_OK ||
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.empty() ? "" : body.data()) != CURLE_OK)
            return HttpErrorNoMemory;
    }
    else if (!body.empty())
        return HttpErrorInvalidParameter;
    const CURLMcode added = curl_multi_add_handle(MultiOf(m_Session->m_Multi), easy);
    if (added != CURLM_OK)
        return added == CURLM_OUT_OF_MEMORY ? HttpErrorNoMemory : HttpErrorInternal;
    // Set only after the handle was really added, since LeaveMulti relies on it.
    m_InMulti = true;
    SetState(HttpStateSending);
    return HttpErrorIoPending;
}

bool HttpRequest::TakeNotice(HttpNotice& r_notice)
{
    if (!m_HasNotice)
        return false;
    r_notice = m_Notice;
    m_HasNotice = false;
    return true;
}

std::uint32_t HttpRequest::QueryStatusCode(std::uint32_t& r_code) const
{
    // A request that failed before its head came in has no status, so it gives the wrong-state
    // error, not a code of 0.
    if (!m_HeadIn)
        return m_State == HttpStateIdle ? HttpErrorInvalidHandle : HttpErrorIncorrectHandleState;
    r_code = m_StatusCode;
    return HttpOk;
}

std::uint32_t HttpRequest::QueryHeader(std::string_view name, std::string& r_value) const
{
    if (!m_HeadIn)
        return m_State == HttpStateIdle ? HttpErrorInvalidHandle : HttpErrorIncorrectHandleState;
    curl_header* header = nullptr;
    // Index -1: the last answer, the one after every redirect.
    if (curl_easy_header(EasyOf(m_Easy), std::string(name).c_str(), 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return HttpErrorHeaderNotFound;
    // The value belongs to libcurl and can change with later calls on the handle, so it is copied
    // into the string.
    r_value = header->value;
    return HttpOk;
}

std::uint32_t HttpRequest::QueryLastModified(UtcTime& r_time) const
{
    std::string text;
    const std::uint32_t error = QueryHeader("Last-Modified", text);
    if (error != HttpOk)
        return error;
    const time_t when = curl_getdate(text.c_str(), nullptr);
    // curl_getdate returns -1 for text it cannot read as a date; such a header is treated as
    // absent.
    if (when == -1)
        return HttpErrorHeaderNotFound;
    r_time = UtcTimeFromUnix(when, 0);
    return HttpOk;
}

// Answers at once when bytes are queued or the transfer has ended. Otherwise it returns
// HttpErrorIoPending and keeps both pointers, which must stay valid until the completion notice or
// Close.
std::uint32_t HttpRequest::Read(void* destination, std::uint32_t capacity, std::int32_t* r_count)
{
    if (m_State == HttpStateIdle)
        return HttpErrorInvalidHandle;
    // The count is reported in 32 signed bits, which is why a larger capacity is refused.
    if (!destination || !r_count || capacity == 0 || capacity > INT32_MAX)
        return HttpErrorInvalidParameter;
    switch (m_State)
    {
    case HttpStateReceiving:
        if (m_ReadCount)
            return HttpErrorIncorrectHandleState; // one read at a time
        // Checked after the test for a pending read, so two reads cannot compete for the same
        // bytes.
        if (Queued() == 0)
        {
            m_ReadDestination = static_cast<char*>(destination);
            m_ReadCapacity = capacity;
            m_ReadCount = r_count;
            return HttpErrorIoPending;
        }
        *r_count = static_cast<std::int32_t>(CopyQueued(destination, capacity));
        return HttpOk;
    case HttpStateComplete:
        *r_count = static_cast<std::int32_t>(CopyQueued(destination, capacity)); // 0 at the end
        return HttpOk;
    case HttpStateFailed:
        // Bytes received before the failure are handed out first; the error shows only once the
        // queue is empty.
        if (Queued() == 0)
            return m_Error;
        *r_count = static_cast<std::int32_t>(CopyQueued(destination, capacity));
        return HttpOk;
    default:
        return HttpErrorIncorrectHandleState;
    }
}

// Works from any state, and a transfer still under way is abandoned.
void HttpRequest::Close() { SetState(HttpStateIdle); }

} // namespace platform
