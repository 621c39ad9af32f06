// The whole update conversation against an HTTPS update server and an HTTP download server on
// 127.0.0.1 (certificates made for the suite), every box answered by the script, the installer's
// opener recorded.
#include "frontend/DownloadDlg.h"
#include "frontend/UpdateCheck.h"
#include "frontend/UpdateProtocol.h"
#include "frontend/res/Resource.h"
#include "objectmodel/MwEngine.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestDriver.h"
#include "system/SystemRegistry.h"
#include "FrontEndTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicI18n.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;
using http_test::TestServer;
using platform_test::ReadText;
using platform_test::ScopedEnv;
using platform_test::WriteText;

namespace
{

// The script recognises the main dialog by this id, both when it opens and as the owner of the
// information and error boxes.
constexpr int kMainId = 102;
constexpr int kUpdateButton = 1028;
constexpr ControlTemplate kMainControls[] = {
    {kUpdateButton, ControlKind::PushButton, u"Update", 7, 7, 60, 14},
    {IDOK, ControlKind::PushButton, u"Play", 80, 7, 60, 14},
};
constexpr DialogTemplate kMainTemplate(kMainId, u"Ostrel", 150, 30, 0, kMainControls);

// Stands for the main dialog: its Update button runs the check.
class CTestMainDlg : public Dialog
{
public:
    // The click handler keeps a reference to the setup, not a copy, so the setup must outlive the
    // dialog. RunCheck passes the fixture's m_Setup, which does.
    explicit CTestMainDlg(const CUpdateSetup& setup) : Dialog(kMainTemplate)
    {
        On(kUpdateButton, Notify::Clicked, [this, &setup] { RunUpdateCheck(this, setup); });
    }
};

// First line of the error boxes. Where the cause is known, a second line follows after a line
// break, which the cases append to this text.
const std::u16string kFailed = u"Check of Ostrel update failed !";

// Widens each char to one UTF-16 unit, which is right for ASCII only; a UTF-8 path would come out
// garbled.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Gives the SHA-256 as hex text, the form the last field of a download answer carries.
std::string Digest(const std::string& data)
{
    platform::Sha256Digest digest;
    platform::Sha256Of(data.data(), data.size(), digest);
    return platform::Sha256Hex(digest);
}

// Each test follows one order: Answer or OfferFile prepares what the servers say, NewScript starts
// the expected sequence, the expectations for boxes and dialogs are added in the order they must
// appear, and RunCheck plays it all. Only then are the registry, the request logs and the download
// folder examined.
class UpdateCheckTest : public frontend_test::FrontEndTest
{
protected:
    static void SetUpTestSuite()
    {
        // One set per process: ctest runs the tests of this suite side by side.
        s_Certificates = platform_test::FreshFolder("update_certificates." + std::to_string(getpid()));
        // The tests pick from this set by name: "valid" and "untrusted" for the servers, ca.pem
        // for the client.
        http_test::MakeCertificates(s_Certificates);
        ASSERT_TRUE(MwStartFramework()); // the clients' commands need the scheduler core
    }
    // The folder name holds the process id, so removing it leaves the certificates of a test
    // running in parallel alone.
    static void TearDownTestSuite()
    {
        MwShutdownFramework();
        std::filesystem::remove_all(s_Certificates);
    }

    void SetUp() override
    {
        // Must come first: m_Root and m_Game are used right below to place the servers' files and
        // the game folder.
        FrontEndTest::SetUp();
        m_Folder = m_Root;
        // Under this key the values land in registry/software/brask/ostrel.reg below m_Root, the
        // file that the first test empties between its cases.
        SetRegistryRootKey("Software\\Brask\\Ostrel");
        // Only the update server speaks TLS. The file itself travels over plain HTTP, so its
        // integrity rests on the digest that the update server sends.
        m_Update = std::make_unique<TestServer>(m_Folder, "update", http_test::TlsOptions(s_Certificates, "valid"));
        m_Download = std::make_unique<TestServer>(m_Folder, "download");
        m_Setup.m_Edition = "Ostrel";
        m_Setup.m_UpdateHost = "127.0.0.1";
        // The ports are asked of the running servers, so both must be constructed before the setup
        // can be completed.
        m_Setup.m_UpdatePort = m_Update->Port();
        m_Setup.m_DownloadPort = m_Download->Port();
        m_Setup.m_CaFile = s_Certificates + "/ca.pem";
        // Downloads are saved in the Download folder below this one, which is where DownloadFolder
        // looks.
        m_Setup.m_RootFolder = m_Game + "GameData/";
        // The spacing of progress reports is kept for the whole process. Without the reset, a
        // report sent in one test could hold back the first report of the next.
        ResetUpdateReportTurn();
        CClassicI18n::Get().Clear(); // the texts as the code has them
    }
    // The translations, the clock and the report turn are process-wide, so they are put back here
    // even when a test stopped early at a failed assertion.
    void TearDown() override
    {
        CClassicI18n::Get().Clear();
        SetUpdateClock(nullptr);
        ResetUpdateReportTurn();
        FrontEndTest::TearDown();
    }

    // Leaves the body and status of one action in files for the server, and can be called again
    // between checks to change the reply. The status need not be a number: "silent" stands for a
    // server that does not reply.
    void Answer(int action, const std::string& body, const std::string& status = "200")
    {
        WriteText(m_Folder + "/update/action" + std::to_string(action), body);
        WriteText(m_Folder + "/update/action" + std::to_string(action) + ".status", status);
    }

    // Action 1's answer for a file of the download server.
    void OfferFile(const std::string& query, const std::string& digest)
    {
        // The announced size is 300000 whatever the file's real size is, because ExpectOffer waits
        // for the 293 kBytes that follow from it.
        Answer(0, "0;300000;A better game");
        // The fields are status 0, download id 77, host, path and digest. The query tells the
        // download server how to behave, for example "size=300000&cut=150000", and is not part of
        // the saved name Setup.run.
        Answer(1, "0;77;127.0.0.1;files/Setup.run?" + query + ";" + digest);
    }

    // A script that starts with the main dialog, whose Update button the test presses.
    UiTestDriver& NewScript()
    {
        // A departure from the script is recorded as a failure without stopping the test. The
        // reference returned below is good until RunCheck, which destroys the driver.
        m_Driver = std::make_unique<UiTestDriver>([](const std::string& message) { ADD_FAILURE() << message; });
        m_Driver->ExpectDialog(kMainId, [](DialogDriver& d) {
            // The check runs inside this click, so the boxes and dialogs expected later in the
            // script appear before it returns.
            d.Click(kUpdateButton);
            // A successful update has already ended the main dialog. In the other outcomes it is
            // still open and must be closed here, or DoModal would not return.
            if (!d.Ended())
                d.Click(IDOK);
        });
        return *m_Driver;
    }

    // Runs the check from the main dialog's Update button; true when it ended the main dialog.
    bool RunCheck()
    {
        CTestMainDlg main(m_Setup);
        // The script itself closes the dialog with IDOK, so IDCANCEL can only come from the check
        // ending it.
        const bool ended = main.DoModal() == IDCANCEL;
        m_Driver.reset(); // what the script expected and did not come fails here
        return ended;
    }

    // Fits the offer made by "0;300000;A better game": 300000 / 1024 is 292.97, which rounds up to
    // 293. Unlike the error boxes, the offer has no owner window.
    void ExpectOffer(UiTestDriver& driver, int answer)
    {
        driver.ExpectBox(u"A new version of the game is available (293 kBytes).\nA better game\nDo you want to "
                         u"download the update and upgrade the game ?\n",
                         u"Download ?", MB_YESNO, answer, UiTestDriver::kNoOwner);
    }

    std::string Registry(const char* name)
    {
        CClassicString value;
        RegistryReadString(CClassicStringView(name), value, CClassicStringView("<none>"));
        return std::string(value.Text(), value.Length());
    }

    // The update server's requests, one line each.
    std::vector<std::string> UpdateRequests() const { return Lines(m_Update->Log()); }
    // Counts the lines containing the given part over the whole test so far. Tests that loop over
    // cases therefore take the count before a run and compare the difference.
    size_t CountRequests(const std::string& part) const
    {
        size_t n = 0;
        for (const std::string& line : UpdateRequests())
            n += line.find(part) != std::string::npos;
        return n;
    }
    bool DownloadRequested() const { return !m_Download->Log().empty(); }

    // With the error code passed in, a missing folder gives an empty range instead of an
    // exception, so "never created" and "empty" both return no names. The order of the names is
    // unspecified, which is harmless while at most one is expected.
    std::vector<std::string> DownloadFolder() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_Game + "GameData/Download", ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static std::string s_Certificates;
    std::string m_Folder; // the servers' folder
    // Declared before the servers, so it is constructed ahead of them and destroyed after them.
    http_test::CleanHttpEnvironment m_Clean;
    std::unique_ptr<TestServer> m_Update;
    std::unique_ptr<TestServer> m_Download;
    CUpdateSetup m_Setup;
    // Lives from NewScript to RunCheck; its destruction is what checks that the script was played
    // to its end.
    std::unique_ptr<UiTestDriver> m_Driver;
};

std::string UpdateCheckTest::s_Certificates;


} // namespace

// A readable answer stores its size as PatchAvailable, here "0" for no update, while a failed
// check stores nothing. None of these cases reaches a download, so each ends with a single box.
TEST_F(UpdateCheckTest, the_check_answer_and_its_failures_give_their_texts)
{
    struct Case
    {
        const char* what;
        std::string body, status;
        std::u16string text, caption; // empty: no box at all
        std::string patchAvailable;
    };
    // The size 99999999999 is refused because it does not fit 32 bits, whose largest value is
    // 4294967295. An HTTP status other than 200 adds a second line with the cause, whereas an
    // unreadable body gets the bare failure text.
    const Case cases[] = {
        {"up to date", "0;0;Up to date", "200", u"Up to date", u"Information (no download needed)", "0"},
        {"description in UTF-8", "0;0;\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e <b>x</b>", "200", u"Gr\u00FC\u00DFe <b>x</b>",
         u"Information (no download needed)", "0"},
        {"status 1", "1;123", "200", kFailed, u"Error", "<none>"},
        {"not an answer", "abc", "200", kFailed, u"Error", "<none>"},
        {"no size", "0", "200", kFailed, u"Error", "<none>"},
        {"a size no download can have", "0;99999999999;huge", "200", kFailed, u"Error", "<none>"},
        {"page missing", "", "404", kFailed + u"\nnot connected to internet", u"Error", "<none>"},
        {"proxy refused", "", "407", kFailed + u"\nbad proxy configuration", u"Error", "<none>"},
        {"server fault", "", "500", kFailed + u"\nRequest unknown Error: 500", u"Error", "<none>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteText(m_Root + "/registry/software/brask/ostrel.reg", "");
        Answer(0, c.body, c.status);
        UiTestDriver& driver = NewScript();
        driver.ExpectBox(c.text, c.caption, MB_OK, IDOK, kMainId);
        EXPECT_FALSE(RunCheck());
        EXPECT_EQ(Registry("PatchAvailable"), c.patchAvailable);
    }
    const std::vector<std::string> requests = UpdateRequests();
    // One request per case also proves that a failed check is not repeated.
    ASSERT_EQ(requests.size(), std::size(cases));
    // The log line starts with "GET ", four characters, so the search from position 4 finds the
    // space after the path and the cut keeps just method and path. The registry was emptied, so
    // the version sent is the default 0.0.1.0.
    EXPECT_EQ(requests[0].substr(0, requests[0].find(' ', 4)),
              "GET /patch/patch.php?action=0&game=Ostrel&lang=" + std::string(CClassicI18n::Get().GetLanguageCode()) +
                  "&version=0.0.1.0&os=Linux&protocol=2");
}

TEST_F(UpdateCheckTest, the_boxes_speak_the_language_of_the_translations)
{
    const std::string catalogue = ReadText(std::string(BRASK_FRONTEND_TRANSLATIONS) + "/de/de.mo");
    CClassicMemoryBuffer stream;
    stream.Write(catalogue.data(), u32(catalogue.size()));
    // Writing leaves the position at the end of the stream, so it goes back to the start before
    // LoadMo reads the catalogue.
    stream.Rewind();
    CClassicString loaded;
    ASSERT_TRUE(CClassicI18n::Get().LoadMo("de", &stream, loaded));
    struct Case
    {
        std::string body, status;
        std::u16string text, caption;
        unsigned type;
        int owner;
    };
    // The size reads 1 206 because 1234567 / 1024 is 1205.6, rounded up and grouped with a space
    // in this language too. The server's own text, "Schneller", is shown as sent.
    const Case cases[] = {
        {"0;1234567;Schneller", "200",
         u"Eine neue Version des Spiels ist verf\u00FCgbar (1 206 kByte).\nSchneller\nM\u00F6chten Sie das Update "
         u"herunterladen und das Spiel aktualisieren?\n",
         u"Herunterladen?", MB_YESNO, UiTestDriver::kNoOwner},
        {"", "404", u"Die Suche nach einem Update f\u00FCr Ostrel ist fehlgeschlagen!\nkeine Verbindung zum Internet",
         u"Fehler", MB_OK, kMainId},
    };
    for (const Case& c : cases)
    {
        Answer(0, c.body, c.status);
        // The offer is declined with IDNO, so both cases are over after one box and no download
        // answer is needed.
        NewScript().ExpectBox(c.text, c.caption, c.type, c.type == MB_OK ? IDOK : IDNO, c.owner);
        EXPECT_FALSE(RunCheck());
    }
    // The language sent to the server is that of the loaded catalogue, not just the language of
    // the boxes.
    EXPECT_NE(UpdateRequests()[0].find("&lang=de&"), std::string::npos);
}

TEST_F(UpdateCheckTest, no_host_connects_nowhere_and_unreachable_or_untrusted_servers_fail_clearly)
{
    {
        // An empty host means no check at all. The script expects nothing beyond the main dialog,
        // so a box of any kind would fail the test.
        m_Setup.m_UpdateHost = "";
        NewScript();
        EXPECT_FALSE(RunCheck());
    }
    {
        // The space makes this an invalid host name, which is reported with the bare failure text
        // and no cause.
        m_Setup.m_UpdateHost = "bad host";
        UiTestDriver& driver = NewScript();
        driver.ExpectBox(kFailed, u"Error", MB_OK, IDOK, kMainId);
        EXPECT_FALSE(RunCheck());
    }
    m_Setup.m_UpdateHost = "127.0.0.1";
    {
        // Has to stay in scope until the check has run, since its port is the one the client
        // tries. The refused connection gets the same second line as status 407.
        http_test::ClosedPort closed;
        m_Setup.m_UpdatePort = closed.Port();
        UiTestDriver& driver = NewScript();
        driver.ExpectBox(kFailed + u"\nbad proxy configuration", u"Error", MB_OK, IDOK, kMainId);
        EXPECT_FALSE(RunCheck());
    }
    {
        // A server that never answers: the transfer's stall limit ends the wait.
        TestServer silent(m_Folder, "silent", http_test::TlsOptions(s_Certificates, "valid"));
        Answer(0, "", "silent");
        // Starts from the current settings so that only the stall limit changes; one second keeps
        // the wait short.
        platform::HttpSettings settings = platform::GetHttpSettings();
        settings.stallTimeoutS = 1;
        platform::SetHttpSettings(settings);
        m_Setup.m_UpdatePort = silent.Port();
        NewScript().ExpectBox(kFailed + u"\nFailed in async operation, Error: 12 002", u"Error", MB_OK, IDOK, kMainId);
        EXPECT_FALSE(RunCheck());
        // The settings are process-wide, and the one-second limit must not reach later transfers.
        platform::SetHttpSettings(platform::HttpSettings());
        // Takes the "silent" status away again, so that a later request in this test is not left
        // waiting.
        std::filesystem::remove(m_Folder + "/update/action0.status");
    }
    {
        // This server's certificate does not verify against ca.pem, so the conversation fails with
        // a different error number from the timeout above. Error numbers are grouped by thousands,
        // as sizes are.
        TestServer untrusted(m_Folder, "untrusted", http_test::TlsOptions(s_Certificates, "untrusted"));
        m_Setup.m_UpdatePort = untrusted.Port();
        UiTestDriver& driver = NewScript();
        driver.ExpectBox(kFailed + u"\nFailed in async operation, Error: 12 045", u"Error", MB_OK, IDOK, kMainId);
        EXPECT_FALSE(RunCheck());
    }
    EXPECT_TRUE(UpdateRequests().empty()) << "the silent and untrusted servers have logs of their own";
    EXPECT_EQ(Registry("PatchAvailable"), "<none>");
}

TEST_F(UpdateCheckTest, no_to_the_offer_keeps_the_announced_size_and_a_stored_version_stays_one_value)
{
    // The stored version holds printf formats and a parameter of its own. Used as a format it
    // would corrupt the path, and left unencoded its "&os=x" would add a second os parameter.
    RegistryWriteString(CClassicStringView("Version"), CClassicStringView("1.0 %s%n&os=x"));
    Answer(0, "0;1234567;Faster");
    UiTestDriver& driver = NewScript();
    driver.ExpectBox(u"A new version of the game is available (1 206 kBytes).\nFaster\nDo you want to download the "
                     u"update and upgrade the game ?\n",
                     u"Download ?", MB_YESNO, IDNO, UiTestDriver::kNoOwner);
    EXPECT_FALSE(RunCheck());
    // Declining keeps the announced size stored, so the update still counts as available.
    EXPECT_EQ(Registry("PatchAvailable"), "1234567");
    // The single request is the check; action 1 is not sent before the player has agreed.
    ASSERT_EQ(UpdateRequests().size(), 1u);
    EXPECT_NE(UpdateRequests()[0].find("&version=1.0+%25s%25n%26os%3dx&os=Linux&"), std::string::npos);
}

TEST_F(UpdateCheckTest, a_download_answer_that_is_malformed_or_names_unsafe_things_starts_nothing)
{
    // A correct digest, so that each case using it is refused for the one field it gets wrong.
    const std::string digest = Digest(http_test::Pattern(300000));
    struct Case
    {
        std::string answer;
        std::u16string text;
        // A report needs a download id. It is sent when the answer was read far enough to give id
        // 77 but its host, name or checksum was refused, and not when the answer as a whole was
        // malformed or failed.
        bool reported; // action 4 tells the server
        std::string status = "200";
    };
    const Case cases[] = {
        {"", kFailed + u"\nRequest unknown Error: 500", false, "500"},
        {"1;77;127.0.0.1;files/Setup.run;" + digest, kFailed, false},
        {"0;0;127.0.0.1;files/Setup.run;" + digest, kFailed, false},
        {"0;77;127.0.0.1", kFailed, false},
        {"0;77;127.0.0.1;files/Setup.run", kFailed + u"\nThe update server gave no checksum for the file.", true},
        {"0;77;127.0.0.1;files/Setup.run;12ab", kFailed + u"\nThe update server gave no checksum for the file.", true},
        {"0;77;127.0.0.1/x;files/Setup.run;" + digest, kFailed + u"\nThe update server named an invalid download host.",
         true},
        {"0;77;127.0.0.1;files/..;" + digest, kFailed + u"\nThe update server named an unsafe file name.", true},
        {"0;77;127.0.0.1;..\\..\\Setup.run;" + digest, kFailed + u"\nThe update server named an unsafe file name.", true},
        {"0;77;127.0.0.1;files/.profile;" + digest, kFailed + u"\nThe update server named an unsafe file name.", true},
        {"0;77;127.0.0.1;files/;" + digest, kFailed + u"\nThe update server named an unsafe file name.", true},
    };
    Answer(0, "0;300000;A better game");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        const size_t reports = CountRequests("action=4");
        Answer(1, c.answer, c.status);
        UiTestDriver& driver = NewScript();
        ExpectOffer(driver, IDYES);
        driver.ExpectBox(c.text, u"Error", MB_OK, IDOK, kMainId);
        EXPECT_FALSE(RunCheck());
        // The time is 0 because no download had begun when the answer was refused.
        EXPECT_EQ(CountRequests("action=4&id_download=77&protocol=2&time=0"), reports + (c.reported ? 1 : 0));
    }
    // The host, name and digest are all checked before the download server is contacted, so its
    // log stays empty.
    EXPECT_FALSE(DownloadRequested());
    EXPECT_TRUE(DownloadFolder().empty());
    EXPECT_EQ(Registry("PatchAvailable"), "300000");
}

TEST_F(UpdateCheckTest, a_verified_download_is_saved_reported_and_opened_and_the_front_end_closes)
{
    const std::string data = http_test::Pattern(300000);
    OfferFile("size=300000", Digest(data));
    m_Setup.m_UseProxy = true; // no proxy on the way: the login goes nowhere
    m_Setup.m_ProxyLogin = "player";
    m_Setup.m_ProxyPassword = "secret";
    UiTestDriver& driver = NewScript();
    ExpectOffer(driver, IDYES);
    // The handler only inspects the dialog and clicks nothing: the dialog closes by itself once
    // the file is complete.
    driver.ExpectDialog(IDD_DOWNLOAD, [](DialogDriver& d) {
        EXPECT_EQ(d.GetDialog().GetWindowText(), u"Download in progress, please wait...");
        EXPECT_EQ(d.GetDialog().GetItem(IDC_DOWNLOAD_DESCRIPTION).GetWindowText(), u"A better game");
        EXPECT_EQ(d.GetDialog().GetItem(IDC_DOWNLOAD_SIZE).GetWindowText(), u"File size is 293 kBytes.");
        d.CheckLayout();
        d.SavePicture(std::string(BRASK_SCREENS_DIR) + "/download.png");
    });
    const std::string path = m_Game + "GameData/Download/Setup.run";
    driver.ExpectBox(u"The new version of the game has been downloaded with success (in " + U16(path) +
                         u").\nThe installation of this updgrade will begin now.",
                     u"Download done", MB_OK, IDOK, kMainId);
    EXPECT_TRUE(RunCheck()) << "the main dialog ends as if cancelled: no game starts";
    EXPECT_TRUE(ReadText(path) == data) << "the file holds the bytes served";
    EXPECT_EQ(DownloadFolder(), std::vector<std::string>{"Setup.run"}) << "no temporary file is left";
    // Success replaces the 300000 stored by the check with 0, so the update is no longer
    // announced.
    EXPECT_EQ(Registry("PatchAvailable"), "0");
    EXPECT_EQ(ShellCalls(1), std::vector<std::string>{path});
    // The value of time is left out because this test runs on the real clock.
    EXPECT_EQ(CountRequests("action=3&id_download=77&protocol=2&time="), 1u);
    EXPECT_EQ(CountRequests("action=4"), 0u);
    // A "-" in the log means that the header was absent. The login must reach neither server,
    // since no proxy was used.
    for (const std::string& log : {m_Update->Log(), m_Download->Log()})
        for (const std::string& line : Lines(log))
            EXPECT_NE(line.find(" authorization=- proxy-authorization=-"), std::string::npos) << line;
}

TEST_F(UpdateCheckTest, a_tampered_cut_or_dropped_download_is_refused_reported_and_never_opened)
{
    const std::string data = http_test::Pattern(300000);
    const std::string path = m_Game + "GameData/Download/Setup.run";
    // A file of the same name is already in place, so the test can show that a failed download
    // does not overwrite it.
    WriteText(path, "the installer of an earlier update");
    struct Case
    {
        const char* what;
        std::string query, digest;
        bool errorBox; // nothing is shown for a download that failed in the dialog
    };
    // The tampered case serves the full length, but the digest is that of other data of equal
    // size, so only the checksum can reveal it. With "chunked" there is no Content-Length to
    // compare with, and the cut must still be noticed.
    const Case cases[] = {
        {"tampered", "size=300000", Digest(data.substr(1) + "x"), true},
        {"cut short of its length", "size=300000&cut=150000", Digest(data), false},
        {"dropped without a length", "size=300000&chunked=1&cut=150000", Digest(data), false},
        {"refused by the download server", "size=300000&status=404", Digest(data), true},
    };
    Answer(0, "0;300000;A better game");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t reports = CountRequests("action=4&id_download=77");
        OfferFile(c.query, c.digest);
        UiTestDriver& driver = NewScript();
        ExpectOffer(driver, IDYES);
        // A 404 is known before the download dialog opens, so the script must not expect the
        // dialog in that case.
        if (std::string(c.what) != "refused by the download server")
            driver.ExpectDialog(IDD_DOWNLOAD, [](DialogDriver&) {});
        if (c.errorBox)
            driver.ExpectBox(kFailed, u"Error", MB_OK, IDOK, kMainId);
        EXPECT_FALSE(RunCheck());
        // A download that could not start is not reported.
        const bool started = std::string(c.what) != "refused by the download server";
        EXPECT_EQ(CountRequests("action=4&id_download=77"), reports + (started ? 1 : 0));
    }
    // Neither the earlier file nor the folder has changed: the partial and rejected downloads left
    // nothing behind.
    EXPECT_EQ(ReadText(path), "the installer of an earlier update");
    EXPECT_EQ(DownloadFolder(), std::vector<std::string>{"Setup.run"});
    EXPECT_EQ(CountRequests("action=3"), 0u);
    EXPECT_EQ(Registry("PatchAvailable"), "300000");
    EXPECT_EQ(ReadText(m_ShellLog), "");
}

namespace
{
// File-level variables, because the clock is handed over as a plain function pointer and cannot
// capture test state.
u64 s_Now = 0;
// Counts the clock reads, from which the test can tell that the dialog's timer has ticked.
u32 s_ClockReads = 0;
u64 SteppedClock()
{
    ++s_ClockReads;
    return s_Now;
}
} // namespace

TEST_F(UpdateCheckTest, a_stalled_or_silent_download_can_be_cancelled_and_reports_progress_a_minute_apart)
{
    SetUpdateClock(&SteppedClock);
    // The clock is in milliseconds and moves only when the test moves it, so the spacing can be
    // checked without waiting a minute.
    s_Now = 1000000;
    // Stalled after half of its bytes: reports come at the first tick and then only after a minute.
    OfferFile("size=1000000&stall=500000", Digest(http_test::Pattern(1000000)));
    {
        UiTestDriver& driver = NewScript();
        ExpectOffer(driver, IDYES);
        driver.ExpectDialog(IDD_DOWNLOAD, [this](DialogDriver& d) {
            ASSERT_TRUE(d.WaitUntil([&] { return CountRequests("action=2") == 1; }, "the first report"));
            s_Now += 60000; // exactly a minute: no report yet
            // Three more clock reads show that ticks passed with the clock at exactly a minute.
            // Without this wait, the unchanged count could merely mean that no tick had come yet.
            const u32 reads = s_ClockReads;
            ASSERT_TRUE(d.WaitUntil([&] { return s_ClockReads >= reads + 3; }, "three ticks"));
            EXPECT_EQ(CountRequests("action=2"), 1u);
            s_Now += 1;
            ASSERT_TRUE(d.WaitUntil([&] { return CountRequests("action=2") == 2; }, "the second report"));
            // The figure counts the room of the pending read as well: (500000 + 16384) * 100 /
            // 1000000 is 51.6, truncated to 51.
            EXPECT_EQ(d.GetDialog().GetProgressBar(IDC_DOWNLOAD_PROGRESS).GetPos(), 51);
            d.Click(IDCANCEL);
        });
        EXPECT_FALSE(RunCheck());
    }
    EXPECT_EQ(CountRequests("action=2&id_download=77&protocol=2&progress=51"), 2u);
    // The clock moved 60001 ms while the dialog was open, which is reported in whole seconds as
    // 60. A cancelled download is reported with action 4, like a failed one.
    EXPECT_EQ(CountRequests("action=4&id_download=77&protocol=2&time=60"), 1u) << "the dialog was open a minute";

    // The server never answers: the dialog comes all the same, and Cancel ends it.
    SetUpdateClock(nullptr);
    OfferFile("size=1000", Digest(http_test::Pattern(1000)));
    // Replaces the answer OfferFile has just written: the new id 78 keeps this part's requests
    // apart from those logged for 77.
    WriteText(m_Folder + "/update/action1", "0;78;127.0.0.1;files/Setup.run?silent=1;" + Digest(http_test::Pattern(1000)));
    {
        UiTestDriver& driver = NewScript();
        ExpectOffer(driver, IDYES);
        driver.ExpectDialog(IDD_DOWNLOAD, [this](DialogDriver& d) {
            ASSERT_TRUE(d.WaitUntil([&] { return CountRequests("action=2&id_download=78") == 0; }, "nothing"));
            d.Click(IDCANCEL);
        });
        EXPECT_FALSE(RunCheck());
    }
    EXPECT_EQ(CountRequests("action=4&id_download=78"), 1u);
    // Checked after both cancels, so the half-received file of the first part must have been
    // removed too.
    EXPECT_TRUE(DownloadFolder().empty());
    EXPECT_EQ(ReadText(m_ShellLog), "");
}
