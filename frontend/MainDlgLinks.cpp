// What the main dialog's Configure button opens. Until the configuration dialog is part of the
// program, the button opens nothing.
#include "frontend/MainDlg.h"

void CMainDlg::OnConfig() {}
