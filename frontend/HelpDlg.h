// The help dialog (the technical FAQ in the player's language, and the custom-data dialog) and
// the custom-data dialog, whose buttons show the folders of the player's own tracks, replays
// and skins.
#pragma once

#include "platform/ui/Dialog.h"

class CHelpDlg : public platform::ui::Dialog
{
public:
    CHelpDlg();

    void OnViewFaq();
    void OnCustomData();

protected:
    bool OnInitDialog() override;
};

class CCustomDataDlg : public platform::ui::Dialog
{
public:
    CCustomDataDlg();

    // Makes the folder m_Folder + "GameData\" + subFolder when missing, then shows it.
    void ExploreDataFolder(const char16_t* subFolder);
};
