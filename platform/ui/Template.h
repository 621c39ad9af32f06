// Dialog templates: static tables that describe a dialog and its controls (id, kind, text, place
// in dialog units, style), from which the dialog layer builds the window each time it opens.
// A dialog unit is a quarter of the dialog font's average character width horizontally and an
// eighth of its height vertically, so a layout keeps its proportions with any font.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ui
{

// End codes of dialogs and message boxes, and the ids of a dialog's OK and Cancel buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDC_STATIC = -1; // a control nobody addresses; many may share it

enum class ControlKind : std::uint8_t
{
    PushButton,  // clicks notify Clicked; BS_DEFPUSHBUTTON makes it the Enter key's button
    CheckBox,    // two states, toggled by the user; clicks notify Clicked
    GroupBox,    // a titled frame drawn behind the controls it surrounds
    Text,        // static text, word-wrapped; SS_CENTER, SS_RIGHT align it
    Picture,     // static bitmap; takes the size of the bitmap put into it
    Edit,        // one line, or ES_MULTILINE with a vertical scroll bar
    ComboBox,    // drop-down list (no typing); its height in the template includes the list
    TabControl,  // a row of tabs over a display area that holds child dialogs (pages)
    Trackbar,    // horizontal slider, range 0..100 until set; moves notify Scroll
    ProgressBar, // range 0..100 until set
    IpAddress,   // four fields of 0..255
};

// Styles, named after the resource styles they stand for. Controls are visible and enabled
// unless their template says otherwise.
constexpr std::uint32_t WS_DISABLED = 1u << 0;
constexpr std::uint32_t WS_HIDDEN = 1u << 1;        // the resource form's NOT WS_VISIBLE
constexpr std::uint32_t BS_DEFPUSHBUTTON = 1u << 2; // push buttons
constexpr std::uint32_t ES_PASSWORD = 1u << 3;      // edits: shows what is typed as dots
constexpr std::uint32_t ES_MULTILINE = 1u << 4;     // edits: "\r\n" separates lines
constexpr std::uint32_t ES_READONLY = 1u << 5;      // edits
constexpr std::uint32_t SS_CENTER = 1u << 6;        // texts
constexpr std::uint32_t SS_RIGHT = 1u << 7;         // texts
// Dialog styles.
constexpr std::uint32_t WS_SYSMENU = 1u << 16; // a system menu and a close box (else neither)
constexpr std::uint32_t WS_CHILD = 1u << 17;   // a page, created inside another dialog's control

struct ControlTemplate
{
    int id;
    ControlKind kind;
    const char16_t* text; // caption or initial text; nullptr for none
    short x, y, cx, cy;   // dialog units, from the dialog's client area
    std::uint32_t style = 0;
};

// One dialog resource: its id (the resource number), caption, client size and controls in tab
// order. The control table must outlive every dialog built from it (a static table does).
struct DialogTemplate
{
    int id;
    const char16_t* caption;
    short cx, cy; // client size in dialog units
    std::uint32_t style;
    const ControlTemplate* controls;
    std::size_t controlCount;

    template <std::size_t N>
    constexpr DialogTemplate(int id_, const char16_t* caption_, short cx_, short cy_, std::uint32_t style_,
                             const ControlTemplate (&controls_)[N])
        : id(id_), caption(caption_), cx(cx_), cy(cy_), style(style_), controls(controls_), controlCount(N)
    {
    }
};

} // namespace platform::ui
