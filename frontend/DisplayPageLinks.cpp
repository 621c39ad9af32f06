// What the display page's Compatibility button opens. Until the display compatibility dialog is
// part of the program, the button opens nothing.
#include "frontend/DisplayPage.h"

void RunDisplayCompatDlg(platform::ui::Dialog&) {}
