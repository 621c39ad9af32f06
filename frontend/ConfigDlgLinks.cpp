// What the configuration dialog's Advanced button opens. Until the advanced settings dialog is
// part of the program, the button stores the dialog's controls and opens nothing.
#include "frontend/ConfigDlg.h"

void RunAdvancedDlg(CConfigDlg&) {}
