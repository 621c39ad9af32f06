// The update check: asks the edition's update server whether a newer version exists, offers it,
// downloads it with the download dialog, saves and checks it, reports the outcome to the server
// and opens the installer, after which the main dialog ends as if cancelled. Runs from the main
// dialog's Update button and from its start-up prompt; shows its own messages.
//
// The update server is spoken to over HTTPS (port 443 unless the edition names another), the
// download host over HTTP (port 80 unless the edition names another). The installer is opened
// only when its SHA-256 is the one the server announced over the HTTPS conversation.
#pragma once

#include "utilities/ClassicString.h"

#include <string>

namespace platform::ui
{
class Dialog;
}

// What the check needs of the edition and the settings.
struct CUpdateSetup
{
    CClassicString m_Edition;    // the edition identifier: the game parameter and in the error text
    CClassicString m_UpdateHost; // empty: no check at all
    u16 m_UpdatePort = 443;      // the update server's port, spoken to over HTTPS
    u16 m_DownloadPort = 80;     // the port of any download host
    std::string m_CaFile;        // certificates trusted besides the system's; empty: none
    bool m_UseProxy = false;     // with the proxy's login, for proxies only
    CClassicString m_ProxyLogin;
    CClassicString m_ProxyPassword;
    std::string m_RootFolder;    // native: the file-id tree's root, under which "Download/" lies
};

// The whole conversation. mainDialog owns the boxes that have an owner and is ended with Cancel
// once the installer has been opened.
void RunUpdateCheck(platform::ui::Dialog* mainDialog, const CUpdateSetup& setup);

// The edition's values, the proxy of the application's settings, the file-id tree's root.
CUpdateSetup EditionUpdateSetup();

// "Check of <edition> update failed !", with the reply on a second line when it is not empty.
void ShowUpdateError(platform::ui::Dialog* owner, const CClassicStringView& edition,
                     const CClassicStringIntView& reply = CClassicStringIntView());
