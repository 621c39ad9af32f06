// The advanced settings dialog and its five tab pages. Each page fills the display area of the
// dialog's tab control; its check boxes carry no text of their own, the label beside them does.
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"

using namespace platform::ui;

namespace
{

// Each row gives id, kind, text, x, y, width, height and, where needed, a style. The tab control
// and Cancel both end at x = 303, which leaves the same margin of 7 on the right of the 310-wide
// dialog as on the left; the buttons end at 261, 7 above the bottom. The reset button here has the
// same caption as the one on the pages but its own id, so the two can be told apart only by id.
constexpr ControlTemplate kAdvancedControls[] = {
    {IDC_ADVANCED_TAB, ControlKind::TabControl, nullptr, 7, 7, 296, 232},
    {IDC_ADVANCED_RESET_ALL, ControlKind::PushButton, u"Reset to defaults", 7, 246, 100, 15},
    {IDOK, ControlKind::PushButton, u"Ok", 163, 246, 66, 15, BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 237, 246, 66, 15},
};

// Labels on the left, their control on the right.
constexpr short kLabelX = 8, kLabelW = 106, kFieldX = 118;
// The reset button has one place on all pages, so it does not jump when the tab changes. It ends
// at x = 280, the right edge that the widest controls keep to, and at y = 204, just inside the
// page height of 206. Page content has to end above y = 190.
constexpr short kPageResetX = 186, kPageResetY = 190, kPageResetW = 94;

// This page has its own columns, 10 and 114, inside a group box that ends at y = 186. Combo rows
// are 14 apart while their heights run from 60 to 90, so, as in Windows dialog templates, the
// height includes the opened list and does not mean that rows collide. The depth row holds a combo
// box and an edit at the same spot (114, 126), both hidden at first: code must show at most one of
// them and supply the label's text, which is null here. Labels sit 2 below the top of their combo
// box and 1 below that of their check box.
constexpr ControlTemplate kDisplayControls[] = {
    {IDC_DISPLAY_DEVICE, ControlKind::Text, nullptr, 4, 4, 196, 8},
    {IDC_DISPLAY_MEMORY, ControlKind::Text, nullptr, 204, 4, 76, 8, SS_RIGHT},
    {IDC_DISPLAY_CUSTOMIZE, ControlKind::CheckBox, nullptr, 6, 17, 10, 10},
    {IDC_DISPLAY_CUSTOMIZE_LABEL, ControlKind::Text, u"Customize", 18, 18, 76, 8},
    {IDC_DISPLAY_PRESET_LABEL, ControlKind::Text, u"Preset", 98, 18, 44, 8},
    {IDC_DISPLAY_PRESET, ControlKind::ComboBox, nullptr, 146, 16, 134, 90},
    {IDC_DISPLAY_GROUP, ControlKind::GroupBox, nullptr, 4, 30, 276, 156},
    {IDC_DISPLAY_SHADER_LABEL, ControlKind::Text, u"Shader quality", 10, 44, 100, 8},
    {IDC_DISPLAY_SHADER, ControlKind::ComboBox, nullptr, 114, 42, 120, 70},
    {IDC_DISPLAY_TEXTURES_LABEL, ControlKind::Text, u"Texture quality", 10, 58, 100, 8},
    {IDC_DISPLAY_TEXTURES, ControlKind::ComboBox, nullptr, 114, 56, 120, 70},
    {IDC_DISPLAY_FILTERING_LABEL, ControlKind::Text, u"Max filtering", 10, 72, 100, 8},
    {IDC_DISPLAY_FILTERING, ControlKind::ComboBox, nullptr, 114, 70, 120, 90},
    {IDC_DISPLAY_ANTIALIASING_LABEL, ControlKind::Text, u"Antialiasing", 10, 86, 100, 8},
    {IDC_DISPLAY_ANTIALIASING, ControlKind::ComboBox, nullptr, 114, 84, 120, 70},
    {IDC_DISPLAY_SHADOWS_LABEL, ControlKind::Text, u"Shadows", 10, 100, 100, 8},
    {IDC_DISPLAY_SHADOWS, ControlKind::ComboBox, nullptr, 114, 98, 120, 80},
    {IDC_DISPLAY_ZCLIP_LABEL, ControlKind::Text, u"Limit depth", 10, 114, 100, 8},
    {IDC_DISPLAY_ZCLIP, ControlKind::ComboBox, nullptr, 114, 112, 120, 60},
    {IDC_DISPLAY_DEPTH_LABEL, ControlKind::Text, nullptr, 10, 128, 100, 8},
    {IDC_DISPLAY_ZCLIP_AUTO, ControlKind::ComboBox, nullptr, 114, 126, 120, 60, WS_HIDDEN},
    {IDC_DISPLAY_ZCLIP_BLOCKS, ControlKind::Edit, nullptr, 114, 126, 50, 12, WS_HIDDEN},
    {IDC_DISPLAY_WATER_GEOM, ControlKind::CheckBox, nullptr, 10, 143, 10, 10},
    {IDC_DISPLAY_WATER_GEOM_LABEL, ControlKind::Text, u"Water geometry", 22, 144, 116, 8},
    {IDC_DISPLAY_WATER_COMPLEX, ControlKind::CheckBox, nullptr, 144, 143, 10, 10},
    {IDC_DISPLAY_WATER_COMPLEX_LABEL, ControlKind::Text, u"Complex water", 156, 144, 118, 8},
    {IDC_DISPLAY_POSTFX, ControlKind::CheckBox, nullptr, 10, 157, 10, 10},
    {IDC_DISPLAY_POSTFX_LABEL, ControlKind::Text, u"PostProcess FXs", 22, 158, 116, 8},
    {IDC_DISPLAY_FX_COLORS, ControlKind::CheckBox, nullptr, 10, 171, 10, 10},
    {IDC_DISPLAY_FX_COLORS_LABEL, ControlKind::Text, u"Force Dynamic Colors", 22, 172, 116, 8},
    {IDC_DISPLAY_FX_BLUR, ControlKind::CheckBox, nullptr, 144, 171, 10, 10},
    {IDC_DISPLAY_FX_BLUR_LABEL, ControlKind::Text, u"Force Motion Blur", 156, 172, 118, 8},
    {IDC_DISPLAY_COMPATIBILITY, ControlKind::PushButton, u"Compatibility", 4, kPageResetY, 94, 14},
    {IDC_PAGE_RESET, ControlKind::PushButton, u"Reset to defaults", kPageResetX, kPageResetY, kPageResetW, 14},
};

// Combo rows are 18 apart, with each label 2 lower than its box so that the texts line up. Labels
// end at 8 + 106 = 114, leaving 4 before the field column at 118. A check box is 10 wide and its
// label starts 12 to the right of it, a gap of 2. The speakers box has the tallest list, 120
// against 70 for the others.
constexpr ControlTemplate kAudioControls[] = {
    {IDC_AUDIO_QUALITY_LABEL, ControlKind::Text, u"|Audio|Quality", kLabelX, 10, kLabelW, 8},
    {IDC_AUDIO_QUALITY, ControlKind::ComboBox, nullptr, kFieldX, 8, 150, 70},
    {IDC_AUDIO_ACCELERATION_LABEL, ControlKind::Text, u"|Audio|Acceleration", kLabelX, 28, kLabelW, 8},
    {IDC_AUDIO_ACCELERATION, ControlKind::ComboBox, nullptr, kFieldX, 26, 150, 70},
    {IDC_AUDIO_QUALITY_3D_LABEL, ControlKind::Text, u"|Audio|3d quality(soft)", kLabelX, 46, kLabelW, 8},
    {IDC_AUDIO_QUALITY_3D, ControlKind::ComboBox, nullptr, kFieldX, 44, 150, 70},
    {IDC_AUDIO_SPEAKERS_LABEL, ControlKind::Text, u"|Audio|Speakers", kLabelX, 64, kLabelW, 8},
    {IDC_AUDIO_SPEAKERS, ControlKind::ComboBox, nullptr, kFieldX, 62, 150, 120},
    {IDC_AUDIO_EAX, ControlKind::CheckBox, nullptr, kLabelX, 81, 10, 10},
    {IDC_AUDIO_EAX_LABEL, ControlKind::Text, u"|Audio|Enable EAX", kLabelX + 12, 82, 150, 8},
    {IDC_PAGE_RESET, ControlKind::PushButton, u"Reset to defaults", kPageResetX, kPageResetY, kPageResetW, 14},
};

// The fullest page: edit rows are mostly 16 apart, and the last field ends at 166 + 12 = 178, only
// 12 above the reset button, so another row does not fit without moving others. The forced address
// and its port share a row: the address ends at 118 + 100 = 218 and the port starts at 222 and
// ends at 262, level with the proxy fields. The download url is wider and runs to 280. ES_PASSWORD
// hides what is typed in the password box on screen only; the text read from it is still plain.
constexpr ControlTemplate kNetworkControls[] = {
    {IDC_NETWORK_SERVER_PORT_LABEL, ControlKind::Text, u"Server Port", kLabelX, 8, kLabelW, 8},
    {IDC_NETWORK_SERVER_PORT, ControlKind::Edit, nullptr, kFieldX, 6, 50, 12},
    {IDC_NETWORK_CLIENT_PORT_LABEL, ControlKind::Text, u"Client Port", kLabelX, 24, kLabelW, 8},
    {IDC_NETWORK_CLIENT_PORT, ControlKind::Edit, nullptr, kFieldX, 22, 50, 12},
    {IDC_NETWORK_LOCAL_ADDRESS, ControlKind::CheckBox, nullptr, kLabelX, 39, 10, 10},
    {IDC_NETWORK_LOCAL_ADDRESS_LABEL, ControlKind::Text, u"Use Local Address", kLabelX + 12, 40, 150, 8},
    {IDC_NETWORK_FORCED_LABEL, ControlKind::Text, u"Force Server Addr", kLabelX, 56, kLabelW, 8},
    {IDC_NETWORK_FORCED_ADDRESS, ControlKind::IpAddress, nullptr, kFieldX, 54, 100, 12},
    {IDC_NETWORK_FORCED_PORT, ControlKind::Edit, nullptr, kFieldX + 104, 54, 40, 12},
    {IDC_NETWORK_USE_PROXY, ControlKind::CheckBox, nullptr, kLabelX, 71, 10, 10},
    {IDC_NETWORK_USE_PROXY_LABEL, ControlKind::Text, u"Use Proxy", kLabelX + 12, 72, 150, 8},
    {IDC_NETWORK_LOGIN_LABEL, ControlKind::Text, u"Proxy Login", kLabelX, 88, kLabelW, 8},
    {IDC_NETWORK_PROXY_LOGIN, ControlKind::Edit, nullptr, kFieldX, 86, 144, 12},
    {IDC_NETWORK_PASSWORD_LABEL, ControlKind::Text, u"Proxy Password", kLabelX, 104, kLabelW, 8},
    {IDC_NETWORK_PROXY_PASSWORD, ControlKind::Edit, nullptr, kFieldX, 102, 144, 12, ES_PASSWORD},
    {IDC_NETWORK_DOWNLOAD, ControlKind::CheckBox, nullptr, kLabelX, 121, 10, 10},
    {IDC_NETWORK_DOWNLOAD_LABEL, ControlKind::Text, u"|P2P|Enable download", kLabelX + 12, 122, 150, 8},
    {IDC_NETWORK_UPLOAD, ControlKind::CheckBox, nullptr, kLabelX, 135, 10, 10},
    {IDC_NETWORK_UPLOAD_LABEL, ControlKind::Text, u"|P2P|Enable upload", kLabelX + 12, 136, 150, 8},
    {IDC_NETWORK_CACHE_LABEL, ControlKind::Text, u"|P2P|Maximum cache size", kLabelX, 152, kLabelW, 8},
    {IDC_NETWORK_CACHE, ControlKind::Edit, nullptr, kFieldX, 150, 50, 12},
    {IDC_NETWORK_URL_LABEL, ControlKind::Text, u"|P2P|Automatic download url", kLabelX, 168, kLabelW, 8},
    {IDC_NETWORK_URL, ControlKind::Edit, nullptr, kFieldX, 166, 162, 12},
    {IDC_PAGE_RESET, ControlKind::PushButton, u"Reset to defaults", kPageResetX, kPageResetY, kPageResetW, 14},
};

// Four combo boxes 18 apart, then check boxes 14 apart. The first check box stands at y = 81, as
// on the audio page, because both pages have four combo rows above it. The last label ends at 118,
// which leaves room for more rows above the reset button.
constexpr ControlTemplate kGameControls[] = {
    {IDC_GAME_CAR_QUALITY_LABEL, ControlKind::Text, u"Cars Quality", kLabelX, 10, kLabelW, 8},
    {IDC_GAME_CAR_QUALITY, ControlKind::ComboBox, nullptr, kFieldX, 8, 150, 60},
    {IDC_GAME_CAR_SMOKE_LABEL, ControlKind::Text, u"Cars Smoke", kLabelX, 28, kLabelW, 8},
    {IDC_GAME_CAR_SMOKE, ControlKind::ComboBox, nullptr, kFieldX, 26, 150, 60},
    {IDC_GAME_PROJECTORS_LABEL, ControlKind::Text, u"Projectors on Cars", kLabelX, 46, kLabelW, 8},
    {IDC_GAME_PROJECTORS, ControlKind::ComboBox, nullptr, kFieldX, 44, 150, 60},
    {IDC_GAME_OPPONENTS_LABEL, ControlKind::Text, u"Opponents", kLabelX, 64, kLabelW, 8},
    {IDC_GAME_OPPONENTS, ControlKind::ComboBox, nullptr, kFieldX, 62, 150, 60},
    {IDC_GAME_OPP_SHADOWS, ControlKind::CheckBox, nullptr, kLabelX, 81, 10, 10},
    {IDC_GAME_OPP_SHADOWS_LABEL, ControlKind::Text, u"Opponents Shadows", kLabelX + 12, 82, 150, 8},
    {IDC_GAME_IGNORE_SKINS, ControlKind::CheckBox, nullptr, kLabelX, 95, 10, 10},
    {IDC_GAME_IGNORE_SKINS_LABEL, ControlKind::Text, u"Ignore Player Skins", kLabelX + 12, 96, 150, 8},
    {IDC_GAME_SKIP_DEMO, ControlKind::CheckBox, nullptr, kLabelX, 109, 10, 10},
    {IDC_GAME_SKIP_DEMO_LABEL, ControlKind::Text, u"Skip Rolling Demo", kLabelX + 12, 110, 150, 8},
    {IDC_PAGE_RESET, ControlKind::PushButton, u"Reset to defaults", kPageResetX, kPageResetY, kPageResetW, 14},
};

// The trackbars are 14 high, so their labels sit 3 lower, at 11 for a bar at 8, to centre the
// 8-high text. A trackbar shows no figure of its own and the template has no control beside it for
// one. The reset id is the same on each page, which works because an id has to be unique only
// within its own dialog.
constexpr ControlTemplate kInputsControls[] = {
    {IDC_INPUTS_DEAD_ZONE_LABEL, ControlKind::Text, u"Dead zone", kLabelX, 11, kLabelW, 8},
    {IDC_INPUTS_DEAD_ZONE, ControlKind::Trackbar, nullptr, kFieldX, 8, 150, 14},
    {IDC_INPUTS_SENSITIVITY_LABEL, ControlKind::Text, u"Sensitivity", kLabelX, 31, kLabelW, 8},
    {IDC_INPUTS_SENSITIVITY, ControlKind::Trackbar, nullptr, kFieldX, 28, 150, 14},
    {IDC_INPUTS_ALTERNATE, ControlKind::CheckBox, nullptr, kLabelX, 49, 10, 10},
    {IDC_INPUTS_ALTERNATE_LABEL, ControlKind::Text, u"Alternate method", kLabelX + 12, 50, 150, 8},
    {IDC_INPUTS_FREEZE_AXES, ControlKind::CheckBox, nullptr, kLabelX, 63, 10, 10},
    {IDC_INPUTS_FREEZE_AXES_LABEL, ControlKind::Text, u"Freeze unused axis", kLabelX + 12, 64, 150, 8},
    {IDC_PAGE_RESET, ControlKind::PushButton, u"Reset to defaults", kPageResetX, kPageResetY, kPageResetW, 14},
};

// Shared by all the pages, since they take turns in the same area. The size is 12 narrower and 26
// lower than the tab control's 296 by 232, the room left for its border and row of tabs. Controls
// reach x = 280 and y = 204 at most, so a smaller page would cut off the reset button first.
constexpr short kPageCx = 284, kPageCy = 206;

} // namespace

// The only window of its own here, with a title and a system menu. A const at namespace scope is
// private to its file in C++ unless an extern declaration comes first, so each of these templates
// needs one in an included header to be usable elsewhere.
const DialogTemplate kAdvancedDlgTemplate(IDD_ADVANCED, u"Advanced settings", 310, 268, WS_SYSMENU, kAdvancedControls);
// The pages are child windows with an empty title, because they live inside the dialog and the tab
// names them. The tab captions are not part of these templates and have to be set by code.
const DialogTemplate kDisplayPageTemplate(IDD_DISPLAY_PAGE, u"", kPageCx, kPageCy, WS_CHILD, kDisplayControls);
const DialogTemplate kAudioPageTemplate(IDD_AUDIO_PAGE, u"", kPageCx, kPageCy, WS_CHILD, kAudioControls);
const DialogTemplate kNetworkPageTemplate(IDD_NETWORK_PAGE, u"", kPageCx, kPageCy, WS_CHILD, kNetworkControls);
const DialogTemplate kGamePageTemplate(IDD_GAME_PAGE, u"", kPageCx, kPageCy, WS_CHILD, kGameControls);
const DialogTemplate kInputsPageTemplate(IDD_INPUTS_PAGE, u"", kPageCx, kPageCy, WS_CHILD, kInputsControls);
