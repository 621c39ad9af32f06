/*
 * Edits the compatibility settings of the display record through members that mirror the controls.
 * On opening, the display in use is loaded into the members and UpdateData(false) shows them; OK
 * reads the controls back and stores the members, but only outside safe mode. In safe mode the
 * safe display's values are shown for reading. Tables tie the switches and the labels to their
 * controls, so that one loop handles each group.
 */
#include "frontend/DisplayCompatDlg.h"

#include "frontend/DialogTexts.h"
#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndText.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwMemberInfo.h"
#include "platform/ui/DataExchange.h"
#include "system/SystemConfig.h"
#include "system/SystemConfigDisplay.h"

#include <charconv>
#include <cmath>

using namespace platform::ui;

namespace
{

constexpr u32 kColorDepthMemberId = 0x0B013006;
constexpr u32 kGpuSyncMemberId = 0x0B013016;
constexpr u32 kVertexProcessMemberId = 0x0B013018;

// The switches, in the order of the dialog's members.
struct Switch
{
    int id;
    u32 CSystemConfigDisplay::*setting;
};
// The row index is also the index in m_Switches for the exchange, loading and storing, so a new
// row needs an element there too.
const Switch kSwitches[] = {
    {IDC_COMPAT_DISABLE_SHADOW_BUFFER, &CSystemConfigDisplay::m_DisableShadowBuffer},
    {IDC_COMPAT_EMULATE_CURSOR, &CSystemConfigDisplay::m_EmulateCursorGDI},
    {IDC_COMPAT_OPTIMIZE_DYNA, &CSystemConfigDisplay::m_OptimizePartialDynaGeom},
    {IDC_COMPAT_IGNORE_CRASHES, &CSystemConfigDisplay::m_IgnoreDriverCrashes},
    {IDC_COMPAT_DISABLE_COLOR_MASK, &CSystemConfigDisplay::m_DisableColorWriteMask},
    {IDC_COMPAT_FULLSCREEN_GDI, &CSystemConfigDisplay::m_EnableFullscreenGDI},
    {IDC_COMPAT_DISABLE_ZBUFFER_RANGE, &CSystemConfigDisplay::m_DisableZBufferRange},
};

// Besides the labels, the table holds the captions of two check boxes and the two buttons.
const CDialogText kLabels[] = {
    {IDC_COMPAT_REFRESH_LABEL, u"Refresh rate"},
    {IDC_COMPAT_VSYNC_LABEL, u"Display VSync"},
    {IDC_COMPAT_COLOR_DEPTH_LABEL, u"Color depth"},
    {IDC_COMPAT_GPU_SYNC_LABEL, u"Cpu/Gpu synchro"},
    {IDC_COMPAT_VERTEX_LABEL, u"Vertex processing"},
    {IDC_COMPAT_AGP_LABEL, u"AGP Usage"},
    {IDC_COMPAT_SHADOW_BUFFER_LABEL, u"Disable ShadowBuffers"},
    {IDC_COMPAT_CURSOR_LABEL, u"Emulate cursor"},
    {IDC_COMPAT_OPTIMIZE_LABEL, u"Optimize dynamic geometry"},
    {IDC_COMPAT_CRASHES_LABEL, u"Ignore driver crashes"},
    {IDC_COMPAT_COLOR_MASK_LABEL, u"Disable ColorWriteMask"},
    {IDC_COMPAT_FULLSCREEN_GDI_LABEL, u"Enable Fullscreen GDI"},
    {IDC_COMPAT_ZBUFFER_RANGE_LABEL, u"Disable ZBufferRange"},
    {IDC_COMPAT_DISABLE_SHADOW_BUFFER, u"(to prevent graphic bugs)"},
    {IDC_COMPAT_OPTIMIZE_DYNA, u"(faster but prone to bugs)"},
    {IDOK, u"OK"},
    {IDCANCEL, u"Cancel"},
};

const CSystemConfig* Settings()
{
    return GetFrontEndApp() ? GetFrontEndApp()->m_Config : nullptr;
}

// Without settings this is false, so the controls are enabled, though OnOK then has nowhere to
// store them.
bool SafeMode()
{
    return Settings() && Settings()->m_IsSafeMode;
}

// With 3 values and 2 kept, selection 1 gives 1, while -1 or 3 gives 2.
u32 Kept(int selection, u32 count, u32 kept)
{
    return selection >= 0 && u32(selection) < count ? u32(selection) : kept;
}

// A member without a description counts as having no values, which makes Kept hold on to the
// stored setting.
u32 ValueCount(u32 memberId)
{
    const CMwMemberInfo* member = GetMemberInfoById(memberId);
    return member ? member->m_ValueCount : 0;
}

// A decimal integer; 0 for anything else.
u32 ParseRefreshRate(const std::u16string& text)
{
    // Spaces and tabs are dropped wherever they stand, so " 7 5" reads as 75. Characters beyond
    // ASCII become '?', which makes the parse fail instead of being cut down to some digit.
    std::string digits;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t')
            digits += c < 0x80 ? char(c) : '?';
    u32 value = 0;
    const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up: "60Hz" stops at the H and gives 0. Empty text, a minus sign
    // and a number too large for 32 bits give 0 as well.
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size() ? value : 0;
}

} // namespace

CDisplayCompatDlg::CDisplayCompatDlg(Dialog* parent) : Dialog(kDisplayCompatDlgTemplate, parent)
{
    On(IDC_COMPAT_AGP, Notify::Scroll, [this] { OnAgpSliderMove(); });
}

void CDisplayCompatDlg::DoDataExchange(DataExchange& dx)
{
    DDX_Text(dx, IDC_COMPAT_REFRESH_RATE, m_RefreshRate);
    DDX_Check(dx, IDC_COMPAT_VSYNC, m_VSync);
    DDX_CBIndex(dx, IDC_COMPAT_COLOR_DEPTH, m_ColorDepth);
    DDX_CBIndex(dx, IDC_COMPAT_GPU_SYNC, m_GpuSync);
    DDX_CBIndex(dx, IDC_COMPAT_VERTEX_PROCESS, m_VertexProcess);
    DDX_Slider(dx, IDC_COMPAT_AGP, m_AgpUse);
    for (size_t i = 0; i < sizeof kSwitches / sizeof kSwitches[0]; ++i)
        DDX_Check(dx, kSwitches[i].id, m_Switches[i]);
}

// Combos are filled and the slider's range is set before UpdateData(false), because the indices
// and the position refer to them.
bool CDisplayCompatDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetWindowText(Tr(u"|DialogTitle|Display compatibility"));
    const struct
    {
        int id;
        u32 memberId;
    } combos[] = {{IDC_COMPAT_GPU_SYNC, kGpuSyncMemberId},
                  {IDC_COMPAT_VERTEX_PROCESS, kVertexProcessMemberId},
                  {IDC_COMPAT_COLOR_DEPTH, kColorDepthMemberId}};
    for (const auto& c : combos)
        if (const CMwMemberInfo* member = GetMemberInfoById(c.memberId))
        {
            ComboBox combo = GetComboBox(c.id);
            FillEnumCombo(*member, combo, 0xFFFFFFFF);
        }
    GetTrackbar(IDC_COMPAT_AGP).SetRange(0, 100);

    const bool editable = !SafeMode();
    for (std::size_t i = 0; i < GetTemplate().controlCount; ++i)
    {
        const ControlTemplate& control = GetTemplate().controls[i];
        // Texts, the slider and the two buttons are left out of the switching, so they stay as
        // they are in safe mode. Moving the slider there updates the percentage, but OnOK does not
        // store it.
        if (control.kind != ControlKind::Text && control.kind != ControlKind::Trackbar && control.id != IDOK &&
            control.id != IDCANCEL)
            GetItem(control.id).EnableWindow(editable);
    }

    if (const CSystemConfig* config = Settings())
        if (const CSystemConfigDisplay* display = config->m_IsSafeMode ? config->m_DisplaySafe : config->m_Display)
            LoadFromDisplay(*display);
    SetDialogTexts(*this, kLabels);
    UpdateData(false);
    // Reads the slider, so it has to follow the UpdateData that positions it.
    OnAgpSliderMove();
    return true;
}

// Fills the members only; the caller shows them with UpdateData(false).
void CDisplayCompatDlg::LoadFromDisplay(const CSystemConfigDisplay& display)
{
    m_RefreshRate.clear();
    for (char c : std::to_string(display.m_RefreshRate))
        m_RefreshRate += char16_t(c);
    m_VSync = display.m_VSync != 0;
    m_ColorDepth = int(display.m_ColorDepth);
    m_GpuSync = int(display.m_GpuSync);
    m_VertexProcess = int(display.m_VertexProcess);
    // Rounded, so that a position stored and shown again is the same position.
    const long agp = std::lround(double(display.m_AgpUseFactor) * 100.0);
    // Keeps the position inside the slider's range: a factor of 1.3 gives 130 and ends at 100.
    m_AgpUse = int(agp < 0 ? 0 : agp > 100 ? 100 : agp);
    for (size_t i = 0; i < sizeof kSwitches / sizeof kSwitches[0]; ++i)
        m_Switches[i] = display.*kSwitches[i].setting != 0;
}

// Works from the members, so UpdateData(true) must have run before. A refresh rate that cannot be
// read is stored as 0.
void CDisplayCompatDlg::StoreToDisplay(CSystemConfigDisplay& display)
{
    display.m_RefreshRate = ParseRefreshRate(m_RefreshRate);
    display.m_VSync = m_VSync ? 1 : 0;
    // A list without a selection keeps the stored value.
    display.m_ColorDepth = Kept(m_ColorDepth, ValueCount(kColorDepthMemberId), display.m_ColorDepth);
    display.m_GpuSync = Kept(m_GpuSync, ValueCount(kGpuSyncMemberId), display.m_GpuSync);
    display.m_VertexProcess = Kept(m_VertexProcess, ValueCount(kVertexProcessMemberId), display.m_VertexProcess);
    float agp = float(m_AgpUse) * 0.01f;
    display.m_AgpUseFactor = agp < 0 ? 0.0f : agp > 1 ? 1.0f : agp;
    for (size_t i = 0; i < sizeof kSwitches / sizeof kSwitches[0]; ++i)
        display.*kSwitches[i].setting = m_Switches[i] ? 1 : 0;
}

// Takes the position from the slider itself, since m_AgpUse does not follow a move until the next
// UpdateData(true). A position of 40 shows as "40%".
void CDisplayCompatDlg::OnAgpSliderMove()
{
    CClassicStringInt text;
    text.AppendFormat("%d%%", GetTrackbar(IDC_COMPAT_AGP).GetPos());
    GetItem(IDC_COMPAT_AGP_PERCENT).SetWindowText(ToView(text));
}

void CDisplayCompatDlg::OnOK()
{
    CFrontEndApp* app = GetFrontEndApp();
    // In safe mode, or without a display record, OK just closes the dialog.
    if (app && app->m_Config && !app->m_Config->m_IsSafeMode && app->m_Config->m_Display)
    {
        // If the exchange fails, the dialog stays open and the record is untouched.
        if (!UpdateData(true))
            return;
        StoreToDisplay(*app->m_Config->m_Display);
    }
    EndDialog(IDOK);
}
