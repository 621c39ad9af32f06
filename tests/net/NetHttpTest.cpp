// The HTTP client against the canned server on 127.0.0.1: every request is driven only through
// WaitRequests (or the pump command), as the front end drives it.
#include "net/NetHttp.h"

#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

using http_test::ClosedPort;
using http_test::MakeCertificates;
using http_test::Pattern;
using http_test::TestServer;
using http_test::TlsOptions;
using platform_test::ScopedEnv;
using platform_test::ScratchFolder;

namespace
{

// The length is passed explicitly because a body may hold zero bytes, as the posted data further
// down does; building the string from the pointer alone would cut it at the first zero.
std::string Text(const CClassicString& text)
{
    return std::string(text.Text(), text.Length());
}

// Pumps with one-second waits until the request has left the list; fails after 30 waits.
void RunToEnd(CNetHttpClient& client, CNetHttpResult* request)
{
    for (int waits = 0; request->GetClient() && waits < 30; ++waits)
        client.WaitRequests(1000);
    EXPECT_EQ(request->GetClient(), nullptr) << "still " << request->m_Status << " after 30 s";
}

// Pumps until the request holds a body longer than bytes (or has ended).
void RunUntilBody(CNetHttpClient& client, CNetHttpResult* request, u32 bytes)
{
    for (int waits = 0; request->GetClient() && request->m_Body.Length() <= bytes && waits < 300; ++waits)
        client.WaitRequests(100);
}

// Each completion callback, with what the request held at that moment.
struct CCompletions
{
    struct CSeen
    {
        CNetHttpResult* request;
        u32 status;
        bool listed;
    };
    std::vector<CSeen> seen;

    void OnDone(CNetHttpResult* request)
    {
        seen.push_back({request, request->m_Status, request->GetClient() != nullptr});
    }
    // Returns a count and not a flag, so a callback that ran twice for one request shows up as 2.
    // Each comparison adds 0 or 1.
    int CountOf(const CNetHttpResult* request) const
    {
        int n = 0;
        for (const CSeen& s : seen)
            n += s.request == request;
        return n;
    }
};

// A request the test keeps past its end, released with the holder.
struct CHeld
{
    CNetHttpResult* request = nullptr;
    explicit CHeld(CNetHttpResult* r) : request(r)
    {
        if (request)
            request->AddRef();
    }
    ~CHeld()
    {
        if (request)
            request->Release();
    }
    // A copy would release a reference it never added, so copying is ruled out; the tests that
    // need a list of holders keep them behind unique_ptr.
    CHeld(const CHeld&) = delete;
    CHeld& operator=(const CHeld&) = delete;
    CNetHttpResult* operator->() const { return request; }
};

// Reads a member of node by a text path.
struct CRead
{
    CMwMemberPath path;
    CMwCmdValueHolder held;
    u32 result;
    CRead(CMwNod& node, const char* text)
    {
        result = path.ParsePathText(node.GetClassId(), &node, CClassicString(text));
        if (result == 0)
        {
            // Parsing and access use the same cursor in the path, so it is put back to the start
            // before the read. The tests that call ParamSet with a path of their own do the same.
            path.ResetCursor();
            result = node.ParamGet(&path, &held);
        }
    }
    template <class T> T As() const { return held.As<T>(); }
};

// Every test starts without proxies from the machine's environment and with default settings.
class NetHttp : public testing::Test
{
protected:
    http_test::CleanHttpEnvironment m_Clean;
    std::string m_Folder = ScratchFolder();
};

} // namespace

TEST_F(NetHttp, answers_end_done_or_in_error_with_the_texts_the_front_end_reads)
{
    TestServer server(m_Folder, "origin");
    struct Case
    {
        const char* path;
        u32 status;
        std::string body;
        u32 httpError;
        u32 expectedSize;
        const char* contentType;
    };
    const std::string pieces = "piece 1\npiece 2\npiece 3\npiece 4\n";
    // The length is 32 because each of the four lines takes 8 bytes, newline included. An answer
    // without a declared length leaves 0, and so does an error, where the body holds the error
    // text in place of what the server sent. 204 is in the error group although it is a success
    // code in HTTP.
    const Case cases[] = {
        {"/pieces", kNetHttpDone, pieces, 0, 32, "text/plain"},
        {"/slow", kNetHttpDone, "slow 0\nslow 1\nslow 2\n", 0, 0, ""}, // chunked, with pending reads
        {"/nolength", kNetHttpDone, "until the end", 0, 0, ""},
        {"/empty", kNetHttpDone, "", 0, 0, ""},
        {"/redirect", kNetHttpDone, pieces, 0, 32, "text/plain"},
        {"/status/204", kNetHttpError, "Request unknown Error: 204", 204, 0, ""},
        {"/missing", kNetHttpError, "Request unknown Error: 404", 404, 0, ""},
        {"/status/500", kNetHttpError, "Request unknown Error: 500", 500, 0, ""},
        {"/status/401", kNetHttpError, "Proxy Error: 401", 401, 0, ""},
        {"/status/407", kNetHttpError, "Proxy Error: 407", 407, 0, ""},
    };
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    CCompletions completions;
    std::vector<std::unique_ptr<CHeld>> held;
    // All ten requests are listed before the first wait, so they are in progress side by side on
    // one client. Setting the callback after Get is early enough, because no request moves before
    // WaitRequests is called.
    for (const Case& c : cases)
    {
        held.push_back(std::make_unique<CHeld>(client.Get(c.path, false)));
        ASSERT_NE(held.back()->request, nullptr) << c.path;
        held.back()->request->SetCompletionCallback<&CCompletions::OnDone>(&completions);
    }
    EXPECT_EQ(client.GetRequestCount(), std::size(cases));
    // Waits on the list as a whole and not on one request, because the answers may end in another
    // order than they were asked for.
    for (int waits = 0; client.GetRequestCount() && waits < 30; ++waits)
        client.WaitRequests(1000);
    EXPECT_EQ(client.GetRequestCount(), 0u);

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const CNetHttpResult& request = *held[i]->request;
        SCOPED_TRACE(c.path);
        EXPECT_EQ(request.m_Status, c.status);
        EXPECT_EQ(Text(request.m_Body), c.body);
        // The body keeps a terminating zero just past its length, also when it is empty, so it can
        // be read as a C string too.
        EXPECT_EQ(request.m_Body.Text()[request.m_Body.Length()], '\0');
        EXPECT_EQ(request.m_HttpError, c.httpError);
        // m_HttpStatus holds the last progress notice and not the server's code, so it is the same
        // for good and bad answers; the server's code is in m_HttpError, which stays 0 on success.
        EXPECT_EQ(request.m_HttpStatus, u32(platform::HttpNoticeRequestComplete));
        EXPECT_EQ(request.m_ExpectedSize, c.expectedSize);
        EXPECT_EQ(Text(request.m_ContentType), c.contentType);
        EXPECT_EQ(Text(request.m_Server), "127.0.0.1");
        // The path stays the one that was asked for: after /redirect it still reads /redirect,
        // although the body comes from the place redirected to.
        EXPECT_EQ(Text(request.m_Path), c.path);
        EXPECT_EQ(request.GetClient(), nullptr);
        EXPECT_EQ(completions.CountOf(&request), 1);
        EXPECT_EQ(request.GetRefCount(), 1u); // only the test's own reference is left
    }
    for (const CCompletions::CSeen& seen : completions.seen)
        EXPECT_FALSE(seen.listed); // the callback runs once the request has left the list
}

TEST_F(NetHttp, a_cut_body_and_a_refused_connection_end_in_error)
{
    TestServer server(m_Folder, "origin");
    ClosedPort closed;
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    CHeld truncated(client.Get("/truncated", false)); // promises 1000 bytes, sends 500
    RunToEnd(client, truncated.request);
    EXPECT_EQ(truncated->m_Status, kNetHttpError);
    const std::string text = Text(truncated->m_Body);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // text between the prefix and the code names the call that failed and is left open here.
    EXPECT_EQ(text.rfind("Failed in ", 0), 0u) << text; // never Done with half a file
    EXPECT_NE(text.find("Error: 12 030"), std::string::npos) << text;

    // Connecting names the server only: the closed port shows when the request is sent.
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", closed.Port()), 1u);
    CHeld refused(client.Get("/pieces", false));
    RunToEnd(client, refused.request);
    EXPECT_EQ(refused->m_Status, kNetHttpError);
    // A failure is told in three places: as text in the request's body, as the same text in the
    // client's m_LastError, and as a plain number in m_HttpError. The text groups the digits by
    // thousands, so 12029 reads "12 029".
    EXPECT_EQ(Text(refused->m_Body), "Failed in async operation, Error: 12 029");
    EXPECT_EQ(Text(client.m_LastError), "Failed in async operation, Error: 12 029");
    EXPECT_EQ(refused->m_HttpError, 12029u);
}

TEST_F(NetHttp, requests_carry_the_agent_the_accept_types_and_the_cache_flags)
{
    TestServer server(m_Folder, "origin");
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);

    CHeld fresh(client.Get("echo?action=0&game=x", false)); // no leading '/', as the update check writes it
    CHeld cached(client.Get("/echo", true));
    RunToEnd(client, fresh.request);
    // Running the first request to its end also moves the second, as both are in the same list;
    // the second call then waits for whatever is left.
    RunToEnd(client, cached.request);
    const std::string sent = Text(fresh->m_Body);
    EXPECT_EQ(sent.rfind("GET /echo?action=0&game=x HTTP/1.1\r\n", 0), 0u) << sent;
    for (const char* line : {"User-Agent: Korvane\r\n", "Accept: text/*, application/binary\r\n", "Pragma: no-cache\r\n"})
        EXPECT_NE(sent.find(line), std::string::npos) << line;
    // The second argument of Get decides this: true lets caches answer and sends no such header,
    // false asks for a fresh copy.
    EXPECT_EQ(Text(cached->m_Body).find("no-cache"), std::string::npos);
    EXPECT_EQ(fresh->m_Kind, kNetHttpDownload);

    // Since 7 is odd, i * 7 % 256 takes all 256 byte values before it repeats: 0, 7, 14 and so on.
    // A body cut at a zero or altered as text would not come back equal.
    std::string data(65536, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 % 256); // zeros included
    CHeld posted(client.Post("/echo", data.data(), u32(data.size())));
    ASSERT_NE(posted.request, nullptr);
    EXPECT_EQ(Text(posted->m_Body), data); // the data waits in the body until sent
    EXPECT_EQ(posted->m_Kind, kNetHttpUpload);
    RunToEnd(client, posted.request);
    ASSERT_EQ(posted->m_Status, kNetHttpDone);
    // The body that held the data to send now holds the answer, so the data has to be compared
    // from the test's own copy.
    const std::string echoed = Text(posted->m_Body);
    EXPECT_EQ(echoed.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
    for (const char* line : {"Content-Type: application/binary\r\n", "Content-Length: 65536\r\n", "Pragma: no-cache\r\n"})
        EXPECT_NE(echoed.find(line), std::string::npos) << line;
    // With an Expect header the client would hold the data back until the server agrees to take
    // it, which costs an extra exchange.
    EXPECT_EQ(echoed.find("Expect:"), std::string::npos);
    // The echo gives the request's headers first and the data last, so the final 65536 bytes are
    // compared. The size check must stop the test when the echo is too short: the subtraction
    // below would wrap round and substr would throw.
    ASSERT_GE(echoed.size(), data.size());
    EXPECT_EQ(echoed.substr(echoed.size() - data.size()), data);
}

TEST_F(NetHttp, port_443_speaks_https_with_certificates_checked)
{
    MakeCertificates(m_Folder);
    TestServer valid(m_Folder, "valid", TlsOptions(m_Folder, "valid"));
    TestServer expired(m_Folder, "expired", TlsOptions(m_Folder, "expired"));
    TestServer wrongName(m_Folder, "wrongname", TlsOptions(m_Folder, "wrongname"));
    TestServer untrusted(m_Folder, "untrusted", TlsOptions(m_Folder, "untrusted"));
    struct Case
    {
        // The case refers to the server and does not own it, so the four servers are declared
        // before the table and outlive it.
        const TestServer& server;
        u32 status;
        const char* body;
    };
    const Case cases[] = {
        {valid, kNetHttpDone, "piece 1\npiece 2\npiece 3\npiece 4\n"},
        {expired, kNetHttpError, "Failed in async operation, Error: 12 037"},
        {wrongName, kNetHttpError, "Failed in async operation, Error: 12 038"},
        {untrusted, kNetHttpError, "Failed in async operation, Error: 12 045"},
    };
    CNetHttpClient client;
    for (const Case& c : cases)
    {
        // localhost:443 is this server; the URL and the name checked stay those of port 443.
        platform::HttpSettings settings;
        settings.caFile = m_Folder + "/ca.pem";
        settings.connectTo = "localhost:443:127.0.0.1:" + std::to_string(c.server.Port());
        platform::SetHttpSettings(settings);
        ASSERT_EQ(client.ConnectToServer("localhost", 443), 1u); // a fresh connection cache
        CHeld request(client.Get("/pieces", false));
        RunToEnd(client, request.request);
        EXPECT_EQ(request->m_Status, c.status) << c.body;
        EXPECT_EQ(Text(request->m_Body), c.body);
    }

    // Another port is plain HTTP, which a TLS server does not answer.
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", valid.Port()), 1u);
    CHeld plain(client.Get("/pieces", false));
    RunToEnd(client, plain.request);
    EXPECT_EQ(Text(plain->m_Body), "Failed in async operation, Error: 12 152");
}

TEST_F(NetHttp, the_credentials_log_in_to_the_proxy_and_never_reach_a_server)
{
    TestServer origin(m_Folder, "origin");
    TestServer proxy(m_Folder, "proxy", {"--proxy-login", "user:secret"});
    // The variable is set before the client connects and stays for the rest of the test, so the
    // requests to the origin below go through the proxy.
    ScopedEnv route("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    const std::string basic = "Basic dXNlcjpzZWNyZXQ="; // user:secret

    CNetHttpClient client;
    client.SetCredentials(true, "user", "secret");
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", origin.Port()), 1u);
    CHeld forwarded(client.Get("/pieces", false));
    CHeld challenged(client.Get("/auth", false)); // the origin asks for a login of its own
    RunToEnd(client, forwarded.request);
    RunToEnd(client, challenged.request);
    EXPECT_EQ(forwarded->m_Status, kNetHttpDone);
    EXPECT_EQ(Text(challenged->m_Body), "Proxy Error: 401");
    // The log gives a dash for a header that was not sent. The line looked for therefore proves
    // two things: the proxy got its login, and the header meant for the origin was left out.
    EXPECT_NE(proxy.Log().find("/pieces authorization=- proxy-authorization=" + basic), std::string::npos)
        << proxy.Log();
    // "authorization=Basic" is also the tail of "proxy-authorization=Basic", so this one search
    // would find a login in either header.
    EXPECT_EQ(origin.Log().find("authorization=Basic"), std::string::npos) << origin.Log();

    // The use flag clear: no login, and the proxy refuses.
    client.SetCredentials(false, "user", "secret");
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", origin.Port()), 1u);
    CHeld refused(client.Get("/pieces", false));
    RunToEnd(client, refused.request);
    EXPECT_EQ(Text(refused->m_Body), "Proxy Error: 407");
    EXPECT_EQ(refused->m_HttpError, 407u);
}

TEST_F(NetHttp, large_bodies_arrive_whole_with_and_without_a_length)
{
    TestServer server(m_Folder, "origin");
    const u32 size = 8 * 1000 * 1000 + 17;
    const std::string expected = Pattern(size);
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    for (const char* chunked : {"0", "1"})
    {
        SCOPED_TRACE(chunked);
        const std::string path = "/large?size=" + std::to_string(size) + "&chunked=" + chunked;
        CHeld request(client.Get(path.c_str(), false));
        // CurrentSize is the body's length, a pending read's room included.
        RunUntilBody(client, request.request, 0);
        // On a fast machine the whole body may have arrived during the wait. The member is
        // compared only while the request is still listed.
        if (request->GetClient())
        {
            CRead current(*request.request, "CurrentSize");
            ASSERT_EQ(current.result, 0u);
            EXPECT_EQ(current.As<u32>(), request->m_Body.Length());
        }
        RunToEnd(client, request.request);
        EXPECT_EQ(request->m_Status, kNetHttpDone);
        // Only a declared length sets the expected size. The chunked answer leaves 0, and the body
        // still has to grow to all 8 000 017 bytes.
        EXPECT_EQ(request->m_ExpectedSize, *chunked == '0' ? size : 0u);
        EXPECT_EQ(request->m_Body.Length(), size);
        // Compared as a plain truth value so that a mismatch does not print two texts of 8 MB
        // each.
        EXPECT_TRUE(Text(request->m_Body) == expected);
    }
}

TEST_F(NetHttp, a_claimed_length_reserves_a_bounded_block)
{
    TestServer server(m_Folder, "origin");
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    struct Case
    {
        const char* length;
        u32 expectedSize;
    };
    // The first length still fits in 32 bits, whose largest value is 4 294 967 295. The second
    // does not and is held at that largest value instead of wrapping round to a small one.
    for (const Case& c : {Case{"4000000000", 4000000000u}, Case{"99999999999", 0xFFFFFFFFu}})
    {
        SCOPED_TRACE(c.length);
        const std::string path = std::string("/claim?length=") + c.length;
        CHeld request(client.Get(path.c_str(), false)); // 100 bytes, then silence
        RunUntilBody(client, request.request, 0);
        ASSERT_EQ(request->m_Status, kNetHttpDownloading);
        EXPECT_EQ(request->m_ExpectedSize, c.expectedSize);
        // The bound is 64 MB, or 67 108 864 bytes, plus room for two reads. A server that claims 4
        // GB and sends 100 bytes must not make the client set aside the claimed amount.
        EXPECT_LE(request->m_Body.Capacity(), (64u << 20) + 2 * CNetHttpClient::kReadSize);
        // The server sends nothing more, so waiting for the end would use up all the waits and
        // fail; the request is closed instead.
        client.CloseRequest(request.request);
    }

    // A Content-Type too long for the query buffer counts as absent.
    const std::string longType(64, 'x');
    const std::string tooLong = "/typed?type=" + longType;
    const std::string fits = "/typed?type=" + longType.substr(0, 63);
    CHeld typed(client.Get(tooLong.c_str(), false));
    CHeld shorter(client.Get(fits.c_str(), false));
    RunToEnd(client, typed.request);
    RunToEnd(client, shorter.request);
    EXPECT_EQ(Text(typed->m_ContentType), "");
    EXPECT_EQ(Text(shorter->m_ContentType), longType.substr(0, 63));
}

TEST_F(NetHttp, closing_a_request_mid_body_runs_its_callback_once)
{
    TestServer server(m_Folder, "origin");
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    CCompletions completions;
    CHeld stalled(client.Get("/stall", false)); // 10 of 100 bytes, then silence
    stalled->SetCompletionCallback<&CCompletions::OnDone>(&completions);
    RunUntilBody(client, stalled.request, 0);
    ASSERT_EQ(stalled->m_Status, kNetHttpDownloading);

    client.CloseRequest(stalled.request);
    EXPECT_EQ(client.GetRequestCount(), 0u);
    EXPECT_EQ(stalled->GetClient(), nullptr);
    // The second call is given a valid pointer because the holder keeps the request alive; the
    // client's own reference went with the first call.
    client.CloseRequest(stalled.request); // no longer listed: nothing
    client.WaitRequests(300);             // returns at once: nothing is listed
    EXPECT_EQ(completions.CountOf(stalled.request), 1);
    EXPECT_EQ(stalled->m_Status, kNetHttpDownloading); // closed, not finished
    EXPECT_EQ(stalled->GetRefCount(), 1u);

    // The client goes on serving.
    CHeld next(client.Get("/pieces", false));
    RunToEnd(client, next.request);
    EXPECT_EQ(next->m_Status, kNetHttpDone);
}

TEST_F(NetHttp, disconnecting_closes_every_request_and_the_client_connects_again)
{
    TestServer server(m_Folder, "origin");
    CNetHttpClient client;
    CCompletions completions;

    // Before any connection a request cannot even be opened.
    EXPECT_EQ(client.Get("/pieces", false), nullptr);
    EXPECT_EQ(Text(client.m_LastError), "Failed in call to HttpOpenRequest, Error: 6");

    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    std::vector<std::unique_ptr<CHeld>> held;
    for (const char* path : {"/stall", "/slow", "/silent"})
    {
        held.push_back(std::make_unique<CHeld>(client.Get(path, false)));
        held.back()->request->SetCompletionCallback<&CCompletions::OnDone>(&completions);
    }
    client.WaitRequests(100);
    client.Disconnect();
    EXPECT_EQ(client.GetRequestCount(), 0u);
    // Three is right even if one of the requests ended during the short wait, since ending and
    // being closed each run the callback once.
    EXPECT_EQ(completions.seen.size(), 3u);
    CRead connected(client, "Connected");
    ASSERT_EQ(connected.result, 0u);
    EXPECT_EQ(connected.As<u32>(), 0u);
    EXPECT_EQ(client.Get("/pieces", false), nullptr);

    // Connecting while requests are listed first closes them: they would never hear again.
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    CHeld old(client.Get("/stall", false));
    old->SetCompletionCallback<&CCompletions::OnDone>(&completions);
    // Connects to the same server again on purpose: the listed request is closed even though
    // neither host nor port changes.
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    EXPECT_EQ(client.GetRequestCount(), 0u);
    EXPECT_EQ(completions.CountOf(old.request), 1);
    CHeld fresh(client.Get("/pieces", false));
    RunToEnd(client, fresh.request);
    EXPECT_EQ(fresh->m_Status, kNetHttpDone);
}

TEST_F(NetHttp, connecting_refuses_a_host_or_port_that_names_no_server)
{
    CNetHttpClient client;
    EXPECT_EQ(client.ConnectToServer("", 80), 0u);
    EXPECT_EQ(Text(client.m_LastError), "Failed in call to InternetConnect, Error: 12 005");
    EXPECT_EQ(client.ConnectToServer("a/b", 80), 0u);
    // 70000 is above 65535, the highest port there is. A bad port gives error 87, while an empty
    // host gives 12 005.
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", 70000), 0u);
    EXPECT_EQ(Text(client.m_LastError), "Failed in call to InternetConnect, Error: 87");
    CRead connected(client, "Connected");
    EXPECT_EQ(connected.As<u32>(), 0u);

    // A port of -1 is accepted and stands for the default, so m_Port reads 80 afterwards, the same
    // as in a new client.
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", -1), 1u);
    EXPECT_EQ(client.m_Port, 80u);
    EXPECT_EQ(Text(client.m_Server), "127.0.0.1");
    CRead now(client, "Connected");
    EXPECT_EQ(now.As<u32>(), 1u);
}

// Starts a second request from the first one's completion callback.
struct CChain
{
    CNetHttpClient* client;
    CNetHttpResult* second = nullptr;
    // Runs while the client is inside WaitRequests, so Get adds to the list in the middle of a
    // pump. The extra reference keeps the second request readable after the client has dropped it,
    // and the test releases it at the end.
    void OnFirst(CNetHttpResult*)
    {
        second = client->Get("/empty", false);
        second->AddRef();
    }
};

TEST_F(NetHttp, a_callback_may_start_the_next_request_inside_the_pump)
{
    TestServer server(m_Folder, "origin");
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    CChain chain{&client};
    // No reference is taken on the first request, so the test must not touch it once pumping has
    // begun. The loop below watches the request count for this reason, which also makes it wait
    // for the second request.
    CNetHttpResult* first = client.Get("/pieces", false);
    first->SetCompletionCallback<&CChain::OnFirst>(&chain);
    for (int waits = 0; client.GetRequestCount() && waits < 30; ++waits)
        client.WaitRequests(1000);
    ASSERT_NE(chain.second, nullptr);
    EXPECT_EQ(chain.second->m_Status, kNetHttpDone);
    chain.second->Release();
}

TEST_F(NetHttp, the_pump_command_in_frame_buffer_14_moves_requests)
{
    TestServer server(m_Folder, "origin");
    CMwCmdBufferCore* core = CMwCmdBufferCore::Get();
    ASSERT_NE(core, nullptr);
    CMwCmdBuffer* pumps = core->GetFrameBuffer(kMwCmdBufferHttp);
    CMwCmdBuffer* purges = core->GetFrameBuffer(kMwCmdBufferNetPump);
    pumps->RunSegment(0); // drops the commands of the clients of earlier tests
    purges->RunSegment(0);
    // The counts are taken after the old commands are gone, so the comparisons below measure just
    // this test's client: one command more in each of the two buffers.
    const u32 pumpCount = pumps->GetCmdCount();
    const u32 purgeCount = purges->GetCmdCount();
    {
        // The inner block ends the client's life before the last pass, which is what takes its
        // commands out.
        CNetHttpClient client;
        EXPECT_EQ(pumps->GetCmdCount(), pumpCount + 1);
        EXPECT_EQ(purges->GetCmdCount(), purgeCount + 1);
        ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
        CHeld request(client.Get("/pieces", false));
        // The buffers are run by hand in place of WaitRequests. With 10 ms of sleep between
        // passes, 3000 passes give the request about 30 s.
        for (int i = 0; request->GetClient() && i < 3000; ++i)
        {
            pumps->RunSegment(0);
            purges->RunSegment(0);
            platform::SleepMs(10);
        }
        EXPECT_EQ(request->m_Status, kNetHttpDone);
    }
    // Uninstalled with the client: the next pass drops them without running them.
    pumps->RunSegment(0);
    purges->RunSegment(0);
    EXPECT_EQ(pumps->GetCmdCount(), pumpCount);
    EXPECT_EQ(purges->GetCmdCount(), purgeCount);
}

TEST_F(NetHttp, members_read_by_path_through_the_request_list)
{
    TestServer server(m_Folder, "origin");
    CNetHttpClient client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.Port()), 1u);
    CHeld first(client.Get("/stall", false));
    CHeld second(client.Get("/stall?second", false));
    // Waiting for the second request moves the first one too. Neither can finish, since the server
    // stalls on both, so the list keeps two entries to read by index.
    RunUntilBody(client, second.request, 0);
    ASSERT_EQ(client.GetRequestCount(), 2u);

    CRead status(client, "Requests[1].Status");
    ASSERT_EQ(status.result, 0u);
    EXPECT_EQ(status.As<u32>(), u32(kNetHttpDownloading));
    CRead path(client, "Requests[1].Path");
    ASSERT_EQ(path.result, 0u);
    // Indexes start at 0 and follow the order of the Get calls. The query makes the two paths
    // differ, so reading the wrong element would show.
    EXPECT_EQ(Text(path.As<CClassicString>()), "/stall?second");
    CRead size(client, "Requests[1].CurrentSize");
    ASSERT_EQ(size.result, 0u);
    EXPECT_EQ(size.As<u32>(), second->m_Body.Length());
    CRead port(client, "Port");
    EXPECT_EQ(port.As<u32>(), u32(server.Port()));

    // The list is read-only and so are its elements: the client holds their references.
    CMwMemberPath element;
    ASSERT_EQ(element.ParsePathText(client.GetClassId(), &client, CClassicString("Requests[0]")), 0u);
    element.ResetCursor();
    // 2 is the answer to a refused write. Had it been carried out, the first request would have
    // been replaced in the list while it still named the client as its owner.
    EXPECT_EQ(client.ParamSet(&element, second.request), 2u);
    EXPECT_EQ(first->GetClient(), &client);
    CMwMemberPath lastError;
    ASSERT_EQ(lastError.ParsePathText(client.GetClassId(), &client, CClassicString("LastError")), 0u);
    lastError.ResetCursor();
    const CClassicString text("x");
    EXPECT_EQ(client.ParamSet(&lastError, &text), 2u);
    // Closes the two stalled requests while their holders still exist, so the list is empty before
    // the locals are destroyed.
    client.Disconnect();
}

TEST(NetHttpClasses, are_registered_without_factory_with_their_members)
{
    for (u32 id : {kNetClassId_CNetHttpClient, kNetClassId_CNetHttpResult})
    {
        const CMwClassInfo* record = GetClassInfoById(id);
        ASSERT_NE(record, nullptr);
        // Without a factory the class can be looked up but not created by its id, which is why
        // CreateNodByClassId gives null for both.
        EXPECT_EQ(record->m_Factory, nullptr);
        EXPECT_EQ(record->m_Parent, &CMwNod::s_ClassInfo);
        EXPECT_EQ(CreateNodByClassId(id), nullptr);
    }
    EXPECT_STREQ(GetClassInfoById(kNetClassId_CNetHttpClient)->m_Name, "CNetHttpClient");
    EXPECT_STREQ(GetClassInfoById(kNetClassId_CNetHttpResult)->m_Name, "CNetHttpResult");

    CNetHttpClient client;
    EXPECT_EQ(client.GetClassId(), 0x12012000u);
    EXPECT_TRUE(client.IsKindOf(kMwClassId_CMwNod));
    EXPECT_EQ(client.GetMemberCount(), 1u + 7u); // IdName, then its own
    // Inherited members come first: IdName has index 0 and the client's own seven take 1 to 7,
    // which makes Requests the last one.
    EXPECT_EQ(client.GetMemberId(7), kNetMemberId_CNetHttpClient_Requests);
    EXPECT_EQ(client.m_Port, 80u);
    const CMwMemberInfo* requests = GetMemberInfoById(kNetMemberId_CNetHttpClient_Requests);
    ASSERT_NE(requests, nullptr);
    EXPECT_EQ(requests->m_TypeCode, 7u); // kind B of Class
    EXPECT_STREQ(requests->m_ElementName, "Request");
    EXPECT_EQ(requests->m_ClassInfo, &CNetHttpResult::s_ClassInfo);
    EXPECT_EQ(GetClassInfoById(kNetClassId_CNetHttpResult)->m_MemberCount, 9u);
    const CMwMemberInfo* status = GetMemberInfoById(kNetMemberId_CNetHttpResult_Status);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->m_ValueCount, 5u);
    // The names are indexed by the status value itself, so their order has to follow the
    // enumeration.
    EXPECT_STREQ(status->m_ValueNames[kNetHttpDownloading], "Downloading");
}

TEST(NetGrowText, grows_by_half_so_a_long_body_is_copied_a_few_times)
{
    CClassicString body;
    int moves = 0;
    const char* last = body.Text();
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(NetGrowText(body, CNetHttpClient::kReadSize));
        // A changed address means the text was moved to a new block, so this counts the copies.
        moves += body.Text() != last;
        last = body.Text();
    }
    EXPECT_EQ(body.Length(), 1000u * CNetHttpClient::kReadSize);
    EXPECT_EQ(body.Text()[body.Length()], '\0');
    EXPECT_EQ(body.Text()[12345], '\0'); // the room is zero-filled
    // Growing by half, the room passes 1000 reads after about 18 steps, since 1.5 to the power 17
    // is a little under 1000. Growing by one read each time could move the text up to 1000 times.
    EXPECT_LE(moves, 20);

    CClassicString small("ab");
    // In 32 bits, 2 plus 0xFFFFFFFF wraps round to 1, so the sum has to be checked before it is
    // used as a size.
    EXPECT_FALSE(NetGrowText(small, 0xFFFFFFFFu)); // past a 32-bit length: refused, unchanged
    EXPECT_EQ(Text(small), "ab");
}
