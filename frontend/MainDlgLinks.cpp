// What the main dialog's Configure and Update buttons open. Until the configuration dialog and
// the update check are part of the program, the buttons open nothing.
#include "frontend/MainDlg.h"

void CMainDlg::OnConfig() {}

void CMainDlg::CheckForUpdate() {}
