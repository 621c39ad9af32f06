// The main dialog: the front end's picture above the buttons Play, Configure, Help, Update and
// Exit. Play ends it with OK (the application then saves the settings and starts the game),
// Exit and Escape with Cancel. When it opens it offers to look for an update that the server
// announced at an earlier run.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/Image.h"

class CMainDlg : public platform::ui::Dialog
{
public:
    CMainDlg();

    // The five button texts from the translator, then the buttons laid out below the picture
    // (also after the configuration dialog changed the language).
    void SetTexts();

    void OnConfig();       // the configuration dialog, modal, without parent
    void OnHelp();         // the help dialog, modal, without parent
    void CheckForUpdate(); // the update check

protected:
    bool OnInitDialog() override;

private:
    void OfferAnnouncedUpdate();
    void LayOut();

    platform::ui::Image m_Icon;
    platform::ui::Image m_Picture;
};
