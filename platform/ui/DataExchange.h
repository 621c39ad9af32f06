// Dialog data exchange: each DDX_ function moves one member into its control (loading) or the
// control into the member (saving), and the DDV_ functions validate the member just read. A
// refused field is told to the user in the framework's message box ("Please enter a positive
// integer.", "Please enter an integer between %1 and %2.", captioned with the app title), gets
// the focus with its text selected, and every later DDX_ and DDV_ call of that exchange does
// nothing, so members after the refused field keep their values. As in the framework, a member
// that a DDV_ call then refuses has already been written.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform::ui
{

class Dialog;

class DataExchange
{
public:
    DataExchange(Dialog& dialog, bool saveAndValidate) : m_Dialog(dialog), m_SaveAndValidate(saveAndValidate) {}

    Dialog& m_Dialog;
    const bool m_SaveAndValidate; // true: controls to members

    bool Failed() const { return m_Failed; }
    // Refuses the last exchanged field: the message box, then the focus on that field.
    void Fail(std::u16string_view message);
    void SetLastControl(int id) { m_LastControl = id; }

private:
    bool m_Failed = false;
    int m_LastControl = 0;
};

void DDX_Text(DataExchange& dx, int id, std::u16string& value);  // any control's text
void DDX_Text(DataExchange& dx, int id, std::uint32_t& value);   // decimal; refuses anything else
void DDX_Check(DataExchange& dx, int id, bool& checked);
void DDX_CBIndex(DataExchange& dx, int id, int& index);          // -1: no selection
void DDX_Slider(DataExchange& dx, int id, int& pos);
void DDX_IPAddress(DataExchange& dx, int id, std::array<std::uint8_t, 4>& bytes);

void DDV_MinMaxUInt(DataExchange& dx, std::uint32_t value, std::uint32_t min, std::uint32_t max);

} // namespace platform::ui
