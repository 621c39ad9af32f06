// What the main dialog's Configure button opens: the configuration dialog, modal, without parent.
#include "frontend/ConfigDlg.h"
#include "frontend/MainDlg.h"

void CMainDlg::OnConfig()
{
    CConfigDlg config;
    config.DoModal();
}
