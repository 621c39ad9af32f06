/*
 * Drives HttpSession and HttpRequest against local test servers and compares what comes back with
 * fixed expectations. Most tests call Fetch, which opens and connects a session of its own, builds
 * an Exchange and hands it to RunAll; RunAll waits on the session and steps each exchange, and
 * Step turns one notice at a time into the next Send or Read until an Outcome is complete. Tests
 * that need two requests on one session, or a request left open, use those pieces directly.
 * Settings are set for the process rather than for a session, so a test calls SetHttpSettings
 * before the Fetch that relies on them. The last test leaves the network out and checks the error
 * table alone.
 */
#include "platform/http/Http.h"

#include "platform/http/HttpErrorMap.h"
#include "PlatformTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using http_test::ClosedPort;
using http_test::MakeCertificates;
using http_test::Pattern;
using http_test::TestServer;
using http_test::TlsOptions;
using platform_test::ScopedEnv;
using platform_test::ScratchFolder;

namespace
{

// Fetch returns this by value, so it can be inspected after the session and the request are gone.
// An exchange that fails before its head is handled keeps status 0 and contentLength "(absent)",
// and the tables below expect exactly those defaults.
struct Outcome
{
    std::uint32_t error = 0;  // the failure that ended the exchange, 0 when none
    std::uint32_t status = 0; // the answer's status code
    std::string body;         // read for status 200 only, as the engine does
    std::string contentLength = "(absent)";
    int pendingReads = 0;     // reads answered with HttpErrorIoPending
    std::vector<HttpNotice> notices;
};

// One request driven the way the engine's client drives it: send on the first notice, read the
// status on the next, then read while the answer is 200, each read as far as it goes at once.
class Exchange
{
public:
    // A refused Open finishes the exchange at once, with no notice to wait for. The body is kept
    // in a member, not a local, so it is still there when Send runs at the first notice.
    Exchange(HttpSession& session, const HttpRequestSpec& spec, std::string body = {})
        : m_Body(std::move(body))
    {
        const std::uint32_t opened = m_Request.Open(session, spec);
        if (opened != HttpOk)
            Finish(opened);
    }

    bool Done() const { return m_Phase == Finished; }
    HttpRequest& Request() { return m_Request; }
    const Outcome& Result() const { return m_Outcome; }
    // Must be set before the head is handled. When false, the exchange counts as done at the head
    // while the request stays open, so a test can query or read it by hand.
    bool readBody = true;

    // Takes and handles the request's notice, if it has one.
    void Step()
    {
        // At most one notice is handled per call, and a call without one changes nothing, so
        // RunAll can step every exchange after any wake-up.
        HttpNotice notice;
        if (Done() || !m_Request.TakeNotice(notice))
            return;
        // Recorded before the error check, so a failing notice is in the list too: a refused
        // connection leaves two entries, the creation and the failed completion.
        m_Outcome.notices.push_back(notice);
        // A failure ends the exchange in whatever phase it arrives. Status and body gathered so
        // far are kept, which is how a truncated answer shows status 200 together with an error.
        if (notice.error != 0)
            return Finish(notice.error);
        switch (m_Phase)
        {
        case AwaitCreated: {
            EXPECT_EQ(notice.status, HttpNoticeHandleCreated);
            const std::uint32_t sent = m_Request.Send(m_Body);
            // Only a pending send leads on to the head. Any other result is final and becomes the
            // outcome's error.
            if (sent != HttpErrorIoPending)
                return Finish(sent);
            m_Phase = AwaitHead;
            break;
        }
        case AwaitHead:
            EXPECT_EQ(notice.status, HttpNoticeRequestComplete);
            EXPECT_EQ(m_Request.QueryStatusCode(m_Outcome.status), HttpOk);
            // The result is not checked: for an answer without this header the outcome is expected
            // to keep its "(absent)".
            m_Request.QueryHeader("Content-Length", m_Outcome.contentLength);
            if (m_Outcome.status != 200 || !readBody)
                return Finish(0);
            m_Phase = Reading;
            ReadOn();
            break;
        case Reading:
            // The read that was pending has now filled m_Buffer and m_Count. A count of 0 is the
            // end of the body; otherwise the bytes must be appended before ReadOn hands the same
            // buffer out again.
            if (m_Count == 0)
                return Finish(0);
            m_Outcome.body.append(m_Buffer.data(), static_cast<std::size_t>(m_Count));
            ReadOn();
            break;
        case Finished:
            break;
        }
    }

    // Reads until one has to wait, fails or reports the end. A pending read goes on writing to
    // m_Buffer and m_Count after this returns, so neither may be touched or moved until its notice
    // arrives; the Reading phase then appends the bytes and calls this again.
    void ReadOn()
    {
        for (;;)
        {
            // The size asked for must not exceed the length m_Buffer is created with, which is the
            // same 16384.
            const std::uint32_t read = m_Request.Read(m_Buffer.data(), 16384, &m_Count);
            if (read == HttpErrorIoPending)
            {
                ++m_Outcome.pendingReads;
                return;
            }
            if (read != HttpOk)
                return Finish(read);
            if (m_Count == 0)
                return Finish(0);
            m_Outcome.body.append(m_Buffer.data(), static_cast<std::size_t>(m_Count));
        }
    }

private:
    enum Phase { AwaitCreated, AwaitHead, Reading, Finished };
    // Later calls to Step return at once because Done is then true, so the first result stands.
    void Finish(std::uint32_t error)
    {
        m_Outcome.error = error;
        m_Phase = Finished;
    }

    HttpRequest m_Request;
    std::string m_Body;
    Phase m_Phase = AwaitCreated;
    std::vector<char> m_Buffer = std::vector<char>(16384);
    // Starts at a value that is neither an end of body (0) nor a length, so a count that was never
    // written stands out.
    std::int32_t m_Count = -1;
    Outcome m_Outcome;
};

// Waits and steps until every exchange is done; fails the test when 20 s pass without a notice.
void RunAll(HttpSession& session, const std::vector<Exchange*>& exchanges)
{
    auto allDone = [&] {
        for (Exchange* exchange : exchanges)
            if (!exchange->Done())
                return false;
        return true;
    };
    // Tested before the first wait: an exchange whose Open was refused is already done and will
    // never bring a notice, so waiting for it would cost the full 20 s and fail the test.
    while (!allDone())
    {
        if (!session.Wait(20000))
        {
            for (Exchange* exchange : exchanges)
                ADD_FAILURE() << "no notice for 20 s in " << HttpStateName(exchange->Request().State());
            return;
        }
        // The wake-up does not say which request it is for, so each exchange is asked in turn.
        for (Exchange* exchange : exchanges)
            exchange->Step();
    }
}

struct Target
{
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    bool secure = false;
    const HttpProxyLogin* login = nullptr;
};

Outcome Fetch(const Target& target, const HttpRequestSpec& spec, std::string body = {})
{
    // A new session for each call picks up the settings and proxy variables of that moment and
    // shares no connection with an earlier call. The exchange is declared after it and so is
    // destroyed first, while the session still exists.
    HttpSession session;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_EQ(session.Open("Korvane"), HttpOk);
    EXPECT_EQ(session.Connect(target.host, target.port, target.secure, target.login), HttpOk);
    Exchange exchange(session, spec, std::move(body));
    RunAll(session, {&exchange});
    return exchange.Result();
}

// The verb is left at the default of HttpRequestSpec, which the echo test sees arrive as GET;
// tests for other verbs change the returned spec. The path is passed on untouched, with or without
// a leading slash.
HttpRequestSpec Get(const std::string& path)
{
    HttpRequestSpec spec;
    spec.path = path;
    spec.headers = {"Accept: text/*, application/binary"};
    spec.noCache = true;
    return spec;
}

// Every test starts without proxies from the machine's environment and with default settings.
class Http : public testing::Test
{
protected:
    http_test::CleanHttpEnvironment m_Clean;
    // Shared by the servers of one test and by MakeCertificates; the tests pick up the CA from it
    // as ca.pem.
    std::string m_Folder = ScratchFolder();
};

} // namespace

TEST_F(Http, answers_end_as_the_engine_expects)
{
    TestServer server(m_Folder, "origin");
    ClosedPort closed;
    struct Case
    {
        const char* path;
        std::uint32_t error;
        std::uint32_t status;
        std::string body;
        std::string contentLength;
    };
    // Each piece is 7 characters and a newline, so four of them make the 32 bytes that
    // Content-Length must report.
    const std::string pieces = "piece 1\npiece 2\npiece 3\npiece 4\n";
    // Status, body and length are independent here. /missing has a length of 13 but an empty body,
    // because the exchange stops at a 404, while /truncated keeps the 500 bytes that came of the
    // 1000 announced and still ends in an error.
    const Case cases[] = {
        {"/pieces", 0, 200, pieces, "32"},
        {"/empty", 0, 200, "", "0"},
        {"/nolength", 0, 200, "until the end", "(absent)"},
        {"/redirect", 0, 200, pieces, "32"},           // followed; the head is the last answer's
        {"/missing", 0, 404, "", "13"},                // refused answers are not read
        {"/status/204", 0, 204, "", "(absent)"},
        {"/status/500", 0, 500, "", "12"},
        {"/truncated", HttpErrorConnectionAborted, 200, std::string(500, 't'), "1000"}, // cut short
        {"/nothing", HttpErrorInvalidServerResponse, 0, "", "(absent)"},
        {"/garbage", HttpErrorInvalidServerResponse, 0, "", "(absent)"},
        {"/redirect-loop", HttpErrorRedirectFailed, 0, "", "(absent)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Outcome outcome = Fetch({"127.0.0.1", server.Port()}, Get(c.path));
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(outcome.contentLength, c.contentLength);
    }

    // Connecting names the server only: a closed port shows when the request is sent.
    const Outcome refused = Fetch({"127.0.0.1", closed.Port()}, Get("/pieces"));
    // Open succeeded, so the failure arrives as the second notice. It carries the error with a
    // result of 0, and the first notice is the ordinary creation one.
    EXPECT_EQ(refused.error, HttpErrorCannotConnect);
    ASSERT_EQ(refused.notices.size(), 2u);
    EXPECT_EQ(refused.notices[0].status, HttpNoticeHandleCreated);
    EXPECT_EQ(refused.notices[1].status, HttpNoticeRequestComplete);
    EXPECT_EQ(refused.notices[1].result, 0u);
}

TEST_F(Http, requests_carry_the_agent_the_headers_and_the_path_as_given)
{
    TestServer server(m_Folder, "origin");
    const Target target{"127.0.0.1", server.Port()};
    // The port is part of the Host header because it is not the default for HTTP; the test on port
    // 443 further down expects the bare name.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";

    // The path has no leading slash here and the request line below must show one. /echo answers
    // with the request as it arrived, so the body can be searched for header lines.
    const Outcome fresh = Fetch(target, Get("echo?action=0&game=x"));
    // rfind with position 0 can only match at the start, so this is a test for a prefix, and the
    // request line must come first.
    EXPECT_EQ(fresh.body.rfind("GET /echo?action=0&game=x HTTP/1.1\r\n", 0), 0u) << fresh.body;
    for (const char* line : {"User-Agent: Korvane\r\n", "Accept: text/*, application/binary\r\n",
                             "Pragma: no-cache\r\n", "Cache-Control: no-cache\r\n"})
        EXPECT_NE(fresh.body.find(line), std::string::npos) << line;
    EXPECT_NE(fresh.body.find(host), std::string::npos);
    EXPECT_EQ(fresh.body.find("Accept-Encoding"), std::string::npos); // bodies come as sent

    HttpRequestSpec cached = Get("/echo");
    cached.noCache = false;
    EXPECT_EQ(Fetch(target, cached).body.find("no-cache"), std::string::npos);

    // A path cannot name another host: it always starts with '/'.
    const Outcome elsewhere = Fetch(target, Get("@127.0.0.2/echo"));
    EXPECT_EQ(elsewhere.status, 404u);
    EXPECT_NE(server.Log().find("GET /@127.0.0.2/echo "), std::string::npos);
}

TEST_F(Http, a_post_body_arrives_byte_exact_without_a_continue_round)
{
    TestServer server(m_Folder, "origin");
    std::string data(65536, '\0');
    // 7 has no factor in common with 256, so each run of 256 bytes holds every byte value once: 0,
    // 7, 14 and so on, with index 37 giving 259 % 256 = 3. A body cut at a zero or changed as text
    // would not match.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 % 256); // zeros included
    HttpRequestSpec spec = Get("/echo");
    spec.verb = HttpPost;
    spec.headers.push_back("Content-Type: application/binary");

    const Outcome outcome = Fetch({"127.0.0.1", server.Port()}, spec, data);
    ASSERT_EQ(outcome.status, 200u);
    EXPECT_EQ(outcome.body.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(outcome.body.find("Content-Type: application/binary\r\n"), std::string::npos);
    EXPECT_NE(outcome.body.find("Content-Length: 65536\r\n"), std::string::npos);
    // libcurl can add "Expect: 100-continue" to larger posts by itself, and then waits for the
    // server's go-ahead before it sends the body.
    EXPECT_EQ(outcome.body.find("Expect:"), std::string::npos);
    // Stops the test before the subtraction below, which would wrap around to a huge offset if the
    // echo were shorter than the data.
    ASSERT_GE(outcome.body.size(), data.size());
    // The echo is the request head followed by the body, so the last 65536 bytes are compared.
    // EXPECT_TRUE keeps a failure from printing all that binary data.
    EXPECT_TRUE(outcome.body.compare(outcome.body.size() - data.size(), data.size(), data) == 0);
}

TEST_F(Http, a_slow_body_arrives_through_pending_reads)
{
    TestServer server(m_Folder, "origin");
    const Outcome outcome = Fetch({"127.0.0.1", server.Port()}, Get("/slow"));
    EXPECT_EQ(outcome.error, 0u);
    EXPECT_EQ(outcome.body, "slow 0\nslow 1\nslow 2\n");
    // Three pieces have two pauses between them, and in each pause the reader runs dry and must
    // wait.
    EXPECT_GE(outcome.pendingReads, 2); // the server pauses between its pieces
}

TEST_F(Http, large_bodies_arrive_whole_with_and_without_a_length)
{
    TestServer server(m_Folder, "origin");
    // Not a multiple of the read size: 8,000,017 bytes are 488 full reads of 16384 and 4625 bytes
    // more, so at least 489 reads are needed and a lost tail would show.
    const std::size_t size = 8 * 1000 * 1000 + 17;
    const std::string expected = Pattern(size);
    for (const char* chunked : {"0", "1"})
    {
        SCOPED_TRACE(chunked);
        const std::string path = "/large?size=" + std::to_string(size) + "&chunked=" + chunked;
        const Outcome outcome = Fetch({"127.0.0.1", server.Port()}, Get(path));
        EXPECT_EQ(outcome.error, 0u);
        // Checked apart from the content so that a failure shows how many bytes came, without
        // printing megabytes.
        EXPECT_EQ(outcome.body.size(), size);
        EXPECT_TRUE(outcome.body == expected);
    }
}

TEST_F(Http, a_reader_that_falls_behind_holds_the_transfer_back_without_losing_bytes)
{
    TestServer server(m_Folder, "origin");
    const std::size_t size = 12 * 1000 * 1000;
    HttpSession session;
    ASSERT_EQ(session.Open("Korvane"), HttpOk);
    ASSERT_EQ(session.Connect("127.0.0.1", server.Port(), false), HttpOk);
    Exchange exchange(session, Get("/large?size=" + std::to_string(size)));
    // RunAll then returns with the answer's head known and the body unread, and the test takes
    // over reading from the same request.
    exchange.readBody = false; // stop at the head
    RunAll(session, {&exchange});
    ASSERT_EQ(exchange.Result().status, 200u);

    // Let far more than the queue's limit arrive before reading anything.
    for (int i = 0; i < 40; ++i)
        session.Wait(25);
    std::string body;
    std::vector<char> buffer(16384);
    std::int32_t count = -1;
    for (;;)
    {
        const std::uint32_t read = exchange.Request().Read(buffer.data(), 16384, &count);
        if (read == HttpErrorIoPending)
        {
            // A pending read finishes into the same buffer and count. Once its notice is taken,
            // both hold the result, so the end check and the append below serve reads that waited
            // and reads that did not.
            HttpNotice notice;
            while (!exchange.Request().TakeNotice(notice))
                ASSERT_TRUE(session.Wait(20000));
            ASSERT_EQ(notice.error, 0u);
        }
        else
            ASSERT_EQ(read, HttpOk);
        if (count == 0)
            break;
        body.append(buffer.data(), static_cast<std::size_t>(count));
    }
    EXPECT_EQ(body.size(), size);
    EXPECT_TRUE(body == Pattern(size));
}

TEST_F(Http, a_head_request_gives_status_and_last_modified_time_without_a_body)
{
    TestServer server(m_Folder, "origin");
    HttpSession session;
    ASSERT_EQ(session.Open("Korvane"), HttpOk);
    ASSERT_EQ(session.Connect("127.0.0.1", server.Port(), false), HttpOk);
    HttpRequestSpec spec = Get("/lastmod");
    spec.verb = HttpHead;
    Exchange exchange(session, spec);
    exchange.readBody = false;
    RunAll(session, {&exchange});
    EXPECT_EQ(exchange.Result().status, 200u);
    // The length comes from the header of the answer and describes the body a GET would get; the
    // read further down shows that no byte of it is sent.
    EXPECT_EQ(exchange.Result().contentLength, "6");

    // Months count from 1 and days of the week from 0 for Sunday, as the values for this date
    // show.
    UtcTime time = {};
    ASSERT_EQ(exchange.Request().QueryLastModified(time), HttpOk); // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(time.year, 1994);
    EXPECT_EQ(time.month, 11);
    EXPECT_EQ(time.day, 6);
    EXPECT_EQ(time.dayOfWeek, 0);
    EXPECT_EQ(time.hour, 8);
    EXPECT_EQ(time.minute, 49);
    EXPECT_EQ(time.second, 37);
    char byte;
    std::int32_t count = -1;
    // With no body to come, the read ends at once with a count of 0 and is never pending.
    EXPECT_EQ(exchange.Request().Read(&byte, 1, &count), HttpOk);
    EXPECT_EQ(count, 0);

    // Runs on the same session while the first request is still open. An answer without the date
    // must give an error of its own and not a made-up time.
    Exchange undated(session, Get("/pieces"));
    undated.readBody = false;
    RunAll(session, {&undated});
    EXPECT_EQ(undated.Request().QueryLastModified(time), HttpErrorHeaderNotFound);
}

TEST_F(Http, certificates_are_checked_against_the_test_ca_and_refused_with_their_numbers)
{
    // Must come before the servers, whose TLS options refer to the files it makes.
    MakeCertificates(m_Folder);
    TestServer valid(m_Folder, "valid", TlsOptions(m_Folder, "valid"));
    TestServer expired(m_Folder, "expired", TlsOptions(m_Folder, "expired"));
    TestServer wrongName(m_Folder, "wrongname", TlsOptions(m_Folder, "wrongname"));
    TestServer untrusted(m_Folder, "untrusted", TlsOptions(m_Folder, "untrusted"));

    // Without the test CA nobody vouches for the valid certificate either.
    EXPECT_EQ(Fetch({"127.0.0.1", valid.Port(), true}, Get("/pieces")).error, HttpErrorInvalidCa);

    HttpSettings settings;
    settings.caFile = m_Folder + "/ca.pem";
    // Applies to the sessions that Fetch opens from here on. The check above had to run first, as
    // it needs the test CA to be unknown.
    SetHttpSettings(settings);
    struct Case
    {
        const char* host;
        std::uint16_t port;
        std::uint32_t error;
    };
    // The valid certificate is accepted under both names, so the refusal of the wrong-name server
    // on localhost comes from its certificate and not from the use of a name.
    const Case cases[] = {
        {"127.0.0.1", valid.Port(), 0},
        {"localhost", valid.Port(), 0},
        {"127.0.0.1", expired.Port(), HttpErrorCertDateInvalid},
        {"localhost", wrongName.Port(), HttpErrorCertNameInvalid},
        {"127.0.0.1", untrusted.Port(), HttpErrorInvalidCa},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        const Outcome outcome = Fetch({c.host, c.port, true}, Get("/pieces"));
        EXPECT_EQ(outcome.error, c.error);
        // A refused certificate ends the exchange before any HTTP answer, so the status keeps its
        // 0.
        EXPECT_EQ(outcome.status, c.error ? 0u : 200u);
    }

    // Plain HTTP to a TLS server fails as a bad answer; HTTPS never follows a redirect to HTTP.
    TestServer plain(m_Folder, "plain");
    EXPECT_EQ(Fetch({"127.0.0.1", valid.Port(), false}, Get("/pieces")).error, HttpErrorInvalidServerResponse);
    const std::string down = "/redirect-to?url=http://127.0.0.1:" + std::to_string(plain.Port()) + "/pieces";
    EXPECT_EQ(Fetch({"127.0.0.1", valid.Port(), true}, Get(down)).error, HttpErrorRedirectFailed);
    // An empty log shows that the redirect was refused before the plain server was contacted, not
    // after.
    EXPECT_EQ(plain.Log(), "");
}

TEST_F(Http, the_connect_to_seam_moves_the_connection_but_not_the_name_checked)
{
    MakeCertificates(m_Folder);
    TestServer valid(m_Folder, "valid", TlsOptions(m_Folder, "valid"));
    TestServer wrongName(m_Folder, "wrongname", TlsOptions(m_Folder, "wrongname"));
    HttpSettings settings;
    settings.caFile = m_Folder + "/ca.pem";
    // Each entry reads host:port:new host:new port, and commas separate them. The entry for port
    // 80 leads to port 1 and must not be used for a request to 443, so the test also shows that
    // the port is part of the match.
    settings.connectTo = "localhost:80:127.0.0.1:1,localhost:443:127.0.0.1:" + std::to_string(valid.Port());
    SetHttpSettings(settings);

    // The certificate is still checked for localhost and the Host header still names it, though
    // the connection goes to the server's own port. 443 is the default for HTTPS, so the header
    // has no port.
    const Outcome moved = Fetch({"localhost", 443, true}, Get("/echo"));
    EXPECT_EQ(moved.status, 200u);
    EXPECT_NE(moved.body.find("Host: localhost\r\n"), std::string::npos) << moved.body;
    // The wrong-name server's certificate names other.example; asked for as localhost it is refused.
    settings.connectTo = "localhost:443:127.0.0.1:" + std::to_string(wrongName.Port());
    SetHttpSettings(settings);
    EXPECT_EQ(Fetch({"localhost", 443, true}, Get("/echo")).error, HttpErrorCertNameInvalid);
}

// An origin, a TLS origin and a forward proxy that asks for user:secret; the test CA is trusted.
struct ProxyScene
{
    // The TLS origin is named "secure" but uses the "valid" certificate, so a failure in these
    // tests comes from the proxy and not from the certificate check.
    explicit ProxyScene(const std::string& folder)
        : certificates(folder), origin(folder, "origin"), secure(folder, "secure", TlsOptions(folder, "valid")),
          proxy(folder, "proxy", {"--proxy-login", "user:secret"})
    {
        HttpSettings settings;
        settings.caFile = folder + "/ca.pem";
        SetHttpSettings(settings);
    }
    // Sends both schemes through the proxy from now on.
    void Route()
    {
        // The address holds no login. What the proxy gets to see must therefore come from the
        // HttpProxyLogin passed to Connect.
        const std::string url = "http://127.0.0.1:" + std::to_string(proxy.Port());
        httpProxy = std::make_unique<ScopedEnv>("http_proxy", url);
        httpsProxy = std::make_unique<ScopedEnv>("https_proxy", url);
    }

    // Wraps the call in a member so that it runs at the right time: members are built in the order
    // of declaration, and the certificates must exist before the servers below start.
    struct Certificates
    {
        explicit Certificates(const std::string& folder) { MakeCertificates(folder); }
    } certificates;
    TestServer origin, secure, proxy;
    // Empty until Route is called, so a test can first talk to the servers directly. Declared
    // last, they are destroyed first, before the proxy they point to goes away.
    std::unique_ptr<ScopedEnv> httpProxy, httpsProxy;
};

TEST_F(Http, the_proxy_login_goes_to_the_proxy_and_to_no_server)
{
    ProxyScene scene(m_Folder);
    TestServer& origin = scene.origin;
    TestServer& secure = scene.secure;
    const HttpProxyLogin login{"user", "secret"};
    const std::string basic = "Basic dXNlcjpzZWNyZXQ="; // user:secret

    // No proxy in the environment: a server asking for a login gets nothing.
    EXPECT_EQ(Fetch({"127.0.0.1", origin.Port(), false, &login}, Get("/auth")).status, 401u);
    // A dash stands for a header that did not arrive. The exact comparison also shows that the
    // request was not repeated with the login after the 401.
    EXPECT_EQ(origin.Log(), "GET /auth authorization=- proxy-authorization=-\n");

    scene.Route();
    const Outcome forwarded = Fetch({"127.0.0.1", origin.Port(), false, &login}, Get("/pieces"));
    EXPECT_EQ(forwarded.status, 200u);
    EXPECT_EQ(forwarded.body, "piece 1\npiece 2\npiece 3\npiece 4\n");
    // The 401 comes from the origin behind the proxy. It must be handed back as it is, without
    // offering the proxy's login to the origin.
    const Outcome challenged = Fetch({"127.0.0.1", origin.Port(), false, &login}, Get("/auth"));
    EXPECT_EQ(challenged.status, 401u);
    const Outcome tunnelled = Fetch({"127.0.0.1", secure.Port(), true, &login}, Get("/pieces"));
    EXPECT_EQ(tunnelled.status, 200u);
    EXPECT_EQ(tunnelled.body, forwarded.body);

    const std::string proxyLog = scene.proxy.Log();
    // For plain HTTP the login travels with the request itself; for HTTPS only the CONNECT line
    // carries it, as what follows is encrypted through to the server.
    EXPECT_NE(proxyLog.find("/pieces authorization=- proxy-authorization=" + basic), std::string::npos);
    EXPECT_NE(proxyLog.find("CONNECT 127.0.0.1:" + std::to_string(secure.Port()) +
                            " authorization=- proxy-authorization=" + basic),
              std::string::npos)
        << proxyLog;
    // "authorization=Basic" is also the end of "proxy-authorization=Basic", so this one search
    // rules out the login in either header.
    EXPECT_EQ(origin.Log().find("authorization=Basic"), std::string::npos) << origin.Log();
    EXPECT_EQ(secure.Log(), "GET /pieces authorization=- proxy-authorization=-\n");
}

TEST_F(Http, a_proxy_that_refuses_the_login_answers_407_for_both_schemes)
{
    ProxyScene scene(m_Folder);
    scene.Route();
    TestServer& origin = scene.origin;
    TestServer& secure = scene.secure;

    const HttpProxyLogin wrong{"user", "guess"};
    // The cast gives both entries the same type, without which the braced list could not be
    // deduced. The null entry is the case of a proxy that asks while no login is set.
    for (const HttpProxyLogin* login : {&wrong, static_cast<const HttpProxyLogin*>(nullptr)})
    {
        SCOPED_TRACE(login ? "wrong login" : "no login");
        const Outcome plain = Fetch({"127.0.0.1", origin.Port(), false, login}, Get("/pieces"));
        EXPECT_EQ(plain.error, 0u);
        EXPECT_EQ(plain.status, 407u);
        // Here the proxy turns down the CONNECT itself, so there is never a tunnel. The caller
        // still sees a normal answer with status 407 and no error, just as for plain HTTP.
        const Outcome tunnel = Fetch({"127.0.0.1", secure.Port(), true, login}, Get("/pieces"));
        EXPECT_EQ(tunnel.error, 0u);
        EXPECT_EQ(tunnel.status, 407u);
    }
    // Empty logs show that the 407 came from the proxy and that nothing was passed on.
    EXPECT_EQ(origin.Log(), "");
    EXPECT_EQ(secure.Log(), "");
}

TEST_F(Http, requests_on_one_session_progress_together)
{
    TestServer server(m_Folder, "origin");
    HttpSession session;
    ASSERT_EQ(session.Open("Korvane"), HttpOk);
    ASSERT_EQ(session.Connect("127.0.0.1", server.Port(), false), HttpOk);
    Exchange slow(session, Get("/slow"));
    Exchange quick(session, Get("/pieces"));
    Exchange missing(session, Get("/missing"));
    // All three are open before the first is stepped, so their notices arrive mixed, and each
    // exchange must still end with its own status and body.
    RunAll(session, {&slow, &quick, &missing});
    EXPECT_EQ(slow.Result().body, "slow 0\nslow 1\nslow 2\n");
    EXPECT_EQ(quick.Result().body, "piece 1\npiece 2\npiece 3\npiece 4\n");
    EXPECT_EQ(missing.Result().status, 404u);
    // The session goes on serving after its requests ended.
    Exchange again(session, Get("/empty"));
    RunAll(session, {&again});
    EXPECT_EQ(again.Result().status, 200u);
}

TEST_F(Http, closing_a_request_mid_body_posts_nothing_and_the_session_goes_on)
{
    TestServer server(m_Folder, "origin");
    HttpSession session;
    ASSERT_EQ(session.Open("Korvane"), HttpOk);
    ASSERT_EQ(session.Connect("127.0.0.1", server.Port(), false), HttpOk);
    {
        Exchange stalled(session, Get("/stall")); // 10 of 100 bytes, then silence
        // Both conditions are needed: the first read may be pending before any byte has come, and
        // the ten bytes alone do not show that another read was started. Step leaves an unfinished
        // body only with a read pending, so one is outstanding when the loop ends.
        while (stalled.Result().pendingReads == 0 || stalled.Result().body.size() < 10)
        {
            ASSERT_TRUE(session.Wait(20000));
            stalled.Step();
            ASSERT_FALSE(stalled.Done());
        }
        EXPECT_EQ(stalled.Request().State(), HttpStateReceiving);
        stalled.Request().Close(); // with a read pending into the exchange's buffer
        EXPECT_FALSE(stalled.Request().IsOpen());
        HttpNotice notice;
        // Nothing may wake the session within 200 ms, neither the read that was given up nor the
        // close itself.
        EXPECT_FALSE(session.Wait(200));
        EXPECT_FALSE(stalled.Request().TakeNotice(notice));
    }
    Exchange next(session, Get("/pieces"));
    RunAll(session, {&next});
    EXPECT_EQ(next.Result().status, 200u);
}

TEST_F(Http, closing_the_session_closes_its_requests)
{
    TestServer server(m_Folder, "origin");
    // On the heap so that the test can destroy it while the requests, which are locals, live on.
    auto session = std::make_unique<HttpSession>();
    ASSERT_EQ(session->Open("Korvane"), HttpOk);
    ASSERT_EQ(session->Connect("127.0.0.1", server.Port(), false), HttpOk);
    HttpRequest sent, opened;
    ASSERT_EQ(sent.Open(*session, Get("/stall")), HttpOk);
    ASSERT_EQ(sent.Send(), HttpErrorIoPending);
    ASSERT_EQ(opened.Open(*session, Get("/pieces")), HttpOk);
    session->Poll();
    // Covers both kinds of open request: one already sent and waiting for its answer, and one that
    // was opened but never sent.
    session->Disconnect();
    EXPECT_EQ(sent.State(), HttpStateIdle);
    EXPECT_EQ(opened.State(), HttpStateIdle);
    EXPECT_EQ(sent.Open(*session, Get("/pieces")), HttpErrorIncorrectHandleState); // not connected
    // The session is still open after Disconnect, so Connect alone makes it usable again, and the
    // same request object can be opened a second time.
    ASSERT_EQ(session->Connect("127.0.0.1", server.Port(), false), HttpOk);
    ASSERT_EQ(sent.Open(*session, Get("/pieces")), HttpOk);
    session.reset(); // destroyed with a request open on it
    EXPECT_EQ(sent.State(), HttpStateIdle);
    std::int32_t count = -1;
    char byte;
    // A request that outlives its session answers with an error and no longer depends on the
    // session.
    EXPECT_EQ(sent.Read(&byte, 1, &count), HttpErrorInvalidHandle);
}

TEST_F(Http, misuse_and_bad_input_are_refused_with_their_numbers)
{
    HttpSession session;
    HttpRequest request;
    // The two numbers tell the stages apart: a session that was never opened is an invalid handle,
    // while one that is open but not connected is in the wrong state.
    EXPECT_EQ(session.Connect("127.0.0.1", 80, false), HttpErrorInvalidHandle);
    EXPECT_EQ(request.Open(session, Get("/")), HttpErrorInvalidHandle);
    ASSERT_EQ(session.Open("Korvane"), HttpOk);
    EXPECT_EQ(request.Open(session, Get("/")), HttpErrorIncorrectHandleState);
    // Each of these is empty or holds a character that would end the host part of a URL or change
    // its meaning, such as '@' for a login or ':' for a port.
    for (const char* host : {"", "a/b", "user@host", "host:80", "a b", "a\r\nb", "host?x", "host#x"})
        EXPECT_EQ(session.Connect(host, 80, false), HttpErrorInvalidUrl) << host;
    EXPECT_FALSE(session.IsConnected());

    // Nothing listens on this port, so the one request that is sent below ends in a known failure.
    ClosedPort closed;
    ASSERT_EQ(session.Connect("127.0.0.1", closed.Port(), false), HttpOk);
    // Spaces and control characters, DEL among them, would break up the request line; the CR LF
    // case would even add a header of its own.
    for (const char* path : {"/a b", "/a\r\nHost: x", "/\t", "/\x7f"})
        EXPECT_EQ(request.Open(session, Get(path)), HttpErrorInvalidUrl) << path;
    HttpRequestSpec injected = Get("/");
    injected.headers.push_back("X-A: 1\r\nX-B: 2");
    EXPECT_EQ(request.Open(session, injected), HttpErrorInvalidHeader);

    // Opening works on the same object after five refusals, so a refused Open leaves nothing
    // behind.
    ASSERT_EQ(request.Open(session, Get("/")), HttpOk);
    std::uint32_t code = 0;
    std::string value;
    std::int32_t count = -1;
    char buffer[16];
    EXPECT_EQ(request.QueryStatusCode(code), HttpErrorIncorrectHandleState);
    EXPECT_EQ(request.QueryHeader("Content-Length", value), HttpErrorIncorrectHandleState);
    EXPECT_EQ(request.Read(buffer, sizeof buffer, &count), HttpErrorIncorrectHandleState);
    // A refused Send does not use up the request: the next one, without a body, goes out. Only
    // after that is a further Send in the wrong state.
    EXPECT_EQ(request.Send("a GET has no body"), HttpErrorInvalidParameter);
    EXPECT_EQ(request.Send(), HttpErrorIoPending);
    EXPECT_EQ(request.Send(), HttpErrorIncorrectHandleState);
    // Bad arguments are reported as such even though the answer has not come yet.
    EXPECT_EQ(request.Read(nullptr, 16, &count), HttpErrorInvalidParameter);
    EXPECT_EQ(request.Read(buffer, 0, &count), HttpErrorInvalidParameter);
    // The state moves on through Wait alone, without a notice being taken.
    while (request.State() == HttpStateSending)
        session.Wait(1000);
    EXPECT_EQ(request.State(), HttpStateFailed);
    EXPECT_EQ(request.Error(), HttpErrorCannotConnect);
    // A failed request repeats the error that ended it on a later read, until Close turns it into
    // an invalid handle.
    EXPECT_EQ(request.Read(buffer, sizeof buffer, &count), HttpErrorCannotConnect);
    request.Close();
    EXPECT_EQ(request.Send(), HttpErrorInvalidHandle);
}

TEST_F(Http, a_stalled_transfer_ends_with_a_timeout)
{
    TestServer server(m_Folder, "origin");
    HttpSettings settings;
    // Far below the 20 s after which RunAll gives up, so the timeout of the transfer is the one
    // that is seen.
    settings.stallTimeoutS = 1;
    SetHttpSettings(settings);
    const Outcome outcome = Fetch({"127.0.0.1", server.Port()}, Get("/silent"));
    EXPECT_EQ(outcome.error, HttpErrorTimeout);
}

TEST_F(Http, every_descriptor_of_a_session_is_close_on_exec)
{
    TestServer server(m_Folder, "origin");
    // Reading the folder opens a descriptor too. It is closed again before the caller looks, so it
    // is left out of the list.
    auto descriptors = [] { // without the listing's own
        std::vector<int> open;
        DIR* folder = opendir("/proc/self/fd");
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(folder))
                open.push_back(atoi(entry->d_name));
        closedir(folder);
        return open;
    };
    // Taken once the server is running, so that only descriptors opened by the session and its
    // request are checked below.
    const std::vector<int> before = descriptors();
    HttpSession session;
    ASSERT_EQ(session.Open("Korvane"), HttpOk);
    ASSERT_EQ(session.Connect("localhost", server.Port(), false), HttpOk); // a name: the resolver runs
    Exchange exchange(session, Get("/stall"));
    // A pending read means that the connection is open and its descriptor is in the list; the
    // stalled answer keeps it so during the check.
    while (exchange.Result().pendingReads == 0)
    {
        ASSERT_TRUE(session.Wait(20000));
        exchange.Step();
        ASSERT_FALSE(exchange.Done());
    }
    int checked = 0;
    for (int fd : descriptors())
    {
        if (std::find(before.begin(), before.end(), fd) != before.end())
            continue;
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
        ++checked;
    }
    // Without a minimum the test would also pass if no new descriptor were found at all.
    EXPECT_GE(checked, 3); // the wake-up pair and the connection at least
}

// Takes plain numbers: libcurl's result code, the HTTP status seen so far and the result of the
// certificate check.
TEST(HttpErrorMap, curl_results_become_the_windows_numbers)
{
    struct Case
    {
        int curl;
        long response;
        long verify;
        std::uint32_t error;
    };
    // Some codes need a second number to be told apart. 60 is split by the certificate result, so
    // 10 is a date error and 18 an unknown CA, and 1 is a refused redirect after a 302 but a bad
    // answer when there was no status. The unlisted 99 must fall back to the internal error.
    const Case cases[] = {
        {6, 0, 0, HttpErrorNameNotResolved},      // CURLE_COULDNT_RESOLVE_HOST
        {5, 0, 0, HttpErrorNameNotResolved},      // CURLE_COULDNT_RESOLVE_PROXY
        {7, 0, 0, HttpErrorCannotConnect},        // CURLE_COULDNT_CONNECT
        {28, 0, 0, HttpErrorTimeout},             // CURLE_OPERATION_TIMEDOUT
        {18, 200, 0, HttpErrorConnectionAborted}, // CURLE_PARTIAL_FILE
        {56, 0, 0, HttpErrorConnectionReset},     // CURLE_RECV_ERROR
        {35, 0, 0, HttpErrorSecureChannel},       // CURLE_SSL_CONNECT_ERROR
        {60, 0, 10, HttpErrorCertDateInvalid},    // expired
        {60, 0, 9, HttpErrorCertDateInvalid},     // not yet valid
        {60, 0, 1, HttpErrorCertNameInvalid},     // libcurl's name check
        {60, 0, 18, HttpErrorInvalidCa},          // self-signed
        {60, 0, 20, HttpErrorInvalidCa},          // unknown issuer
        {60, 0, 23, HttpErrorCertRevoked},
        {60, 0, 7, HttpErrorInvalidCert},         // a bad signature
        {1, 302, 0, HttpErrorRedirectFailed},     // a refused redirect
        {1, 0, 0, HttpErrorInvalidServerResponse}, // an HTTP/0.9 reply
        {47, 302, 0, HttpErrorRedirectFailed},
        {52, 0, 0, HttpErrorInvalidServerResponse},
        {27, 0, 0, HttpErrorNoMemory},
        {3, 0, 0, HttpErrorInvalidUrl},
        {99, 0, 0, HttpErrorInternal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpErrorFromCurl(c.curl, c.response, c.verify), c.error) << c.curl << "/" << c.verify;
}
