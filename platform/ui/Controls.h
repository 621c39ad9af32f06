// Handles on the controls of an open dialog, one class per control kind, in the framework's
// terms. A handle names a control by its dialog and id and finds it again on every call, so it
// never dangles while its dialog object lives: after the window is gone every call does nothing
// and answers 0, -1 or an empty text. Setting a value from code never notifies a handler.
#pragma once

#include "platform/ui/Template.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ui
{

class Dialog;
class Image;

namespace detail
{
struct ControlRec;
struct Access;
} // namespace detail

// Pixels; right and bottom are exclusive, as in the framework's RECT.
struct Rect
{
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// What every control has: text, enabled and visible state, focus, place.
class Control
{
public:
    Control() = default; // a null handle

    bool IsNull() const;
    explicit operator bool() const { return !IsNull(); }
    int GetDlgCtrlID() const { return m_Id; }
    ControlKind GetKind() const; // Text for a null handle

    // The caption, or the edit's text ("\r\n" between the lines of a multi-line edit), or the
    // selected item of a combo box, or "a.b.c.d" of an IP address (blank fields empty).
    void SetWindowText(std::u16string_view text);
    std::u16string GetWindowText() const;

    void EnableWindow(bool enable);
    bool IsWindowEnabled() const; // the control's own state, whatever its dialog's
    void ShowWindow(bool show);
    bool IsWindowVisible() const; // shown within its dialog (a page's controls: within the page)
    void SetFocus();

    Rect GetClientRect() const; // {0, 0, width, height}
    Rect GetRect() const;       // in the client area of the window that holds it
    // {0, 0, w, h}: the smallest size that shows the whole text (a label at its present width);
    // the present size for a control whose text does not matter.
    Rect GetIdealSize() const;
    void MoveWindow(const Rect& rect);
    void SetPosition(int x, int y); // keeps the size

protected:
    friend class Dialog;
    friend struct detail::Access;
    Control(Dialog* dialog, int id) : m_Dialog(dialog), m_Id(id) {}
    detail::ControlRec* Rec() const;

    Dialog* m_Dialog = nullptr;
    int m_Id = 0;
};

// Push buttons and check boxes.
class Button : public Control
{
public:
    Button() = default;
    void SetCheck(bool checked);
    bool GetCheck() const;

private:
    friend class Dialog;
    using Control::Control;
};

// A drop-down list. Indexes count from 0; -1 (CB_ERR) is no selection or a failure. Each item
// carries a number of the caller's (its item data, 0 when added).
class ComboBox : public Control
{
public:
    ComboBox() = default;
    void ResetContent();                        // no items and no selection
    int AddString(std::u16string_view text);    // at the end; the new index
    int GetCount() const;
    int SetCurSel(int index);                   // -1 or out of range clears the selection and answers -1
    int GetCurSel() const;
    std::u16string GetLBText(int index) const;  // empty when out of range
    int SetItemData(int index, std::int64_t data); // -1 when out of range, else 0
    std::int64_t GetItemData(int index) const;     // -1 when out of range

private:
    friend class Dialog;
    using Control::Control;
};

// The display area of a tab control holds child dialogs (Dialog::Create with this control).
class TabControl : public Control
{
public:
    TabControl() = default;
    int InsertItem(int index, std::u16string_view text); // the new index; index past the end appends
    void DeleteAllItems();
    int GetItemCount() const;
    std::u16string GetItemText(int index) const;
    int GetCurSel() const;
    int SetCurSel(int index); // the previous selection, or -1 when index is out of range
    // larger false: the display area inside a control of the given place; true: the other way.
    Rect AdjustRect(bool larger, const Rect& rect) const;

private:
    friend class Dialog;
    using Control::Control;
};

class Trackbar : public Control
{
public:
    Trackbar() = default;
    void SetRange(int min, int max); // the position is pulled into the new range
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos); // clamped to the range
    int GetPos() const;

private:
    friend class Dialog;
    using Control::Control;
};

class ProgressBar : public Control
{
public:
    ProgressBar() = default;
    void SetRange(int min, int max);
    int SetPos(int pos); // clamped to the range; answers the previous position
    int GetPos() const;

private:
    friend class Dialog;
    using Control::Control;
};

class IpAddress : public Control
{
public:
    IpAddress() = default;
    void SetAddress(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
    // The four fields (blank ones read as 0, values above 255 as 255); answers how many are not blank.
    int GetAddress(std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3) const;
    void ClearAddress();
    bool IsBlank() const;

private:
    friend class Dialog;
    using Control::Control;
};

// One-line and multi-line edits.
class Edit : public Control
{
public:
    Edit() = default;
    int GetLineCount() const; // lines of a multi-line edit (at least 1); 1 for a one-line edit
    // Scrolls a multi-line edit by that many lines (negative: up), as far as it goes; a large
    // count shows the end of a log.
    void LineScroll(int lines);
    int GetFirstVisibleLine() const;

private:
    friend class Dialog;
    using Control::Control;
};

class Picture : public Control
{
public:
    Picture() = default;
    // The control takes the bitmap's size; a null image empties it and keeps its size.
    void SetBitmap(const Image& image);
    bool HasBitmap() const;

private:
    friend class Dialog;
    using Control::Control;
};

} // namespace platform::ui
