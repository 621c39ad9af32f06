/*
 * Runs the two help dialogs: the constructors tie button ids to handlers, which build engine
 * paths, turn them into native form and hand them to the system's shell. The FAQ button opens a
 * page chosen by the engine's language and shows a box when the shell refuses it. The custom-data
 * button opens a second modal dialog, whose buttons each create and show one folder below
 * GameData. That dialog takes the folder from the application object, which must therefore exist
 * while it is open.
 */
#include "frontend/HelpDlg.h"

#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndText.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "platform/fs/Path.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MessageBox.h"
#include "system/SystemEngine.h"
#include "system/SystemFile.h"
#include "system/SystemFids.h"

#include <string>

using namespace platform::ui;

namespace
{

std::string Native(const CClassicStringInt& path)
{
    std::string native;
    platform::ToNativeForm(ToView(path), native);
    return native;
}

// The path in the form the player's system writes it.
CClassicStringInt Shown(const CClassicStringInt& path)
{
    CClassicStringInt shown;
    shown.AssignUtf8(CClassicStringView(Native(path).c_str()));
    return shown;
}

} // namespace

CHelpDlg::CHelpDlg() : Dialog(kHelpDlgTemplate)
{
    On(IDC_HELP_VIEW_FAQ, Notify::Clicked, [this] { OnViewFaq(); });
    On(IDC_HELP_CUSTOM_DATA, Notify::Clicked, [this] { OnCustomData(); });
}

bool CHelpDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    // The texts are looked up at each opening, so they follow the language selected at that
    // moment.
    SetWindowText(Tr(u"Help"));
    GetItem(IDC_HELP_VIEW_FAQ).SetWindowText(Tr(u"View FAQ"));
    GetItem(IDC_HELP_CUSTOM_DATA).SetWindowText(Tr(u"Custom data"));
    GetItem(IDC_HELP_FAQ_TEXT).SetWindowText(Tr(u"Here are the answer to many compatibilty questions."));
    GetItem(IDC_HELP_CUSTOM_DATA_TEXT)
        .SetWindowText(Tr(u"This game allow to customize many datas.\r\nHere you can find where they are located."));
    return true;
}

// The page of the current language, else the English one when only that is there; a missing
// page is told by the name of the one asked for.
void CHelpDlg::OnViewFaq()
{
    CClassicStringInt folder;
    // The pages lie in the parent of the engine's root folder. If a link of this chain is missing,
    // folder stays empty and the page name becomes a relative path.
    if (CSystemEngine* system = CSystemEngine::Get())
        if (CSystemFids* root = system->GetRootFolder())
            if (CSystemFids* parent = root->GetParent())
                parent->GetFullPath(folder);
    const char* language = CSystemEngine::Get() ? CSystemEngine::Get()->GetLanguage() : "en";
    CClassicStringInt page, english;
    // The pattern adds no separator, so folder must end in one; language "fr" gives
    // TechnicalFaq_fr.html in that folder.
    CClassicStringInt::Format2(page, u"%1TechnicalFaq_%2.html", folder, CClassicStringInt(language));
    CClassicStringInt::Format1(english, u"%1TechnicalFaq_en.html", folder);
    if (!FileExists(page) && FileExists(english))
        page = english;

    const platform::ShellResult result = platform::ShellOpen(Native(page));
    if (result == platform::ShellOk)
        return;
    // Two results get a translated sentence with the page's path; any other is shown by its number
    // in fixed English text.
    CClassicStringInt text;
    if (result == platform::ShellFileNotFound)
        CClassicStringInt::Format1(text, Tr(u"File \"%1\" not found"), Shown(page));
    else if (result == platform::ShellPathNotFound)
        CClassicStringInt::Format1(text, Tr(u"Path \"%1\" not found"), Shown(page));
    else
        text.AppendFormat("Unknow ShellExecute error (%d)", int(result));
    MessageBox(this, ToView(text), Tr(u"Error"), MB_OK);
}

void CHelpDlg::OnCustomData()
{
    CCustomDataDlg dialog;
    dialog.DoModal();
}

CCustomDataDlg::CCustomDataDlg() : Dialog(kCustomDataDlgTemplate)
{
    struct Folder
    {
        int id;
        const char16_t* subFolder;
    };
    // The paths are relative to GameData and end in a separator, like m_Folder itself.
    static const Folder kFolders[] = {
        {IDC_CUSTOM_CHALLENGES, u"Tracks\\Challenges\\"}, {IDC_CUSTOM_CAR_SKINS, u"Skins\\Vehicles\\"},
        {IDC_CUSTOM_CAMPAIGNS, u"Tracks\\Campaigns\\"},   {IDC_CUSTOM_REPLAYS, u"Tracks\\Replays\\"},
        {IDC_CUSTOM_AVATARS, u"Skins\\Avatars\\"},
    };
    for (const Folder& f : kFolders)
    {
        // The handler keeps a copy of this pointer. It refers to a string literal, so it is still
        // valid when the button is clicked long after the constructor has returned.
        const char16_t* subFolder = f.subFolder;
        On(f.id, Notify::Clicked, [this, subFolder] { ExploreDataFolder(subFolder); });
    }
}

void CCustomDataDlg::ExploreDataFolder(const char16_t* subFolder)
{
    CClassicStringInt path(GetFrontEndApp()->m_Folder.GetView());
    path.Append(CClassicStringIntView(u"GameData\\"));
    path.Append(CClassicStringIntView(subFolder));
    // Done before the folder is shown, because a player without own files of this kind may not
    // have it yet.
    CreateDirectoryPath(path);
    platform::ShellShowFolder(Native(path)); // a failure is not reported
}
