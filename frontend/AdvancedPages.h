// What the settings dialogs share: the settings record of the application, enumeration combos, and
// a combo's selection read back with the record's value kept when the combo has none.
#pragma once

#include "utilities/ClassicTypes.h"

class CSystemConfig;
class CSystemConfigDisplay;
namespace platform::ui
{
class Dialog;
}

CSystemConfig* AppConfig(); // null while the application has no settings
CSystemConfigDisplay* DisplayInUse(CSystemConfig& config);
// Fills the combo with the values of the enumeration member (by id) whose bit is set in mask.
void FillEnum(platform::ui::Dialog& page, int comboId, u32 memberId, u32 availableMask = 0xFFFFFFFF);
// The values 0 to last, as a mask.
u32 UpTo(u32 last);
// A selection of -1 (the combo had none: the record's value was not one of the list) keeps the
// value the record holds.
inline u32 Chosen(int selection, u32 kept)
{
    return selection >= 0 ? u32(selection) : kept;
}
