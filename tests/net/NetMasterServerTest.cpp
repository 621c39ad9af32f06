// The master-server client against a fake master server on 127.0.0.1 (fixtures/master_server.py)
// that records every request and answers from a per-test table: the login answers, the exact
// URL of every page, the heartbeat, the refresh with good and hostile game descriptions, put.php,
// and requests cut short by a reconnection.
#include "net/NetMasterServer.h"

#include "net/NetHttp.h"
#include "net/NetNod.h"
#include "objectmodel/MwCmd.h"
#include "system/SystemHost.h"
#include "tests/support/HttpTestServer.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicI18n.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using platform_test::ScratchFolder;

std::string Text(const CClassicString& text)
{
    return std::string(text.Text(), text.Length());
}

// The wide text is appended to a narrow string first, so that expected values can be written as
// plain literals.
std::string Narrow(const CClassicStringInt& text)
{
    CClassicString out;
    out.AppendWide(text);
    return Text(out);
}

// The path comes from __FILE__, so the source tree must still be where it was at build time when
// the test runs.
std::string FixtureScript()
{
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures/master_server.py").string();
}

// One line of the server's log, split at tabs: the method, the path with its query, and the body
// decoded from hex.
struct CLogged
{
    std::string m_Method;
    std::string m_Path;
    std::string m_Body;
};

// Runs the Python server as a child process and talks to it through three files in the scratch
// folder: the port it listens on, the log of requests and the table of answers.
class CFakeMaster
{
public:
    explicit CFakeMaster(const std::string& folder)
        : m_PortPath(folder + "/master.port"), m_LogPath(folder + "/master.log"), m_TablePath(folder + "/master.table")
    {
        // The appearance of the port file is the sign that the server is up, so one left from an
        // earlier run must go first. The table is created empty.
        std::filesystem::remove(m_PortPath);
        std::ofstream(m_TablePath).close();
        if (!m_Process.Start(BRASK_PYTHON3, {FixtureScript(), m_PortPath, m_LogPath, m_TablePath}, folder))
        {
            ADD_FAILURE() << "the fake master server did not start";
            return;
        }
        // Waits at most 2000 times 10 ms, about 20 seconds, for the port file. A server that
        // failed to start has already returned above, leaving m_Port at 0.
        for (int tries = 0; tries < 2000 && !std::filesystem::exists(m_PortPath); ++tries)
            usleep(10000);
        m_Port = u32(std::stoul(platform_test::ReadText(m_PortPath)));
    }
    ~CFakeMaster() { m_Process.Terminate(); }

    // page: the path without the query. Answers in turn, the last repeating.
    void Answer(const std::string& page, const std::string& body, u32 status = 200, double delay = 0)
    {
        // A table row is one line with tab-separated fields, so line ends and tabs inside a body
        // are written as two-character escapes to keep the row whole.
        std::string escaped;
        for (char c : body)
            escaped += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : std::string(1, c);
        // Rows are appended, so several calls for one page queue up its answers. The temporary
        // stream closes at the end of the statement, which puts the row on disk before the next
        // request is made.
        std::ofstream(m_TablePath, std::ios::app) << page << "\t" << status << "\t" << delay << "\t" << escaped << "\n";
    }
    // Empties the table but leaves the log, so counts taken from Log() keep growing over a whole
    // test.
    void ClearAnswers() { std::ofstream(m_TablePath).close(); }

    std::vector<CLogged> Log() const
    {
        std::vector<CLogged> out;
        std::istringstream lines(platform_test::ReadText(m_LogPath));
        for (std::string line; std::getline(lines, line);)
        {
            CLogged entry;
            std::istringstream fields(line);
            std::getline(fields, entry.m_Method, '\t');
            std::getline(fields, entry.m_Path, '\t');
            std::string hex;
            std::getline(fields, hex, '\t');
            // Two hex digits make one byte: "63617073" becomes "caps". Testing i + 1 keeps an
            // empty field, as a request without a body has, out of the loop.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                entry.m_Body += char(std::stoul(hex.substr(i, 2), nullptr, 16));
            out.push_back(entry);
        }
        return out;
    }
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> out;
        for (const CLogged& entry : Log())
            out.push_back(entry.m_Path);
        return out;
    }
    u32 Port() const { return m_Port; }

private:
    platform::Process m_Process;
    std::string m_PortPath, m_LogPath, m_TablePath;
    u32 m_Port = 0;
};

// A game description: a u32 (0 is not valid) and a name.
class CTestHost : public CNetMasterHost
{
public:
    u32 m_Value = 0;
    CClassicString m_Name;
    bool m_Host = false;
    const char* m_ServerName = nullptr;

    // Serves both directions, reading and writing, so the order here is the format itself. Desc()
    // below writes the same two values in the same order and must be changed along with it.
    void ArchiveDesc(CClassicArchive& archive) override
    {
        archive.ArchiveU32s(&m_Value);
        archive.ArchiveStrings(&m_Name);
    }
    void OnHostNameSet() override { ++m_NameSets; }
    bool IsValid() override { return m_Value != 0; }
    bool IsHost() override { return m_Host; }
    bool IsPrivate() override { return true; }
    bool IsFull() override { return false; }
    u32 GetRace() override { return 3; }
    const char* GetServerName() override { return m_ServerName; }
    u32 m_NameSets = 0;
};

// Records the client's callbacks so the tests can count them and see whether they ran before or
// after the requests were drained.
class CTestMaster : public CNetMasterServer
{
public:
    std::vector<u32> m_ConnectDone; // ReturnedError at each OnConnectDone
    u32 m_RefreshDone = 0, m_SubscribeDone = 0, m_Alive = 0;

    // The client takes over the new object: the refresh test expects a listed host to have a
    // reference count of 1.
    CNetMasterHost* CreateHost() override { return new CTestHost; }
    void OnAlive() override { ++m_Alive; }
    void OnConnectDone(const CClassicString&) override { m_ConnectDone.push_back(m_ReturnedError); }
    void OnRefreshDone() override { ++m_RefreshDone; }
    void OnSubscribeDone() override { ++m_SubscribeDone; }
    // Gives the heartbeat test a method of this class that it can bind into a command.
    void Beat() { SendAliveNow(); }

    // The count is read again before each wait, so requests started by an answer, such as the
    // reports after a login, are waited for too. The limit of 50 rounds keeps a stuck request from
    // hanging the test.
    void Drain()
    {
        for (int i = 0; i < 50 && m_HttpClient->GetRequestCount(); ++i)
            m_HttpClient->WaitRequests(200);
    }
};

// Writes four bytes without a terminator; the upload's body is expected to be exactly these.
void WriteDeviceCaps(CClassicMemoryBuffer& buffer)
{
    buffer.Write("caps", 4);
}

class NetMasterServer : public testing::Test
{
protected:
    // m_Folder is declared before m_Fake and so already holds its path here. The version text and
    // the device info are shared by the whole process, so they are set afresh for each test.
    NetMasterServer() : m_Fake(m_Folder)
    {
        m_Master.m_ServerAddr = "127.0.0.1";
        m_Master.m_ServerPort = m_Fake.Port();
        m_Master.m_ServerPrefix = "mp";
        m_Master.m_Login = "player";
        m_Master.m_Pass = "secret";
        m_Master.m_OwnHost = &m_Own;
        CNetMasterServer::SetVersionText("1.0 beta");
        GetGfxDeviceInfo().m_GpuPerf.m_Flags = 0;
        // Tests that send heartbeats, refreshes or uploads without logging in first need the HTTP
        // client to have its server already.
        m_Master.m_HttpClient->ConnectToServer("127.0.0.1", s32(m_Fake.Port())); // as a login leaves it
    }
    // The caps writer and both texts are static and would outlive the fixture, so they are reset
    // for the next test.
    ~NetMasterServer() override
    {
        CNetMasterServer::SetDeviceCapsWriter(nullptr);
        CNetMasterServer::SetVendorText("");
        CNetMasterServer::SetVersionText("");
    }

    // Queues the answer, logs in and waits until nothing is pending, reports included. Call
    // ClearAnswers before a further login, or the new row stands behind the old one.
    void Login(const std::string& answer)
    {
        m_Fake.Answer("/mp/ident.php", answer);
        m_Master.Connect();
        m_Master.Drain();
    }

    // The order of these members matters. The folder must exist before the server that uses it,
    // and m_Master comes last so that it is destroyed first, while m_Own, which it points to, and
    // the server are still there.
    http_test::CleanHttpEnvironment m_Environment;
    std::string m_Folder = ScratchFolder();
    CFakeMaster m_Fake;
    CTestHost m_Own;
    CTestMaster m_Master;
};

TEST_F(NetMasterServer, LoginAnswers)
{
    // The second field is in seconds, so 60 gives 60000 ms. The fourth is the returned address,
    // and the seventh is read as hex: 1A is 26.
    Login("0;60;x;1.2.3.4;v;0;1A;0;0;0");
    EXPECT_EQ(m_Master.m_IsConnected, 1u);
    EXPECT_EQ(m_Master.m_IsTryingToConnect, 0u);
    EXPECT_EQ(m_Master.m_ReturnedError, 0u);
    EXPECT_EQ(m_Master.m_RefreshPeriod, 60000u);
    EXPECT_EQ(Text(m_Master.m_ReturnedIP), "1.2.3.4");
    EXPECT_EQ(m_Master.m_ServerValueA, 0x1Au);
    EXPECT_EQ(m_Master.m_ServerValueB, 0u);
    EXPECT_EQ(m_Master.m_ConnectDone, std::vector<u32>{0});
    EXPECT_EQ(Text(m_Own.m_HostName), "player");
    EXPECT_EQ(m_Own.m_NameSets, 1u);
    ASSERT_EQ(m_Fake.Paths().size(), 1u); // no upload, no hardware report

    // Each row is one login. A period that is no number falls back to 300000 ms; 5000000 seconds
    // would be 5000000000 ms, more than a u32 holds. The tenth field is the length of the message
    // after it: 5 takes "Hello" from "Hello there". The row with length 99 also shows that the
    // "Hello" of the row before is dropped.
    const struct
    {
        const char* m_Answer;
        const char* m_Required;
        u32 m_Error, m_Connected, m_Period;
        const char* m_Message;
    } cases[] = {
        {"0;abc;x;1.2.3.4", "", 0, 1, 300000, ""},
        {"0;5000000;x;ip", "", 0, 1, 0xFFFFFFFF, ""},                // seconds beyond 32 bits of ms: clamped
        {"0;60;x;ip;v2;0;0;0;0", "v1", 1, 0, 60000, ""},               // version mismatch
        {"0;60;x;ip", "v1", 0, 1, 60000, ""},                          // no version given: no mismatch
        {"0;60;x;ip;;0;0;0;0", "v1", 1, 0, 60000, ""},                 // repeated delimiters: "0" moves up
        {"0;60;x;ip;v;0;0;0;0;5;Hello there", "", 0, 1, 60000, "Hello"},
        {"0;60;x;ip;v;0;0;0;0;99;Hi", "", 0, 1, 60000, ""},            // a length past the answer
        {"what", "", 8, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        m_Fake.ClearAnswers();
        m_Master.m_RequiredVersion = c.m_Required;
        // Starting from 0 shows whether the login wrote the period: the unreadable answer "what"
        // must leave it at 0.
        m_Master.m_RefreshPeriod = 0;
        Login(c.m_Answer);
        EXPECT_EQ(m_Master.m_ReturnedError, c.m_Error) << c.m_Answer;
        EXPECT_EQ(m_Master.m_IsConnected, c.m_Connected) << c.m_Answer;
        EXPECT_EQ(m_Master.m_RefreshPeriod, c.m_Period) << c.m_Answer;
        EXPECT_EQ(Narrow(m_Master.m_ServerMessage), c.m_Message) << c.m_Answer;
    }
    m_Master.m_RequiredVersion = "";
    // The callback runs once per login whatever its outcome: one for the login above and one for
    // each row.
    EXPECT_EQ(m_Master.m_ConnectDone.size(), 1u + std::size(cases));
}

TEST_F(NetMasterServer, LoginCodesAndFailures)
{
    // An error text is preceded by its length: 5 takes "Hello" out of "Hello world", and 99,
    // longer than the text, gives nothing.
    Login("50;5;Hello world");
    EXPECT_EQ(m_Master.m_ReturnedError, 50u);
    EXPECT_EQ(Narrow(m_Master.m_ErrorMessage), "Hello");
    // Emptied by hand, so that the check after the next login cannot see the text of this one.
    m_Master.m_ErrorMessage.Truncate(0);
    m_Fake.ClearAnswers();
    Login("50;99;short");
    EXPECT_EQ(Narrow(m_Master.m_ErrorMessage), "");

    m_Fake.ClearAnswers();
    // Code 51 names another prefix. The client stores it and reports 51 but does not log in again
    // by itself, so the second Connect goes to /other/ident.php. There the answer names the prefix
    // already in use, which ends as error 6 instead of going round in circles.
    m_Fake.Answer("/mp/ident.php", "51;other");
    m_Fake.Answer("/other/ident.php", "51;other");
    m_Master.Connect();
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_ReturnedError, 51u);
    EXPECT_EQ(Text(m_Master.m_ServerPrefix), "other");
    m_Master.Connect(); // the caller logs in again under the new prefix, which names itself
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_ReturnedError, 6u);

    m_Fake.ClearAnswers();
    m_Master.m_ServerPrefix = "mp";
    m_Fake.Answer("/mp/ident.php", "gone", 404);
    m_Master.Connect();
    m_Master.Drain();
    // HTTP statuses, the server's own codes and the client's connection errors all arrive in the
    // same field.
    EXPECT_EQ(m_Master.m_ReturnedError, 404u);

    http_test::ClosedPort closed;
    m_Master.m_ServerPort = closed.Port();
    m_Master.Connect();
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_ReturnedError, 12029u);
    EXPECT_EQ(m_Master.m_IsTryingToConnect, 0u);
    // Six logins were made: two with code 50, two with code 51, the 404 and the closed port.
    EXPECT_EQ(m_Master.m_ConnectDone.size(), 6u);
}

TEST_F(NetMasterServer, LoginStartsTheReportsItAsksFor)
{
    // 0x10DE is 4318 and 0x322 is 802: the upload's id carries the hex form, gfx_vnd and gfx_dev
    // the decimal one.
    GetGfxDeviceInfo().m_VendorId = 0x10DE;
    GetGfxDeviceInfo().m_DeviceId = 0x322;
    CNetMasterServer::SetDeviceCapsWriter(&WriteDeviceCaps);
    m_Fake.Answer("/mp/gen_caps.php", "0");
    m_Fake.Answer("/mp/put.php", "0");
    // The sixth and ninth fields are 1 here and ask for the two reports. In LoginAnswers both are
    // 0 and the login stays the only request.
    Login("0;60;x;ip;v;1;0;0;1;0");
    const std::vector<CLogged> log = m_Fake.Log();
    ASSERT_EQ(log.size(), 3u);
    // The two reports run side by side: the server may see them in either order.
    const bool putFirst = log[1].m_Method == "POST";
    // log[0] is the login, so the reports are entries 1 and 2; if the POST is not at 1, it is at
    // 2.
    const CLogged& put = log[putFirst ? 1 : 2];
    const CLogged& caps = log[putFirst ? 2 : 1];
    EXPECT_EQ(put.m_Method, "POST");
    EXPECT_EQ(put.m_Path, "/mp/put.php?type=devicecaps&id=0x10DE_0x322&gfx_vnd=4318&gfx_dev=802");
    EXPECT_EQ(put.m_Body, "caps");
    // Only the first 25 characters are compared, up to and including "id_os=0&", because the rest
    // depends on device and host values not set in this test.
    EXPECT_EQ(caps.m_Path.substr(0, 25), "/mp/gen_caps.php?id_os=0&");
    EXPECT_EQ(m_Master.m_FileTransfers.m_Count, 0u);

    // Padding goes left of the prefix; a vendor text replaces the vendor part.
    GetGfxDeviceInfo().m_VendorId = 0x5;
    m_Master.UploadDeviceCaps();
    // The vendor text changes the id alone; gfx_vnd still carries the number.
    CNetMasterServer::SetVendorText("acme");
    m_Master.UploadDeviceCaps();
    m_Master.Drain();
    const std::vector<std::string> paths = m_Fake.Paths();
    ASSERT_EQ(paths.size(), 5u);
    // The two uploads run side by side: the server may see them in either order.
    EXPECT_THAT(std::vector<std::string>(paths.begin() + 3, paths.end()),
                testing::UnorderedElementsAre("/mp/put.php?type=devicecaps&id=00x5_0x322&gfx_vnd=5&gfx_dev=802",
                                              "/mp/put.php?type=devicecaps&id=acme_0x322&gfx_vnd=5&gfx_dev=802"));
    // The device info outlives the fixture, whose destructor does not reset these two.
    GetGfxDeviceInfo().m_VendorId = 0;
    GetGfxDeviceInfo().m_DeviceId = 0;
}

TEST_F(NetMasterServer, EveryPageHasItsExactUrl)
{
    m_Fake.Answer("/mp/subscribe.php", "0");
    m_Fake.Answer("/mp/ident.php", "0;60;x;ip");
    m_Fake.Answer("/mp/live.php", "0;60");
    m_Fake.Answer("/mp/gen_caps.php", "0");
    m_Fake.Answer("/mp/put.php", "0");
    m_Fake.Answer("/mp/gfx_perf.php", "0");
    const std::string lang = CClassicI18n::Get().GetLanguageCode();

    // Login and passwords lose blanks and signs: "pl ay<er>" is sent as "player", "se&cret" as
    // "secret", "new!pass" as "newpass". The other fields keep theirs escaped, so "a&b" becomes
    // "a%26b". The city gets a capital first letter and the email address loses its outer blanks.
    m_Master.m_Login = "pl ay<er>";
    m_Master.m_Pass = "se&cret";
    m_Master.m_SubscribeAge = 30;
    m_Master.m_SubscribeLevel = 2;
    m_Master.m_SubscribeCountry = " united  states ";
    m_Master.m_SubscribeBigCity = "new york";
    m_Master.m_SubscribeGroup = "a&b";
    m_Master.m_Email = " me@example.org ";
    m_Master.Subscribe();
    m_Master.Drain();
    // With this flag the page gets just mailaccount and the language, none of the profile fields.
    m_Master.m_MailAccountOnly = 1;
    m_Master.Subscribe();
    m_Master.Drain();
    m_Master.m_MailAccountOnly = 0;
    m_Master.m_NewPass = "new!pass";
    m_Master.UpdateProfile();
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_SubscribeDone, 3u);

    m_Master.m_Nickname = "Nick name&";
    // With the two-letter name and no group password, the login must carry neither data4 nor
    // data5. With "grp" and "gp$" it carries both, the password cleaned to "gp".
    m_Master.m_PrivateGroupName = "ab";
    m_Master.Connect();
    m_Master.Drain();
    m_Master.m_PrivateGroupName = "grp";
    m_Master.m_PrivateGroupPass = "gp$";
    m_Master.Connect();
    m_Master.Drain();

    m_Own.m_Value = 0x1234;
    // A host sends its private, full and race values. A player who is not hosting sends the
    // server's name instead. The logins above left the client connected, without which no
    // heartbeat goes out.
    m_Own.m_Host = true;
    m_Master.SendAlive(1000);
    m_Master.Drain();
    m_Own.m_Host = false;
    m_Own.m_ServerName = "a&b#c d";
    m_Master.SendAlive(2000);
    m_Master.Drain();

    CSystemHostInfo& host = GetHostInfo();
    CSystemGfxDeviceInfo& gfx = GetGfxDeviceInfo();
    // GetHostInfo returns a reference to shared data, so a copy is kept and put back once the
    // requests are done.
    const CSystemHostInfo savedHost = host;
    host.m_OsId = 0;
    host.m_CpuKind = 3;
    host.m_CpuMhz = 2400;
    host.m_PhysicalMemory = 8192;
    gfx.m_VendorId = 4318;
    gfx.m_DeviceId = 802;
    gfx.m_DriverVersionLow = 7;
    gfx.m_DriverVersionHigh = 8;
    gfx.m_ShaderLevel = 3;
    gfx.m_PixelShaderMinor = 1;
    gfx.m_VideoMemory = 256;
    gfx.m_Description = "Card 9000 & co";
    m_Master.SendSystemCaps();
    gfx.m_GpuPerf = CSystemGpuPerf();
    // Only with bit 0 set and bit 2 clear is one report expected. Values have three significant
    // digits, so 12345 is sent as 1.23e+04.
    gfx.m_GpuPerf.m_Flags = 1;
    gfx.m_GpuPerf.m_Geom = 1.5f;
    gfx.m_GpuPerf.m_PArith11 = 12345.f;
    gfx.m_GpuPerf.m_Aniso16 = 0.25f;
    m_Master.SendGfxPerf();
    gfx.m_GpuPerf.m_Flags = 1 | 4; // bit 2: not sent
    m_Master.SendGfxPerf();
    // CBF43926 is the well-known CRC-32 check value of these nine digits. The size passed is 9,
    // which leaves out the terminating zero.
    const char data[] = "123456789";
    const CNetMasterServer::CExtraPair pairs[] = {{"name", "my file"}, {"k&", "v=1"}};
    CNetMasterServerFileTransfer* put = m_Master.PutFile("replay", "42", 9, data, true, pairs, 2);
    ASSERT_NE(put, nullptr);
    // The pair called "name" also names the transfer, unescaped. This is checked before Drain,
    // because the client drops its reference when the upload ends and the test holds none of its
    // own.
    EXPECT_EQ(Text(put->m_Name), "my file");
    m_Master.Drain();
    host = savedHost;
    gfx.m_Description = "";
    gfx.m_GpuPerf = CSystemGpuPerf();

    const std::vector<CLogged> log = m_Fake.Log();
    const std::vector<std::string> expected = {
        "/mp/subscribe.php?login=player&password=secret&age=30&country=+united++states+&bigcity=New+york&group=a%26b"
        "&level=2&email=me@example.org",
        "/mp/subscribe.php?mailaccount=1&lang=" + lang,
        "/mp/subscribe.php?login=player&password=secret&age=30&country=+united++states+&bigcity=New+york&group=a%26b"
        "&level=2&email=me@example.org&passnew2=newpass",
        "/mp/ident.php?login=player&password=secret&nick=Nick+name%26&lang=" + lang + "&ver=1.0+beta",
        "/mp/ident.php?login=player&password=secret&nick=Nick+name%26&lang=" + lang +
            "&ver=1.0+beta&data4=grp&data5=gp",
        "/mp/live.php?desc=" + Text(m_Own.m_Desc) + "&ishost=1&isprivate=1&isfull=0&race=3",
        "/mp/live.php?desc=" + Text(m_Own.m_Desc) + "&ishost=0&server=a%26b%23c+d",
        "/mp/gen_caps.php?id_os=0&gfx_vnd=4318&gfx_dev=802&gfx_drvl=7&gfx_drvh=8&gfx_gen=3&gfx_sub=1&gfx_mem=256"
        "&gfx_desc=Card+9000+%26+co&id_cpu=3&cpu_mhz=2400&sys_mem=8192",
        "/mp/gfx_perf.php?vnd=4318&dev=802&geom=1.5&p_arit11=1.23e+04&p_arit20=0&p_texd11=0&aniso1=0&aniso2=0"
        "&aniso4=0&aniso8=0&aniso16=0.25",
        "/mp/put.php?type=replay&id=42&checksum=CBF43926&name=my+file&k%26=v%3d1",
    };
    // Requests run side by side, so the server may see them in another order.
    std::vector<std::string> paths;
    for (const CLogged& logged : log)
    {
        paths.push_back(logged.m_Path);
        if (logged.m_Path.rfind("/mp/put.php", 0) == 0)
        {
            EXPECT_EQ(logged.m_Method, "POST");
            EXPECT_EQ(logged.m_Body, "123456789");
        }
        else
            EXPECT_EQ(logged.m_Method, "GET") << logged.m_Path;
    }
    // The match is exact in number as well, so the second performance report would fail it if it
    // were sent.
    EXPECT_THAT(paths, testing::UnorderedElementsAreArray(expected));
    // The expected heartbeat URLs are built from m_Desc itself, so they would also match if it
    // were empty; this check rules that out.
    EXPECT_FALSE(m_Own.m_Desc.IsEmpty());
}

TEST_F(NetMasterServer, Heartbeat)
{
    // Connected by hand, so that the heartbeats are the only requests in the log.
    m_Master.m_IsConnected = 1;
    m_Master.m_RefreshPeriod = 0;
    // The three answers are used in turn: a new period of 30 seconds, an unreadable answer, which
    // sets error 8 but keeps the connection, and code 5, which ends it.
    m_Fake.Answer("/mp/live.php", "0;30");
    m_Fake.Answer("/mp/live.php", "x");
    m_Fake.Answer("/mp/live.php", "5");
    m_Master.SendAlive(1000);
    // With a period of 0 the next beat is set 60000 ms ahead: 1000 + 60000. Once the server has
    // given 30 seconds, 2000 leads to 32000.
    EXPECT_EQ(m_Master.m_NextAliveTime, 61000u);
    // Counted before Drain: OnAlive runs when the heartbeat is sent, not when it is answered.
    EXPECT_EQ(m_Master.m_Alive, 1u);
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_IsConnected, 1u);
    EXPECT_EQ(m_Master.m_RefreshPeriod, 30000u);
    m_Master.SendAlive(2000);
    EXPECT_EQ(m_Master.m_NextAliveTime, 32000u);
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_ReturnedError, 8u);
    EXPECT_EQ(m_Master.m_IsConnected, 1u);
    m_Master.SendAlive(3000);
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_ReturnedError, 5u);
    EXPECT_EQ(m_Master.m_IsConnected, 0u);
    m_Master.SendAlive(4000); // not connected: nothing
    m_Master.m_IsConnected = 1;
    m_Master.m_OwnHost = nullptr;
    m_Master.SendAlive(5000); // no own game: nothing
    m_Master.Drain();
    EXPECT_EQ(m_Fake.Log().size(), 3u);
    EXPECT_EQ(m_Master.m_Alive, 3u);

    // A login installs the owner's heartbeat command, when there is one.
    m_Master.m_OwnHost = &m_Own;
    Login("0;60;x;ip");
    // The login sets the time left by the earlier heartbeats back to 0.
    EXPECT_EQ(m_Master.m_NextAliveTime, 0u);
    CMwCmdFastCall* beat = MwNewFastCall<&CTestMaster::Beat>(&m_Master);
    // The test's own reference keeps the command in existence while the client points to it. The
    // command is bound to m_Master, so it is uninstalled before that reference is released, and
    // the pointer is cleared afterwards.
    beat->AddRef();
    beat->SelectBuffer(kMwCmdBufferSystemFrame);
    m_Master.m_AliveCmd = beat;
    m_Fake.ClearAnswers();
    Login("0;60;x;ip");
    EXPECT_TRUE(beat->IsInstalled());
    beat->Uninstall();
    beat->Release();
    m_Master.m_AliveCmd = nullptr;
}

// Base-63 text of a description: the u32, then the name.
std::string Desc(u32 value, const std::string& name)
{
    // The archive lives in an inner scope, so it is finished before the buffer's data and size are
    // read.
    CClassicMemoryBuffer buffer;
    {
        CNetBufferArchive archive(buffer, true);
        archive.Get().ArchiveU32s(&value);
        CClassicString text(name.c_str());
        archive.Get().ArchiveStrings(&text);
    }
    CClassicString out;
    out.EncodeBase63(buffer.GetData(), buffer.GetSize());
    return Text(out);
}

TEST_F(NetMasterServer, RefreshKeepsTheValidHostsOnly)
{
    // A description whose name length runs past the 64 bytes makes its host's reading throw.
    CClassicString hostile;
    // As little-endian numbers these are 1 and 65535. The value 1 would pass IsValid, so what
    // keeps this host out is its name length alone.
    const u8 bytes[8] = {1, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    hostile.EncodeBase63(bytes, 8);
    // Five descriptions, separated by a line end, a blank, a semicolon and a tab. Those with 7 and
    // 9 survive; the 130 letters, the value 0 and the overlong name must each be dropped without
    // ending the loop over the rest.
    const std::string answer = Desc(7, "seven") + "\n" + std::string(130, 'a') + " " + Desc(0, "invalid") + ";" +
                               Text(hostile) + "\t" + Desc(9, "nine");
    m_Fake.Answer("/mp/publi.php", answer);
    m_Fake.Answer("/mp/publi.php", "");
    m_Master.m_IsConnected = 1;
    m_Master.m_RefreshPeriod = 600000;
    m_Master.Refresh();
    m_Master.Refresh(); // within a quarter of the period: only the callback
    // The first refresh is still under way, so this one callback comes from the second call, which
    // sent nothing. The answer to the first brings the count to 2.
    EXPECT_EQ(m_Master.m_RefreshDone, 1u);
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_RefreshDone, 2u);
    EXPECT_EQ(m_Fake.Log().size(), 1u);
    ASSERT_EQ(m_Master.m_Hosts.m_Count, 2u);
    EXPECT_EQ(static_cast<CTestHost*>(m_Master.m_Hosts[0])->m_Value, 7u);
    EXPECT_EQ(Text(static_cast<CTestHost*>(m_Master.m_Hosts[0])->m_Name), "seven");
    EXPECT_EQ(static_cast<CTestHost*>(m_Master.m_Hosts[1])->m_Value, 9u);
    EXPECT_EQ(m_Master.m_Hosts[0]->GetRefCount(), 1u);

    // With a period of 0 the quarter-period window is gone as well, so this refresh is sent. Its
    // empty answer must empty the host list and replace the preset error 77 by 0.
    m_Master.m_LastRefreshTime = 1; // long ago
    m_Master.m_RefreshPeriod = 0;
    m_Master.m_ReturnedError = 77;
    m_Master.Refresh();
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_Hosts.m_Count, 0u);
    EXPECT_EQ(m_Master.m_ReturnedError, 0u);
    EXPECT_EQ(m_Master.m_RefreshDone, 3u);

    // An answer that starts with a delimiter gives one empty first token: no hosts.
    m_Fake.ClearAnswers();
    m_Fake.Answer("/mp/publi.php", "\n" + Desc(7, "seven"));
    m_Master.m_LastRefreshTime = 1;
    m_Master.Refresh();
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_Hosts.m_Count, 0u);
}

// File-wide because CountPut is registered with a null context and has nowhere else to count; each
// row sets it back to 0.
u32 s_PutCallbacks = 0;
void CountPut(void*, CNetMasterServerFileTransfer*)
{
    ++s_PutCallbacks;
}

TEST_F(NetMasterServer, PutAnswers)
{
    // The number at the start of the answer becomes the error, so "3;more" gives 3. Text without a
    // number and an empty answer both give 5, and status 500 gives 6 whatever the body says.
    const struct
    {
        const char* m_Answer;
        u32 m_Status;
        u32 m_Err;
    } cases[] = {{"0", 200, 0}, {"3;more", 200, 3}, {"x", 200, 5}, {"", 200, 5}, {"no", 500, 6}};
    for (const auto& c : cases)
    {
        m_Fake.ClearAnswers();
        m_Fake.Answer("/mp/put.php", c.m_Answer, c.m_Status);
        s_PutCallbacks = 0;
        CNetMasterServerFileTransfer* transfer = m_Master.PutFile("t", "i", 3, "abc", false, nullptr, 0);
        ASSERT_NE(transfer, nullptr);
        // The client lets go of the transfer when it ends. Without this reference the checks after
        // Drain would read a deleted object; the final count of 1 shows that only the test's
        // reference is left.
        transfer->AddRef();
        // Set after PutFile and still in time, because the transfer stays listed until Drain
        // handles the answer.
        transfer->SetCompletionCallback(nullptr, &CountPut);
        EXPECT_EQ(m_Master.m_FileTransfers.m_Count, 1u);
        EXPECT_EQ(transfer->m_Size, 3u);
        m_Master.Drain();
        EXPECT_EQ(transfer->m_Err, c.m_Err) << c.m_Answer;
        EXPECT_EQ(s_PutCallbacks, 1u);
        EXPECT_EQ(m_Master.m_FileTransfers.m_Count, 0u);
        EXPECT_EQ(transfer->GetRefCount(), 1u);
        transfer->Release();
    }
}

TEST_F(NetMasterServer, ReconnectingCancelsTheRequestsUnderWay)
{
    // The delay of 3.0 holds back the first login and the upload, so both are still open when the
    // second Connect comes; the second login is answered at once.
    m_Fake.Answer("/mp/ident.php", "0;60;x;ip", 200, 3.0);
    m_Fake.Answer("/mp/ident.php", "0;60;x;ip");
    m_Fake.Answer("/mp/put.php", "0", 200, 3.0);
    m_Master.Connect();
    CNetMasterServerFileTransfer* transfer = m_Master.PutFile("t", "i", 1, "a", false, nullptr, 0);
    ASSERT_NE(transfer, nullptr);
    // Cancelling makes the client drop the transfer, and m_Err is read after that.
    transfer->AddRef();
    m_Master.m_HttpClient->WaitRequests(300); // both sent, both waiting
    // Connect ends the old requests itself, before it returns: the checks that follow run without
    // a Drain.
    m_Master.Connect();
    // The first login ended as cancelled, the upload as failed, before the second login began.
    ASSERT_EQ(m_Master.m_ConnectDone.size(), 1u);
    EXPECT_EQ(m_Master.m_ConnectDone[0], kNetHttpCancelled);
    EXPECT_EQ(transfer->m_Err, kNetTransferHttpError);
    EXPECT_EQ(m_Master.m_FileTransfers.m_Count, 0u);
    transfer->Release();
    m_Master.Drain();
    EXPECT_EQ(m_Master.m_ConnectDone.size(), 2u);
    EXPECT_EQ(m_Master.m_ReturnedError, 0u);
    EXPECT_EQ(m_Master.m_IsConnected, 1u);
}

TEST_F(NetMasterServer, ClassesAreRegisteredWithTheirMembers)
{
    // The member counts are exact, so registering another member in one of these classes means
    // changing its row. None of them has a factory, hence creating one by its id must give null.
    const struct
    {
        u32 m_Id;
        u32 m_Members;
    } classes[] = {{kNetClassId_CNetMasterServer, 34}, {kNetClassId_CNetMasterHost, 1},
                   {kNetClassId_CNetMasterServerFileTransfer, 7}, {kNetClassId_CNetMasterServerSearchResult, 7},
                   {kNetClassId_CNetMasterServerInfo, 7}};
    for (const auto& c : classes)
    {
        CMwClassInfo* info = GetClassInfoById(c.m_Id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_MemberCount, c.m_Members);
        EXPECT_EQ(info->m_Factory, nullptr);
        EXPECT_EQ(CreateNodByClassId(c.m_Id), nullptr);
    }
    EXPECT_EQ(GetMemberInfoById(kNetMemberId_CNetMasterServer_SearchResults)->m_Name, std::string("SearchResults"));
    EXPECT_EQ(GetMemberInfoById(0x12014009), nullptr);

    // The parameter is set through an instance but lands in the class-wide version text, which the
    // fixture's destructor empties again.
    m_Master.SetParamFromString("GameVersion", CClassicStringInt("2.5"));
    EXPECT_EQ(Text(CNetMasterServer::GetVersionText()), "2.5");
    EXPECT_EQ(m_Master.SetParamFromString("IsConnected", CClassicStringInt("1")), 2u);
}

} // namespace
