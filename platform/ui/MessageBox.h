// Message boxes in the framework's terms. Text and caption are plain text (never markup: server
// replies are shown in boxes); "\r\n" and "\n" both break lines. The box is modal; a dialog's
// timers keep running while it is open, as they do under any modal loop.
#pragma once

#include <string_view>

namespace platform::ui
{

class Dialog;

// Buttons (one of them) and an icon (optional), or-ed together.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30; // the framework's MB_ICONEXCLAMATION
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_TYPEMASK = 0x0F;
constexpr unsigned MB_ICONMASK = 0xF0;

// owner: the dialog the box belongs to (its top-level window), or nullptr for none. Answers
// IDOK, IDCANCEL, IDYES or IDNO; closing the box answers Cancel or No (OK for an OK box).
// Any other button set is shown as MB_OK. Before a UI session exists the text goes to stderr
// and the box answers as if closed.
int MessageBox(Dialog* owner, std::u16string_view text, std::u16string_view caption, unsigned type = MB_OK);

} // namespace platform::ui
