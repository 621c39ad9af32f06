// A dialog's translated control texts, from a table of control ids and keys.
#pragma once

#include "frontend/FrontEndText.h"
#include "platform/ui/Dialog.h"

#include <cstddef>

struct CDialogText
{
    int m_Id;
    const char16_t* m_Key;
};

template <std::size_t N>
void SetDialogTexts(platform::ui::Dialog& dialog, const CDialogText (&texts)[N])
{
    for (const CDialogText& text : texts)
        dialog.GetItem(text.m_Id).SetWindowText(Tr(text.m_Key));
}
