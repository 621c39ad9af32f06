/*
 * Carries one update check from the Update button to the opening of the downloaded file.
 * EditionUpdateSetup gathers the edition, ports, proxy login and root folder; a
 * CUpdateConversation then connects, asks what is available, asks the player, requests a download
 * and hands it to the download dialog. A finished download is saved through a check of its digest
 * and opened, after which the main dialog closes. The check and the download query share one
 * client and one request pointer, so each answer is parsed before the next query. Failed steps
 * show their own box, and the caller simply stops.
 */
#include "frontend/UpdateCheck.h"

#include "frontend/DownloadDlg.h"
#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndEdition.h"
#include "frontend/FrontEndText.h"
#include "frontend/MainDlg.h"
#include "frontend/UpdateProtocol.h"
#include "frontend/UpdateSave.h"
#include "platform/fs/Path.h"
#include "platform/http/Http.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MessageBox.h"
#include "system/SystemConfig.h"
#include "system/SystemEngine.h"
#include "system/SystemFids.h"
#include "system/SystemRegistry.h"

#include <string_view>

namespace
{

using platform::ui::Dialog;

constexpr u16 kHttpsPort = 443;
constexpr u16 kHttpPort = 80;
// WinINet's numbers for a host name that did not resolve and a connection that could not be made.
// Check compares them with the same field as HTTP statuses; those have three digits, so the two
// kinds cannot be confused.
constexpr u32 kNotResolved = 12007;
constexpr u32 kCannotConnect = 12029;

// What the server named and the check refuses (the player reads them under the error's first line).
constexpr const char* kBadHostText = "The update server named an invalid download host.";
constexpr const char* kBadNameText = "The update server named an unsafe file name.";
constexpr const char* kNoDigestText = "The update server gave no checksum for the file.";

// The edition's ports and CA file in the process's HTTP settings while the check runs: the
// clients connect to 443 and 80 as always, and the transport takes them where the edition says.
class CEditionRoutes
{
public:
    // The settings belong to the whole process. They are copied before any change and the
    // destructor puts that copy back, so every return from Run restores them; two such objects
    // must be nested, not overlap.
    explicit CEditionRoutes(const CUpdateSetup& setup) : m_Saved(platform::GetHttpSettings())
    {
        platform::HttpSettings settings = m_Saved;
        if (!setup.m_CaFile.empty())
            settings.caFile = setup.m_CaFile;
        const std::string host(setup.m_UpdateHost.Text(), setup.m_UpdateHost.Length());
        // An entry reads host, port, new host, new port. Port 8443 for host h gives
        // "h:443:h:8443", which redirects port 443 of this host and no other.
        if (setup.m_UpdatePort != kHttpsPort)
            Add(settings, host + ":443:" + host + ":" + std::to_string(setup.m_UpdatePort));
        // The empty host fields make the entry match any host and keep its name, as the download
        // host is not known until the server names it: port 8080 gives ":80::8080".
        if (setup.m_DownloadPort != kHttpPort)
            Add(settings, ":80::" + std::to_string(setup.m_DownloadPort));
        platform::SetHttpSettings(settings);
    }
    ~CEditionRoutes() { platform::SetHttpSettings(m_Saved); }
    CEditionRoutes(const CEditionRoutes&) = delete;
    CEditionRoutes& operator=(const CEditionRoutes&) = delete;

private:
    static void Add(platform::HttpSettings& settings, const std::string& entry)
    {
        // Entries are separated by commas, and those already in the saved settings stay in front.
        if (!settings.connectTo.empty())
            settings.connectTo += ',';
        settings.connectTo += entry;
    }
    platform::HttpSettings m_Saved;
};

// The failure text of a request, for the error box: the request's body, or the client's last
// error when the request could not even be opened.
CClassicStringInt FailureText(const CNetHttpClient& client, const CNetHttpResult* request)
{
    return UpdateAnswerText(request ? request->m_Body.GetView() : client.m_LastError.GetView());
}

// A report (action 3 or 4), waited for; its answer does not matter.
void Report(CNetHttpClient& client, u32 action, u32 downloadId, u32 seconds)
{
    // A request of its own, so that reporting leaves the conversation's m_Request alone.
    CNetHttpResult* request = nullptr;
    WaitRequestDone(client, UpdateReportPath(action, downloadId, seconds), request);
    ReleaseRequest(request);
}

const char* RefusalText(EUpdateDownloadAnswer answer)
{
    // AskDownload has ruled out the good and the malformed answer before it calls this, so the
    // default stands for the missing checksum. A new kind of refusal needs its own case, or the
    // player reads the checksum text.
    switch (answer)
    {
    case kUpdateAnswerBadHost:
        return kBadHostText;
    case kUpdateAnswerBadName:
        return kBadNameText;
    default:
        return kNoDigestText;
    }
}

std::string NativeFolder(const std::string& root)
{
    // Adds the slash only when it is missing: "GameData/" and "GameData" both give
    // "GameData/Download", and an empty root gives the relative "Download".
    std::string folder = root;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "Download";
}

// The conversation itself; the check's requests are released when it returns.
class CUpdateConversation
{
public:
    CUpdateConversation(Dialog* mainDialog, const CUpdateSetup& setup) : m_Main(mainDialog), m_Setup(setup) {}
    // The body runs before the members are destroyed, so the request is released while its client
    // still exists.
    ~CUpdateConversation() { ReleaseRequest(m_Request); }
    CUpdateConversation(const CUpdateConversation&) = delete;
    CUpdateConversation& operator=(const CUpdateConversation&) = delete;

    void Run();

private:
    void Error(const CClassicStringIntView& reply = CClassicStringIntView())
    {
        ShowUpdateError(m_Main, m_Setup.m_Edition, reply);
    }
    bool Check(CUpdateCheckAnswer& r_answer);
    bool AskDownload(CUpdateDownloadAnswer& r_answer);
    void Download(const CUpdateCheckAnswer& check, const CUpdateDownloadAnswer& download);
    void Install(CNetHttpResult& result, const CClassicString& fileName, const CUpdateDownloadAnswer& download,
                 u32 seconds);
    CClassicString CheckPath(u32 action) const;

    Dialog* m_Main;
    // A reference, not a copy: the setup must outlive the conversation. CheckForUpdate passes a
    // temporary, which lives until RunUpdateCheck has returned.
    const CUpdateSetup& m_Setup;
    CNetHttpClient m_Client; // the update client
    CNetHttpResult* m_Request = nullptr;
};

CClassicString CUpdateConversation::CheckPath(u32 action) const
{
    CClassicString version;
    // Read anew for each query; the default version stands in when the registry has none.
    RegistryReadString(CClassicStringView("Version"), version, CClassicStringView(kUpdateDefaultVersion));
    return UpdateCheckPath(action, m_Setup.m_Edition, CClassicStringView(CClassicI18n::Get().GetLanguageCode()),
                           version, CClassicStringView(kUpdateOs));
}

void CUpdateConversation::Run()
{
    m_Client.SetCredentials(m_Setup.m_UseProxy, m_Setup.m_ProxyLogin, m_Setup.m_ProxyPassword);
    if (m_Setup.m_UpdateHost.IsEmpty()) // an edition without update server: the check fails as for one out of reach
        return Error();
    // Must exist before the client connects, and lives until Run returns, so it also covers the
    // download dialog.
    const CEditionRoutes routes(m_Setup);
    if (!m_Client.ConnectToServer(m_Setup.m_UpdateHost, kHttpsPort))
        return Error();
    CUpdateCheckAnswer check;
    if (!Check(check))
        return;
    // Stored before the player is asked: after a No, the main dialog offers the update again at
    // its next opening. A size of zero ends an older announcement.
    RegistryWriteString(CClassicStringView("PatchAvailable"), check.m_SizeText);
    const CClassicStringInt description = UpdateAnswerText(check.m_Description);
    // Zero means there is nothing to download; the server's description then serves as the whole
    // message.
    if (check.m_Size == 0)
    {
        platform::ui::MessageBox(m_Main, ToView(description), Tr(u"Information (no download needed)"),
                                 platform::ui::MB_OK);
        return;
    }
    CClassicStringInt question;
    CClassicStringInt::Format2(question,
                               Tr(u"A new version of the game is available (%1 kBytes).\n%2\nDo you want to download "
                                  u"the update and upgrade the game ?\n"),
                               UpdateKilobytes(check.m_Size), description);
    if (platform::ui::MessageBox(nullptr, ToView(question), Tr(u"Download ?"), platform::ui::MB_YESNO) !=
        platform::ui::IDYES)
        return;
    CUpdateDownloadAnswer download;
    if (AskDownload(download))
        Download(check, download);
}

bool CUpdateConversation::Check(CUpdateCheckAnswer& r_answer)
{
    if (!WaitRequestDone(m_Client, CheckPath(kUpdateActionCheck), m_Request))
    {
        CClassicStringInt reply;
        // m_Request is null when the request could not even be opened; the error then counts as 0
        // and the text comes from the client's last error.
        const u32 error = m_Request ? m_Request->m_HttpError : 0;
        // Known causes get a translated hint: 404 or 12007 reads as no internet, 407 or 12029 as a
        // wrong proxy. Anything else, such as 500, shows the reply's own text.
        if (m_Request && (error == 404 || error == kNotResolved))
            reply = Tr(u"not connected to internet");
        else if (m_Request && (error == 407 || error == kCannotConnect))
            reply = Tr(u"bad proxy configuration");
        else
            reply = FailureText(m_Client, m_Request);
        Error(reply);
        return false;
    }
    if (!ParseUpdateCheckAnswer(m_Request->m_Body, r_answer))
    {
        Error();
        return false;
    }
    return true;
}

bool CUpdateConversation::AskDownload(CUpdateDownloadAnswer& r_answer)
{
    if (!WaitRequestDone(m_Client, CheckPath(kUpdateActionDownload), m_Request))
    {
        Error(FailureText(m_Client, m_Request));
        return false;
    }
    const EUpdateDownloadAnswer answer = ParseUpdateDownloadAnswer(m_Request->m_Body, r_answer);
    // Ends with the box alone, whereas a well-formed but refused download is also reported to the
    // server.
    if (answer == kUpdateAnswerMalformed)
    {
        Error();
        return false;
    }
    if (answer != kUpdateAnswerOk)
    {
        // The server handed out a download that is refused: it learns so, as of a failed one.
        Report(m_Client, kUpdateActionFailed, r_answer.m_DownloadId, 0);
        // The box comes after the report, so the server need not wait until the player closes it.
        Error(CClassicStringInt(RefusalText(answer)));
        return false;
    }
    return true;
}

void CUpdateConversation::Download(const CUpdateCheckAnswer& check, const CUpdateDownloadAnswer& download)
{
    CDownloadDlg dialog(download.m_DownloadId);
    dialog.m_Description = UpdateAnswerText(check.m_Description);
    CClassicStringInt::Format1(dialog.m_SizeText, Tr(u"File size is %1 kBytes."), UpdateKilobytes(check.m_Size));
    // The dialog borrows the update client by pointer and has a separate client for the file,
    // which comes from another host and needs the proxy login set again.
    dialog.m_UpdateClient = &m_Client;
    dialog.m_DownloadClient.SetCredentials(m_Setup.m_UseProxy, m_Setup.m_ProxyLogin, m_Setup.m_ProxyPassword);
    // Started before the dialog is shown, so a failed start gives just the error box.
    if (!dialog.StartDownload(download.m_Host, download.m_Path))
        return Error();
    const u64 start = UpdateClockMs();
    const int result = dialog.DoModal();
    // Whole seconds, rounded down: 12900 ms are reported as 12. The clock starts after the
    // download has been started and stops when the dialog closes.
    const u32 seconds = u32((UpdateClockMs() - start) / 1000);
    // OK alone is not enough; the request must also exist and be done. Everything else, a cancel
    // included, is reported as failed without a box. The result belongs to the dialog, so Install
    // has to run while the dialog object lives.
    if (result == platform::ui::IDOK && dialog.m_Result && dialog.m_Result->m_Status == kNetHttpDone)
        Install(*dialog.m_Result, dialog.m_FileName, download, seconds);
    else
        Report(m_Client, kUpdateActionFailed, download.m_DownloadId, seconds);
}

void CUpdateConversation::Install(CNetHttpResult& result, const CClassicString& fileName,
                                  const CUpdateDownloadAnswer& download, u32 seconds)
{
    std::string path;
    const CClassicString& body = result.m_Body;
    // Body and length go together because an update is binary data and may contain zero bytes. The
    // path is used below only after kUpdateSaved.
    const EUpdateSave saved = SaveVerifiedUpdate(NativeFolder(m_Setup.m_RootFolder),
                                                 std::string(fileName.Text(), fileName.Length()), body.Text(),
                                                 body.Length(), download.m_Digest, path);
    if (saved != kUpdateSaved)
    {
        Report(m_Client, kUpdateActionFailed, download.m_DownloadId, seconds);
        return Error();
    }
    Report(m_Client, kUpdateActionDone, download.m_DownloadId, seconds);
    // The update has been fetched, so the main dialog must not offer it again at its next opening.
    RegistryWriteString(CClassicStringView("PatchAvailable"), CClassicStringView("0"));
    CClassicStringInt shownPath;
    shownPath.AssignUtf8(CClassicStringView(path.c_str(), u32(path.size())));
    CClassicStringInt done;
    CClassicStringInt::Format1(done,
                               Tr(u"The new version of the game has been downloaded with success (in %1).\nThe "
                                  u"installation of this updgrade will begin now."),
                               shownPath);
    platform::ui::MessageBox(m_Main, ToView(done), Tr(u"Download done"), platform::ui::MB_OK);
    platform::ShellOpen(path);
    // Cancel rather than OK, because OK would make the application start the game just when its
    // update is being installed.
    if (m_Main)
        m_Main->EndDialog(platform::ui::IDCANCEL);
}

} // namespace

void RunUpdateCheck(Dialog* mainDialog, const CUpdateSetup& setup)
{
    CUpdateConversation conversation(mainDialog, setup);
    conversation.Run();
}

CUpdateSetup EditionUpdateSetup()
{
    CUpdateSetup setup;
    setup.m_Edition = g_EditionId;
    setup.m_UpdateHost = g_EditionUpdateHost;
    // The ports are narrowed to 16 bits, so the edition's values must not exceed 65535.
    setup.m_UpdatePort = u16(g_EditionUpdatePort);
    setup.m_DownloadPort = u16(g_EditionDownloadPort);
    setup.m_CaFile = g_EditionCaFile;
    // Without an application or settings the proxy fields keep the values a new setup has.
    if (const CFrontEndApp* app = GetFrontEndApp(); app && app->m_Config)
    {
        setup.m_UseProxy = app->m_Config->m_NetworkUseProxy != 0;
        setup.m_ProxyLogin = app->m_Config->m_NetworkProxyLogin;
        setup.m_ProxyPassword = app->m_Config->m_NetworkProxyPassword;
    }
    CClassicStringInt root;
    if (CSystemEngine* system = CSystemEngine::Get())
        if (CSystemFids* folder = system->GetRootFolder())
            folder->GetFullPath(root);
    // Covers a missing engine or root folder as well as a path that cannot be converted; the
    // assignment replaces whatever the conversion left.
    if (root.IsEmpty() || !platform::ToNativeForm(ToView(root), setup.m_RootFolder))
        setup.m_RootFolder = "GameData/"; // the root's place in the working folder
    return setup;
}

void CMainDlg::CheckForUpdate()
{
    RunUpdateCheck(this, EditionUpdateSetup());
}

void ShowUpdateError(Dialog* owner, const CClassicStringView& edition, const CClassicStringIntView& reply)
{
    CClassicStringInt text;
    CClassicStringInt::Format1(text, Tr(u"Check of %1 update failed !"), CClassicStringInt(edition));
    // A reply becomes a second line under the headline; an empty one, the default of the
    // conversation's Error, leaves the headline alone.
    if (reply.m_Length > 0)
    {
        // A copy is needed because text is the target of the next format call and cannot also be
        // its source.
        const CClassicStringInt first(text);
        CClassicStringInt::Format2(text, CClassicStringIntView(u"%1\n%2"), first, reply);
    }
    platform::ui::MessageBox(owner, ToView(text), Tr(u"Error"), platform::ui::MB_OK);
}
