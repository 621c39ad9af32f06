// The download dialog: fetches the update's file over HTTP while showing its progress. The update
// check makes it with the download id, sets its two texts and the update client, starts the
// download and runs it; a 500 ms window timer pumps the transfer. It ends with OK once the file
// has arrived (m_Result Done, its body the file) and with Cancel when the transfer failed or the
// player cancelled. Progress goes to the update server at most once a minute over all downloads
// of the run.
#pragma once

#include "net/NetHttp.h"
#include "platform/ui/Dialog.h"
#include "utilities/ClassicString.h"

class CDownloadDlg : public platform::ui::Dialog
{
public:
    static constexpr unsigned kTimerId = 0;
    static constexpr unsigned kTimerMs = 500;
    static constexpr u32 kStartBytes = 1000;
    // How long StartDownload waits for the answer to begin before the dialog takes over (where it
    // can be cancelled); a failure within it is one of the start.
    static constexpr u32 kStartWaitMs = 3000;

    explicit CDownloadDlg(u32 idDownload, platform::ui::Dialog* parent = nullptr);
    ~CDownloadDlg() override; // releases m_Result; the download client disconnects

    // Connects the download client to host on port 80 and starts the GET for path; false when
    // the connection cannot be set up, the request failed at once, or the path ends in no plain
    // file name (UpdateFileName), which m_FileName receives.
    bool StartDownload(const CClassicStringView& host, const CClassicStringView& path);

    CNetHttpClient* m_UpdateClient = nullptr; // for the progress reports; not owned
    CNetHttpClient m_DownloadClient;          // the update check gives it the proxy login
    CNetHttpResult* m_Result = nullptr;       // the download, with a reference of its own
    u32 m_IdDownload;
    CClassicString m_FileName;
    CClassicStringInt m_Description;          // 1047, the update's description
    CClassicStringInt m_SizeText;             // 1049, the size line

protected:
    bool OnInitDialog() override;
    void OnTimer(unsigned id) override;
    void OnCancel() override;
};
