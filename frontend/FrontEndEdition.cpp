#include "frontend/FrontEndEdition.h"

#ifndef BRASK_EDITION_ID
#define BRASK_EDITION_ID "Ostrel"
#endif
#ifndef BRASK_EDITION_UPDATE_HOST
#define BRASK_EDITION_UPDATE_HOST ""
#endif

const char* g_EditionId = BRASK_EDITION_ID;
const char* g_EditionRegistrySubKey = BRASK_EDITION_ID;
const char* g_EditionUpdateHost = BRASK_EDITION_UPDATE_HOST;
