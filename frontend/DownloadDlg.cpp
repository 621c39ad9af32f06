/*
 * Runs one HTTP download behind a modal dialog, without a thread: the transfer advances only while
 * a method here pumps the client. StartDownload comes first and leaves the request in m_Result;
 * OnTimer then pumps it and ends the dialog on success or failure. The Cancel button and a failed
 * transfer both end in OnCancel.
 */
#include "frontend/DownloadDlg.h"

#include "frontend/FrontEndText.h"
#include "frontend/UpdateProtocol.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"

namespace
{
constexpr u32 kTickPumpMs = 100;
constexpr u32 kCancelPumpMs = 1000;
} // namespace

CDownloadDlg::CDownloadDlg(u32 idDownload, platform::ui::Dialog* parent)
    : Dialog(kDownloadDlgTemplate, parent), m_IdDownload(idDownload)
{
}

CDownloadDlg::~CDownloadDlg()
{
    ReleaseRequest(m_Result);
}

bool CDownloadDlg::StartDownload(const CClassicStringView& host, const CClassicStringView& path)
{
    if (!m_DownloadClient.ConnectToServer(host, -1))
        return false;
    const u64 deadline = UpdateClockMs() + kStartWaitMs;
    CNetHttpResult* request = m_DownloadClient.Get(path, false);
    ReleaseRequest(m_Result);
    if (!request)
        return false;
    // The page's own reference keeps the status and body readable until the destructor releases
    // it.
    request->AddRef();
    m_Result = request;
    // As waiting for the first kStartBytes would, stopping early so that a silent server meets
    // the dialog and its Cancel button.
    while (request->GetClient() && request->m_Body.Length() <= kStartBytes && UpdateClockMs() < deadline)
        m_DownloadClient.WaitRequests(kTickPumpMs);
    // On false the request stays in m_Result, and the destructor still releases it.
    return request->m_Status != kNetHttpError && UpdateFileName(path, m_FileName);
}

bool CDownloadDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetWindowText(Tr(u"Download in progress, please wait..."));
    SetTimer(kTimerId, kTimerMs);
    GetProgressBar(IDC_DOWNLOAD_PROGRESS).SetRange(0, 100);
    GetButton(platform::ui::IDCANCEL).SetWindowText(Tr(u"Cancel"));
    GetItem(IDC_DOWNLOAD_DESCRIPTION).SetWindowText(ToView(m_Description));
    GetItem(IDC_DOWNLOAD_SIZE).SetWindowText(ToView(m_SizeText));
    return true;
}

void CDownloadDlg::OnTimer(unsigned id)
{
    if (id != kTimerId || !m_Result)
        return;
    m_DownloadClient.WaitRequests(kTickPumpMs);
    // Tested before the missing client below, so that a finished request no longer attached to a
    // client counts as success.
    if (m_Result->m_Status == kNetHttpDone)
    {
        Dialog::OnOK();
        return;
    }
    if (m_Result->m_Status == kNetHttpError || !m_Result->GetClient())
    {
        OnCancel();
        return;
    }
    const u32 percent = UpdatePercent(m_Result->m_Body.Length(), m_Result->m_ExpectedSize);
    if (m_UpdateClient)
    {
        if (TakeUpdateReportTurn())
            m_UpdateClient->Get(UpdateProgressPath(m_IdDownload, percent), false); // not kept
        m_UpdateClient->Pump(); // the reports go out while the download runs
    }
    // At 0 percent the bar is left as it is.
    if (percent != 0)
        GetProgressBar(IDC_DOWNLOAD_PROGRESS).SetPos(int(percent));
}

void CDownloadDlg::OnCancel()
{
    // A request that has already left the client, as after some failures, is not closed again.
    if (m_Result && m_Result->GetClient() == &m_DownloadClient)
        m_DownloadClient.CloseRequest(m_Result);
    m_DownloadClient.WaitRequests(kCancelPumpMs);
    EndDialog(platform::ui::IDCANCEL);
}
