/*
 * Shows the main window's picture and its row of buttons, and sends Configure, Help and Update to
 * their handlers; Play and Exit get none here and rely on the base dialog. The opening has a fixed
 * order: the picture comes first because the row is placed under it, then the language, because
 * the widest translated text sets the button width, and last the offer of an announced update.
 * SetTexts may be called again after a language change and ends with a fresh layout.
 */
#include "frontend/MainDlg.h"

#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndEdition.h"
#include "frontend/FrontEndText.h"
#include "frontend/HelpDlg.h"
#include "frontend/res/Art.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "platform/ui/MessageBox.h"
#include "system/SystemEngine.h"
#include "system/SystemRegistry.h"
#include "utilities/ClassicFormat.h"

#include <algorithm>

using namespace platform::ui;

namespace
{

// The order here is the order of the row from left to right; LayOut takes its button count from
// this array.
const int kButtons[] = {IDOK, IDC_MAIN_CONFIG, IDC_MAIN_HELP, IDC_MAIN_UPDATE, IDCANCEL};

} // namespace

CMainDlg::CMainDlg() : Dialog(kMainDlgTemplate), m_Icon(LoadIconResource(IDI_FRONTEND))
{
    On(IDC_MAIN_CONFIG, Notify::Clicked, [this] { OnConfig(); });
    On(IDC_MAIN_HELP, Notify::Clicked, [this] { OnHelp(); });
    On(IDC_MAIN_UPDATE, Notify::Clicked, [this] { CheckForUpdate(); });
}

bool CMainDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetIcon(m_Icon, true);
    SetIcon(m_Icon, false);
    m_Picture = LoadBitmapResource(IDB_FRONTEND);
    CFrontEndApp* app = GetFrontEndApp();
    SetWindowText(ToView(app->m_Title));
    if (!m_Picture.IsNull())
    {
        Picture picture = GetPicture(IDC_MAIN_PICTURE);
        picture.SetBitmap(m_Picture);
        // The dialog takes its size from the picture: at least as wide, the buttons below it.
        const Rect client = GetClientRect();
        const int p = picture.GetClientRect().Width();
        if (p > client.Width())
            SetClientSize(p, client.Height());
        // The width is read again because the dialog may just have been widened. A picture of 500
        // in a client area of 600 is placed at x = 50; in one widened from 400 to 500 it is placed
        // at 0.
        const int w = GetClientRect().Width();
        picture.SetPosition(w > p ? (w - p) / 2 : 0, 0);
    }
    if (CSystemEngine* system = CSystemEngine::Get())
        system->SelectLanguage(app->ConfigLanguage());
    SetTexts();
    // Comes last: a Yes runs the whole update check inside this call, with this dialog as owner
    // and in the language selected above.
    OfferAnnouncedUpdate();
    return true;
}

void CMainDlg::SetTexts()
{
    GetItem(IDOK).SetWindowText(Tr(u"Play"));
    GetItem(IDC_MAIN_CONFIG).SetWindowText(Tr(u"Configure"));
    GetItem(IDC_MAIN_HELP).SetWindowText(Tr(u"Help"));
    GetItem(IDC_MAIN_UPDATE).SetWindowText(Tr(u"Update"));
    GetItem(IDCANCEL).SetWindowText(Tr(u"Exit"));
    UpdateData(false);
    LayOut();
}

// One row of buttons of equal width below the picture, as wide as the widest text needs, spread
// evenly; the dialog grows when the row needs more room than the picture gives.
void CMainDlg::LayOut()
{
    // Converts 4 by 7 dialog units to pixels, so that the spacing follows the dialog's font.
    const Rect unit = MapDialogRect({0, 0, 4, 7});
    const int gap = unit.right;
    const int margin = unit.bottom;
    // The search starts from the present width of Play, so buttons never get narrower when
    // SetTexts runs again with shorter texts.
    int width = GetItem(IDOK).GetRect().Width();
    int height = GetItem(IDOK).GetRect().Height();
    for (int id : kButtons)
    {
        Control button = GetItem(id);
        width = std::max(width, button.GetIdealSize().Width());
    }
    const int count = static_cast<int>(sizeof kButtons / sizeof kButtons[0]);
    // The least width of the row, with a gap at both ends too: five buttons of 80 and gaps of 6
    // need 5 * 80 + 6 * 6 = 436.
    const int row = count * width + (count + 1) * gap;
    const Rect picture = GetItem(IDC_MAIN_PICTURE).GetRect();
    // Without a picture the row stays at the height where Play already is.
    const int top = m_Picture.IsNull() ? GetItem(IDOK).GetRect().top : picture.bottom + margin;
    const int clientWidth = std::max(GetClientRect().Width(), row);
    SetClientSize(clientWidth, top + height + margin);
    if (!m_Picture.IsNull())
        GetItem(IDC_MAIN_PICTURE).SetPosition(clientWidth > picture.Width() ? (clientWidth - picture.Width()) / 2 : 0, 0);
    // The space left over is shared among the gaps. With a client width of 500 and buttons of 80,
    // spare is 100 and the left edges start 16, 113, 210. Multiplying before dividing keeps the
    // rounding from adding up along the row.
    const int spare = clientWidth - count * width;
    for (int i = 0; i < count; ++i)
    {
        const int left = (spare * (i + 1)) / (count + 1) + i * width;
        GetItem(kButtons[i]).MoveWindow({left, top, left + width, top + height});
    }
}

// "PatchAvailable" holds the size in bytes of an update the server announced; 0 or not a number:
// nothing was announced.
void CMainDlg::OfferAnnouncedUpdate()
{
    CClassicString value;
    RegistryReadString("PatchAvailable", value, "0");
    u32 size = 0;
    if (!value.ParseUInt(size) || size == 0)
        return;
    CClassicString kilobytes;
    // Rounded up, so 1 byte shows as 1 and 1025 bytes as 2. The sum is made in 64 bits because
    // adding 1023 to a size near the 32-bit limit would wrap.
    kilobytes.SetInt(s32((u64(size) + 1023) / 1024), true);
    CClassicStringInt text;
    CClassicStringInt::Format1(text,
                               Tr(u"Last time you connected to game server, an update (%1 kBytes) was available.\n"
                                  u"Do you want to check for this update now ?"),
                               CClassicStringInt(kilobytes.GetView()));
    const CClassicStringInt caption(g_EditionId);
    if (MessageBox(this, ToView(text), ToView(caption), MB_YESNO) == IDYES)
        CheckForUpdate();
}

void CMainDlg::OnHelp()
{
    CHelpDlg help;
    help.DoModal();
}
