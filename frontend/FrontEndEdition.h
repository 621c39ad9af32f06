// The edition of the game the front end belongs to, fixed at build time: its identifier (the
// game executable's file name in the front end's folder, the first word of the window title,
// the update request's game), the registry sub-key below "Software\Brask\" and the update host.
// Tests set their own values before they start an application.
#pragma once

extern const char* g_EditionId;
extern const char* g_EditionRegistrySubKey;
extern const char* g_EditionUpdateHost;
// Where the update check goes: the update server's HTTPS port, the port of any download host, and
// a file of certificates trusted besides the system's (empty: none). Tests point them at servers
// of their own.
extern unsigned g_EditionUpdatePort;
extern unsigned g_EditionDownloadPort;
extern const char* g_EditionCaFile;
