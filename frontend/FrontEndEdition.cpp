/*
 * Gives the edition's globals their start values from build macros, with a fallback for each macro
 * the build leaves undefined; they are plain variables, so they can be reassigned before the front
 * end reads them.
 */
#include "frontend/FrontEndEdition.h"

#ifndef BRASK_EDITION_ID
#define BRASK_EDITION_ID "Ostrel"
#endif
#ifndef BRASK_EDITION_UPDATE_HOST
#define BRASK_EDITION_UPDATE_HOST ""
#endif
#ifndef BRASK_EDITION_UPDATE_PORT
#define BRASK_EDITION_UPDATE_PORT 443
#endif
#ifndef BRASK_EDITION_DOWNLOAD_PORT
#define BRASK_EDITION_DOWNLOAD_PORT 80
#endif
#ifndef BRASK_EDITION_CA_FILE
#define BRASK_EDITION_CA_FILE ""
#endif

const char* g_EditionId = BRASK_EDITION_ID;
// Starts out equal to the edition identifier, as both come from the same macro; an edition needing
// another sub-key must change this line.
const char* g_EditionRegistrySubKey = BRASK_EDITION_ID;
const char* g_EditionUpdateHost = BRASK_EDITION_UPDATE_HOST;
unsigned g_EditionUpdatePort = BRASK_EDITION_UPDATE_PORT;
unsigned g_EditionDownloadPort = BRASK_EDITION_DOWNLOAD_PORT;
const char* g_EditionCaFile = BRASK_EDITION_CA_FILE;
