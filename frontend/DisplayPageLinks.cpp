// What the display page's Compatibility button opens: the display compatibility dialog, modally
// over the advanced settings that hold the page.
#include "frontend/DisplayCompatDlg.h"
#include "frontend/DisplayPage.h"

void RunDisplayCompatDlg(platform::ui::Dialog& page)
{
    CDisplayCompatDlg compat(page.GetParent() ? page.GetParent() : &page);
    compat.DoModal();
}
