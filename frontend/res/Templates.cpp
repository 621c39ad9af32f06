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

constexpr ControlTemplate kHelpControls[] = {
    {IDC_HELP_FAQ_TEXT, ControlKind::Text, u"Here are the answer to many compatibilty questions.", 7, 9, 150, 26},
    {IDC_HELP_VIEW_FAQ, ControlKind::PushButton, u"View FAQ", 164, 7, 66, 15},
    {IDC_HELP_CUSTOM_DATA_TEXT, ControlKind::Text,
     u"This game allow to customize many datas.\r\nHere you can find where they are located.", 7, 42, 150, 34},
    {IDC_HELP_CUSTOM_DATA, ControlKind::PushButton, u"Custom data", 164, 40, 66, 15},
    {IDCANCEL, ControlKind::PushButton, u"OK", 180, 84, 50, 15},
};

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

} // namespace

// A pop-up with a caption and no system menu: Exit is the way out.
const DialogTemplate kMainDlgTemplate(IDD_MAIN, u"", 230, 88, 0, kMainControls);
const DialogTemplate kHelpDlgTemplate(IDD_HELP, u"Help", 237, 106, WS_SYSMENU, kHelpControls);
const DialogTemplate kCustomDataDlgTemplate(IDD_CUSTOM_DATA, u"Custom Data", 130, 130, WS_SYSMENU, kCustomDataControls);
const DialogTemplate kDownloadDlgTemplate(IDD_DOWNLOAD, u"Download in progress, please wait...", 260, 113, WS_SYSMENU,
                                          kDownloadControls);

namespace
{

const DialogTemplate* const kAll[] = {
    &kMainDlgTemplate,
    &kCustomDataDlgTemplate,
    &kHelpDlgTemplate,
    &kDownloadDlgTemplate,
    &kAdvancedDlgTemplate,
    &kDisplayPageTemplate,
    &kAudioPageTemplate,
    &kNetworkPageTemplate,
    &kGamePageTemplate,
    &kInputsPageTemplate,
};

} // namespace

CDialogTemplateList AllDialogTemplates()
{
    return {kAll, sizeof kAll / sizeof kAll[0]};
}

const DialogTemplate* FindDialogTemplate(int id)
{
    for (const DialogTemplate* t : kAll)
        if (t->id == id)
            return t;
    return nullptr;
}
