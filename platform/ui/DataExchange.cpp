/*
 * Moves dialog fields to and from members and refuses bad input. Each DDX_ function gives Field
 * the getter of its control kind and one lambda per direction; Field stops after a refusal,
 * records the control's id and runs the lambda that the exchange's direction asks for. Fail needs
 * that recorded id to know where to put the focus, so a DDV_ call belongs directly after the DDX_
 * call of the member it checks.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Session.h"
#include "platform/ui/Widgets.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <charconv>
#include <string>

namespace platform::ui
{

namespace
{

// The framework's messages for refused fields.
constexpr const char16_t* kNotPositiveInteger = u"Please enter a positive integer.";
// %1 and %2 become the lower and upper limit in DDV_MinMaxUInt.
constexpr const char16_t* kIntegerRange = u"Please enter an integer between %1 and %2.";

// The largest value, 4294967295, has ten digits, so the buffer cannot be too small and the
// conversion result needs no check.
std::u16string Decimal(std::uint32_t value)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::u16string(buffer, result.ptr);
}

// Digits with blanks or tabs around them, at most 2^32 - 1; no sign.
bool ParseUInt(std::u16string_view text, std::uint32_t& value)
{
    // Blanks are taken off the ends only: " 42 " reads as 42, while "4 2" is refused at the inner
    // blank.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    std::uint64_t n = 0;
    for (char16_t c : text)
    {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(c - u'0');
        // Testing after each digit keeps n below 2^32 before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is. "4294967296" reaches 429496729, then
        // 4294967296, and is refused.
        if (n > 0xFFFFFFFFu)
            return false;
    }
    value = static_cast<std::uint32_t>(n);
    return true;
}

// One field of an exchange: nothing after a refusal; else the control into the member when
// saving (save), the member into the control when loading (load).
template <class Handle, class Save, class Load>
void Field(DataExchange& dx, int id, Handle (Dialog::*handleOf)(int), Save save, Load load)
{
    if (dx.Failed())
        return;
    // Recorded before the lambda runs, because the lambda itself may call Fail, as the number
    // version of DDX_Text does.
    dx.SetLastControl(id);
    Handle handle = (dx.m_Dialog.*handleOf)(id);
    if (dx.m_SaveAndValidate)
        save(handle);
    else
        load(handle);
}

} // namespace

void DataExchange::Fail(std::u16string_view message)
{
    // One exchange shows at most one message box: the first refusal wins.
    if (m_Failed)
        return;
    m_Failed = true;
    MessageBox(&m_Dialog, message, GetAppTitle(), MB_OK | MB_ICONWARNING);
    // The control is looked up only after the message box has closed; if it is not found then, the
    // refusal still stands but no focus moves.
    detail::ControlRec* rec = detail::FindRec(m_Dialog, m_LastControl);
    if (!rec)
        return;
    rec->widget->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(rec->widget.data()))
        line->selectAll();
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(rec->widget.data()))
        multi->selectAll();
}

void DDX_Text(DataExchange& dx, int id, std::u16string& value)
{
    Field(dx, id, &Dialog::GetItem, [&](Control& c) { value = c.GetWindowText(); },
          [&](Control& c) { c.SetWindowText(value); });
}

void DDX_Text(DataExchange& dx, int id, std::uint32_t& value)
{
    Field(
        dx, id, &Dialog::GetItem,
        [&](Control& c) {
            std::uint32_t parsed = 0;
            // The member is assigned only after a full parse, so refused text leaves its old value
            // in place.
            if (ParseUInt(c.GetWindowText(), parsed))
                value = parsed;
            else
                dx.Fail(UiText(kNotPositiveInteger));
        },
        [&](Control& c) { c.SetWindowText(Decimal(value)); });
}

void DDX_Check(DataExchange& dx, int id, bool& checked)
{
    Field(dx, id, &Dialog::GetButton, [&](Button& b) { checked = b.GetCheck(); },
          [&](Button& b) { b.SetCheck(checked); });
}

void DDX_CBIndex(DataExchange& dx, int id, int& index)
{
    // Loading an index that is out of range clears the selection, so a later save brings back -1.
    Field(dx, id, &Dialog::GetComboBox, [&](ComboBox& c) { index = c.GetCurSel(); },
          [&](ComboBox& c) { c.SetCurSel(index); });
}

void DDX_Slider(DataExchange& dx, int id, int& pos)
{
    // The trackbar clamps what it is given, so its range has to be set before loading: 150 loaded
    // into a range of 0 to 100 is saved back as 100.
    Field(dx, id, &Dialog::GetTrackbar, [&](Trackbar& t) { pos = t.GetPos(); }, [&](Trackbar& t) { t.SetPos(pos); });
}

void DDX_IPAddress(DataExchange& dx, int id, std::array<std::uint8_t, 4>& bytes)
{
    // The count of filled fields is not used: a blank field is saved as 0, not refused.
    Field(dx, id, &Dialog::GetIpAddress, [&](IpAddress& ip) { ip.GetAddress(bytes[0], bytes[1], bytes[2], bytes[3]); },
          [&](IpAddress& ip) { ip.SetAddress(bytes[0], bytes[1], bytes[2], bytes[3]); });
}

void DDV_MinMaxUInt(DataExchange& dx, std::uint32_t value, std::uint32_t min, std::uint32_t max)
{
    if (dx.Failed() || !dx.m_SaveAndValidate || (value >= min && value <= max))
        return;
    std::u16string message = UiText(kIntegerRange);
    // Both marks must be present in the text, since replace throws when find answers npos. Limits
    // 1 and 65535 turn the English text into "Please enter an integer between 1 and 65535."
    message.replace(message.find(u"%1"), 2, Decimal(min));
    message.replace(message.find(u"%2"), 2, Decimal(max));
    dx.Fail(message);
}

} // namespace platform::ui
