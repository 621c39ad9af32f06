// The dialog templates of the front end, one static table each, and the list of all of them
// (for lookups by resource number and for the layout checks of every dialog in every language).
#pragma once

#include "platform/ui/Template.h"

#include <cstddef>

extern const platform::ui::DialogTemplate kMainDlgTemplate;
extern const platform::ui::DialogTemplate kHelpDlgTemplate;
extern const platform::ui::DialogTemplate kCustomDataDlgTemplate;
extern const platform::ui::DialogTemplate kDownloadDlgTemplate;
extern const platform::ui::DialogTemplate kConfigDlgTemplate;
extern const platform::ui::DialogTemplate kDisplayCompatDlgTemplate;
extern const platform::ui::DialogTemplate kBenchDlgTemplate;

struct CDialogTemplateList
{
    const platform::ui::DialogTemplate* const* m_Items;
    std::size_t m_Count;
};
CDialogTemplateList AllDialogTemplates();
const platform::ui::DialogTemplate* FindDialogTemplate(int id); // null when there is none
