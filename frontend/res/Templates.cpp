/*
 * Describes seven dialogs as constant data. A control table gives each control its number, kind,
 * default text, position, size and optional style, and a template joins one table to a dialog
 * number, title, size and style. The tables are private to this file, while the templates are
 * reached from outside by name, through the full list or by number. The list and the lookup share
 * one array of pointers, so a new dialog needs a table, a template, a declaration in the header
 * and an entry in that array; without the entry only its name finds it.
 */
#include "frontend/res/Templates.h"

#include "frontend/res/Resource.h"

using namespace platform::ui;

namespace
{

// The picture on top; the dialog takes its width from the picture and lays the buttons out in
// one row below it when it opens.
constexpr ControlTemplate kMainControls[] = {
    {IDC_MAIN_PICTURE, ControlKind::Picture, nullptr, 0, 0, 230, 60},
    {IDOK, ControlKind::PushButton, u"Play", 5, 66, 40, 15, BS_DEFPUSHBUTTON},
    {IDC_MAIN_CONFIG, ControlKind::PushButton, u"Config", 50, 66, 40, 15},
    {IDC_MAIN_HELP, ControlKind::PushButton, u"Help", 95, 66, 40, 15},
    {IDC_MAIN_UPDATE, ControlKind::PushButton, u"Update", 140, 66, 40, 15},
    {IDCANCEL, ControlKind::PushButton, u"Exit", 185, 66, 40, 15},
};

// Two rows of text with a button beside each, then the closing button. That button reads OK but
// carries IDCANCEL, so a handler has to treat IDCANCEL as the normal way out; no control here
// sends IDOK. The texts end at 7 + 150 = 157, which leaves 7 units before the buttons at 164, so a
// longer translation has to wrap inside its box.
constexpr ControlTemplate kHelpControls[] = {
    {IDC_HELP_FAQ_TEXT, ControlKind::Text, u"Here are the answer to many compatibilty questions.", 7, 9, 150, 26},
    {IDC_HELP_VIEW_FAQ, ControlKind::PushButton, u"View FAQ", 164, 7, 66, 15},
    {IDC_HELP_CUSTOM_DATA_TEXT, ControlKind::Text,
     u"This game allow to customize many datas.\r\nHere you can find where they are located.", 7, 42, 150, 34},
    {IDC_HELP_CUSTOM_DATA, ControlKind::PushButton, u"Custom data", 164, 40, 66, 15},
    {IDCANCEL, ControlKind::PushButton, u"OK", 180, 84, 50, 15},
};

// One column of buttons at a pitch of 19 units, 15 for the button and 4 for the gap: 8, 27, 46,
// 65, 84. A sixth button at 103 would run into OK at 108, so adding one means moving OK down and
// raising the template's height by the same amount.
constexpr ControlTemplate kCustomDataControls[] = {
    {IDC_CUSTOM_CHALLENGES, ControlKind::PushButton, u"Challenges", 15, 8, 100, 15},
    {IDC_CUSTOM_CAR_SKINS, ControlKind::PushButton, u"Car Skins", 15, 27, 100, 15},
    {IDC_CUSTOM_CAMPAIGNS, ControlKind::PushButton, u"Campaigns", 15, 46, 100, 15},
    {IDC_CUSTOM_REPLAYS, ControlKind::PushButton, u"Replays", 15, 65, 100, 15},
    {IDC_CUSTOM_AVATARS, ControlKind::PushButton, u"Avatars", 15, 84, 100, 15},
    {IDOK, ControlKind::PushButton, u"OK", 40, 108, 50, 15, BS_DEFPUSHBUTTON},
};

// The update's description (the server's text, several lines), its size, the progress; the
// texts are set when the dialog opens.
constexpr ControlTemplate kDownloadControls[] = {
    {IDC_DOWNLOAD_DESCRIPTION, ControlKind::Text, nullptr, 7, 7, 246, 48},
    {IDC_DOWNLOAD_SIZE, ControlKind::Text, nullptr, 7, 59, 246, 10},
    {IDC_DOWNLOAD_PROGRESS, ControlKind::ProgressBar, nullptr, 7, 73, 246, 12},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 98, 91, 64, 15},
};

// Labels on the left, their controls on the right. The windowed size takes the place of the
// full-screen resolution: one of the two shows at a time, and the ratio only with the latter.
constexpr ControlTemplate kConfigControls[] = {
    {IDC_CONFIG_LANGUAGE_LABEL, ControlKind::Text, u"Language", 7, 9, 100, 9},
    {IDC_CONFIG_LANGUAGE, ControlKind::ComboBox, nullptr, 112, 7, 131, 100},
    {IDC_CONFIG_FULLSCREEN_LABEL, ControlKind::Text, u"Fullscreen", 7, 26, 100, 9},
    {IDC_CONFIG_FULLSCREEN, ControlKind::CheckBox, u"FullScreen", 112, 25, 131, 10},
    {IDC_CONFIG_RATIO_LABEL, ControlKind::Text, nullptr, 7, 42, 100, 9},
    {IDC_CONFIG_RATIO, ControlKind::ComboBox, nullptr, 112, 40, 131, 60},
    {IDC_CONFIG_RESOLUTION_LABEL, ControlKind::Text, nullptr, 7, 58, 100, 9},
    {IDC_CONFIG_RESOLUTION, ControlKind::ComboBox, nullptr, 112, 56, 131, 120},
    {IDC_CONFIG_WINDOW_SIZE, ControlKind::ComboBox, nullptr, 112, 56, 131, 80, WS_HIDDEN},
    {IDC_CONFIG_QUALITY_LABEL, ControlKind::Text, nullptr, 7, 74, 100, 9},
    {IDC_CONFIG_QUALITY, ControlKind::ComboBox, nullptr, 112, 72, 131, 60},
    {IDC_CONFIG_AUDIO_LABEL, ControlKind::Text, u"Audio enable", 7, 92, 100, 9},
    {IDC_CONFIG_AUDIO, ControlKind::CheckBox, nullptr, 112, 91, 12, 10},
    {IDC_CONFIG_SOUND_LABEL, ControlKind::Text, u"Sound volume", 7, 107, 100, 9},
    {IDC_CONFIG_SOUND_VOLUME, ControlKind::Trackbar, nullptr, 112, 104, 131, 14},
    {IDC_CONFIG_MUSIC_LABEL, ControlKind::Text, u"Music volume", 7, 123, 100, 9},
    {IDC_CONFIG_MUSIC_VOLUME, ControlKind::Trackbar, nullptr, 112, 120, 131, 14},
    {IDC_CONFIG_CONNECTION_LABEL, ControlKind::Text, u"Connection", 7, 140, 100, 9},
    {IDC_CONFIG_CONNECTION, ControlKind::ComboBox, nullptr, 112, 138, 131, 120},
    {IDC_CONFIG_SAFE_MODE_LABEL, ControlKind::Text, u"Safe Mode", 7, 157, 100, 9},
    {IDC_CONFIG_SAFE_MODE, ControlKind::CheckBox, u"Safe Mode", 112, 156, 131, 10},
    {IDC_CONFIG_SAVE, ControlKind::PushButton, u"Save", 7, 176, 56, 15, BS_DEFPUSHBUTTON},
    {IDC_CONFIG_ADVANCED, ControlKind::PushButton, u"Advanced", 67, 176, 56, 15},
    {IDC_CONFIG_BENCH, ControlKind::PushButton, u"Bench", 127, 176, 56, 15},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 187, 176, 56, 15},
};

// The switches of the display that work around driver and card problems, one per row.
constexpr ControlTemplate kDisplayCompatControls[] = {
    {IDC_COMPAT_REFRESH_LABEL, ControlKind::Text, u"Refresh rate", 7, 9, 120, 9},
    {IDC_COMPAT_REFRESH_RATE, ControlKind::Edit, nullptr, 132, 7, 40, 12},
    {IDC_COMPAT_VSYNC_LABEL, ControlKind::Text, u"Display VSync", 7, 24, 120, 9},
    {IDC_COMPAT_VSYNC, ControlKind::CheckBox, nullptr, 132, 23, 12, 10},
    {IDC_COMPAT_COLOR_DEPTH_LABEL, ControlKind::Text, u"Color depth", 7, 39, 120, 9},
    {IDC_COMPAT_COLOR_DEPTH, ControlKind::ComboBox, nullptr, 132, 37, 131, 60},
    {IDC_COMPAT_GPU_SYNC_LABEL, ControlKind::Text, u"Cpu/Gpu synchro", 7, 55, 120, 9},
    {IDC_COMPAT_GPU_SYNC, ControlKind::ComboBox, nullptr, 132, 53, 131, 120},
    {IDC_COMPAT_VERTEX_LABEL, ControlKind::Text, u"Vertex processing", 7, 71, 120, 9},
    {IDC_COMPAT_VERTEX_PROCESS, ControlKind::ComboBox, nullptr, 132, 69, 131, 60},
    {IDC_COMPAT_AGP_LABEL, ControlKind::Text, u"AGP Usage", 7, 88, 120, 9},
    {IDC_COMPAT_AGP, ControlKind::Trackbar, nullptr, 132, 85, 100, 14},
    {IDC_COMPAT_AGP_PERCENT, ControlKind::Text, nullptr, 236, 88, 27, 9, SS_RIGHT},
    {IDC_COMPAT_SHADOW_BUFFER_LABEL, ControlKind::Text, u"Disable ShadowBuffers", 7, 105, 120, 9},
    {IDC_COMPAT_DISABLE_SHADOW_BUFFER, ControlKind::CheckBox, u"(to prevent graphic bugs)", 132, 104, 131, 10},
    {IDC_COMPAT_CURSOR_LABEL, ControlKind::Text, u"Emulate cursor", 7, 119, 120, 9},
    {IDC_COMPAT_EMULATE_CURSOR, ControlKind::CheckBox, nullptr, 132, 118, 12, 10},
    {IDC_COMPAT_OPTIMIZE_LABEL, ControlKind::Text, u"Optimize dynamic geometry", 7, 133, 120, 9},
    {IDC_COMPAT_OPTIMIZE_DYNA, ControlKind::CheckBox, u"(faster but prone to bugs)", 132, 132, 131, 10},
    {IDC_COMPAT_CRASHES_LABEL, ControlKind::Text, u"Ignore driver crashes", 7, 147, 120, 9},
    {IDC_COMPAT_IGNORE_CRASHES, ControlKind::CheckBox, nullptr, 132, 146, 12, 10},
    {IDC_COMPAT_COLOR_MASK_LABEL, ControlKind::Text, u"Disable ColorWriteMask", 7, 161, 120, 9},
    {IDC_COMPAT_DISABLE_COLOR_MASK, ControlKind::CheckBox, nullptr, 132, 160, 12, 10},
    {IDC_COMPAT_FULLSCREEN_GDI_LABEL, ControlKind::Text, u"Enable Fullscreen GDI", 7, 175, 120, 9},
    {IDC_COMPAT_FULLSCREEN_GDI, ControlKind::CheckBox, nullptr, 132, 174, 12, 10},
    {IDC_COMPAT_ZBUFFER_RANGE_LABEL, ControlKind::Text, u"Disable ZBufferRange", 7, 189, 120, 9},
    {IDC_COMPAT_DISABLE_ZBUFFER_RANGE, ControlKind::CheckBox, nullptr, 132, 188, 12, 10},
    {IDOK, ControlKind::PushButton, u"OK", 149, 206, 55, 15, BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 208, 206, 55, 15},
};

// The choice of configurations above the progress text.
constexpr ControlTemplate kBenchControls[] = {
    {IDC_BENCH_CONFIGS_LABEL, ControlKind::Text, u"Configurations to bench", 7, 9, 120, 9},
    {IDC_BENCH_CONFIGS, ControlKind::ComboBox, nullptr, 132, 7, 91, 40},
    {IDC_BENCH_LOG, ControlKind::Edit, nullptr, 7, 25, 216, 120, ES_MULTILINE | ES_READONLY},
    {IDOK, ControlKind::PushButton, u"Run", 109, 152, 55, 15, BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 168, 152, 55, 15},
};

} // namespace

// A pop-up with a caption and no system menu: Exit is the way out.
const DialogTemplate kMainDlgTemplate(IDD_MAIN, u"", 230, 88, 0, kMainControls);
// The extern declarations in Templates.h have to come before these definitions: a const object at
// namespace scope is otherwise internal to its file, and other files could not link to it. The
// size follows from the controls plus a margin of 7: the buttons end at 164 + 66 = 230, giving
// 237, and OK ends at 84 + 15 = 99, giving 106.
const DialogTemplate kHelpDlgTemplate(IDD_HELP, u"Help", 237, 106, WS_SYSMENU, kHelpControls);
// The side margins are 15 here, since 15 + 100 + 15 = 130, and OK is centred with 40 units on
// either side of its 50. A change of width has to move both.
const DialogTemplate kCustomDataDlgTemplate(IDD_CUSTOM_DATA, u"Custom Data", 130, 130, WS_SYSMENU, kCustomDataControls);
// Cancel is centred, 98 + 64 + 98 = 260, and ends at 91 + 15 = 106, which leaves 7 units below it
// in the height of 113.
const DialogTemplate kDownloadDlgTemplate(IDD_DOWNLOAD, u"Download in progress, please wait...", 260, 113, WS_SYSMENU,
                                          kDownloadControls);
// A pop-up with a caption and no system menu: Save and Cancel are the ways out.
const DialogTemplate kConfigDlgTemplate(IDD_CONFIG, u"Configuration", 250, 198, 0, kConfigControls);
// The height covers the last row of buttons, 206 + 15 + 7 = 228, so another switch at the pitch of
// 14 units moves the buttons and this height together. Combo boxes do not count towards it by
// their full height: by the usual dialog convention that includes the opened list, which is why
// Color depth, 37 + 60 = 97, reaches past the rows beneath it.
const DialogTemplate kDisplayCompatDlgTemplate(IDD_DISPLAY_COMPAT, u"Display compatibility", 270, 228, WS_SYSMENU,
                                               kDisplayCompatControls);
// The choice, the log and the buttons share a right edge at 223: 132 + 91, 7 + 216 and 168 + 55.
// Widening the dialog means changing all three to keep them aligned.
const DialogTemplate kBenchDlgTemplate(IDD_BENCH, u"Bench", 230, 174, WS_SYSMENU, kBenchControls);

namespace
{

// Holds addresses, not copies, so a template found here is the same object as the one used by
// name. The order matters only to callers that walk the list and to a lookup with a repeated
// number; the seven dialog numbers are all different now.
const DialogTemplate* const kAll[] = {
    &kMainDlgTemplate,
    &kCustomDataDlgTemplate,
    &kHelpDlgTemplate,
    &kDownloadDlgTemplate,
    &kConfigDlgTemplate,
    &kDisplayCompatDlgTemplate,
    &kBenchDlgTemplate,
};

} // namespace

// The result is a small view of the static array: it can be copied freely, stays valid while the
// program runs, and gives the caller nothing to free.
CDialogTemplateList AllDialogTemplates()
{
    // The count comes from the array itself, so a new entry is included without another edit. With
    // 8-byte pointers, 56 / 8 gives 7.
    return {kAll, sizeof kAll / sizeof kAll[0]};
}

// Takes a dialog number such as IDD_CONFIG, not a control number. The pointer returned refers to a
// static template, so the caller keeps it without owning it.
const DialogTemplate* FindDialogTemplate(int id)
{
    // A linear search that stops at the first match: 137 passes over 102, 151, 152 and 140, then
    // returns the fifth entry. If two templates had the same number, the later one could never be
    // found this way.
    for (const DialogTemplate* t : kAll)
        if (t->id == id)
            return t;
    // Reached for any number outside the list, so a caller with an unchecked number has to test
    // the result before using it.
    return nullptr;
}
