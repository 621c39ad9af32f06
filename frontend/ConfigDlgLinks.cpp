// What the configuration dialog's Advanced button opens: the advanced settings, modally over it;
// their OK and their resets reload the configuration dialog from the settings.
#include "frontend/AdvancedDlg.h"
#include "frontend/ConfigDlg.h"

void RunAdvancedDlg(CConfigDlg& parent)
{
    CAdvancedDlg advanced(&parent, [&parent](CSystemConfig& config) { parent.LoadFromConfig(config); });
    advanced.DoModal();
}
