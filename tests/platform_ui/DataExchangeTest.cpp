// Dialog data exchange and validation with the framework's messages.
#include "UiTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Session.h"

#include <QLineEdit>

using namespace ui_test;

namespace
{

struct Members
{
    std::u16string label = u"Label";
    bool check = false;
    std::uint32_t port = 0;
    int combo = -1;
    int slider = 0;
    std::array<std::uint8_t, 4> ip{};
    // Starts at the lower end of its range of 10 to 4095; a 0 would be refused when read back
    // unchanged.
    std::uint32_t cache = 10;
    std::u16string log;
};

// The exchange in declaration order, with the two validated numbers among the fields.
void Exchange(DataExchange& dx, Members& m)
{
    DDX_Text(dx, kText, m.label);
    DDX_Check(dx, kCheck, m.check);
    DDX_Text(dx, kEdit, m.port);
    DDV_MinMaxUInt(dx, m.port, 0, 65535);
    DDX_CBIndex(dx, kCombo, m.combo);
    DDX_Slider(dx, kSlider, m.slider);
    DDX_IPAddress(dx, kIp, m.ip);
    DDX_Text(dx, kPassword, m.cache);
    DDV_MinMaxUInt(dx, m.cache, 10, 4095);
    DDX_Text(dx, kLog, m.log);
}

class DataExchangeTest : public UiTest
{
protected:
    void SetUp() override
    {
        SetAppTitle(u"Brask 1.2 en");
        m_Dialog.exchange = [this](DataExchange& dx) { Exchange(dx, m_Members); };
        ASSERT_TRUE(m_Dialog.Create());
        // An index past the last item would clear the selection, so the indexes 0 to 2 used in the
        // tests need these three items.
        ComboBox combo = m_Dialog.GetComboBox(kCombo);
        for (const char16_t* item : {u"a", u"b", u"c"})
            combo.AddString(item);
    }
    // The title lasts beyond the fixture, and the last test below expects a message box with an
    // empty one.
    void TearDown() override { SetAppTitle(u""); }

    TestDialog m_Dialog{kAllKinds};
    Members m_Members;
};

} // namespace

TEST_F(DataExchangeTest, members_go_into_the_controls_and_come_back)
{
    m_Members = {u"Port \u00E9", true, 2350, 2, 40, {10, 0, 0, 5}, 4095, u"one\r\ntwo"};
    ASSERT_TRUE(m_Dialog.UpdateData(false));
    EXPECT_EQ(m_Dialog.GetItem(kText).GetWindowText(), u"Port \u00E9");
    EXPECT_TRUE(m_Dialog.GetButton(kCheck).GetCheck());
    EXPECT_EQ(m_Dialog.GetItem(kEdit).GetWindowText(), u"2350");
    EXPECT_EQ(m_Dialog.GetComboBox(kCombo).GetCurSel(), 2);
    EXPECT_EQ(m_Dialog.GetTrackbar(kSlider).GetPos(), 40);
    EXPECT_EQ(m_Dialog.GetItem(kIp).GetWindowText(), u"10.0.0.5");
    EXPECT_EQ(m_Dialog.GetItem(kPassword).GetWindowText(), u"4095");
    EXPECT_EQ(m_Dialog.GetItem(kLog).GetWindowText(), u"one\r\ntwo");

    DialogDriver d = m_Driver.Drive(m_Dialog);
    d.Click(kCheck);
    // Spaces around a number are accepted, so this is read as 80.
    d.Type(kEdit, u" 80 ");
    d.Select(kCombo, 0);
    d.SetSlider(kSlider, 7);
    d.Type(kIp, u"192.168.1.20");
    d.Type(kPassword, u"10");
    m_Dialog.GetItem(kText).SetWindowText(u"changed"); // a label is read back too
    ASSERT_TRUE(m_Dialog.UpdateData(true));
    Members expected{u"changed", false, 80, 0, 7, {192, 168, 1, 20}, 10, u"one\r\ntwo"};
    EXPECT_EQ(m_Members.label, expected.label);
    EXPECT_EQ(m_Members.check, expected.check);
    EXPECT_EQ(m_Members.port, expected.port);
    EXPECT_EQ(m_Members.combo, expected.combo);
    EXPECT_EQ(m_Members.slider, expected.slider);
    EXPECT_EQ(m_Members.ip, expected.ip);
    EXPECT_EQ(m_Members.cache, expected.cache);
    EXPECT_EQ(m_Members.log, expected.log);
    EXPECT_TRUE(m_Driver.Boxes().empty());

    m_Dialog.GetComboBox(kCombo).SetCurSel(-1);
    ASSERT_TRUE(m_Dialog.UpdateData(true));
    EXPECT_EQ(m_Members.combo, -1) << "no selection reads as -1";
}

TEST_F(DataExchangeTest, a_refused_field_is_told_focused_selected_and_ends_the_exchange)
{
    struct Case
    {
        const char16_t* port;
        const char16_t* cache;
        const char16_t* message; // nullptr: accepted
        // The control that has the focus after a refusal; 0 and not looked at when the values are
        // accepted.
        int focus;
        // Stays at 1, the value set beforehand, when the text is no valid number. A number outside
        // the range has been stored before the check refuses it, so 70000 remains.
        std::uint32_t portAfter;
        bool laterFieldsStored; // the combo, slider and IP come after the port
    };
    const char16_t* kPositive = u"Please enter a positive integer.";
    const char16_t* kPortRange = u"Please enter an integer between 0 and 65535.";
    const char16_t* kCacheRange = u"Please enter an integer between 10 and 4095.";
    const Case cases[] = {
        {u"x", u"100", kPositive, kEdit, 1, false},
        {u"", u"100", kPositive, kEdit, 1, false},
        {u"-1", u"100", kPositive, kEdit, 1, false},
        {u"12abc", u"100", kPositive, kEdit, 1, false},
        {u"4294967296", u"100", kPositive, kEdit, 1, false}, // does not fit 32 bits
        {u"70000", u"100", kPortRange, kEdit, 70000, false}, // read, then refused
        {u"\t65535 ", u"4096", kCacheRange, kPassword, 65535, true},
        {u"0", u"9", kCacheRange, kPassword, 0, true},
        {u"0", u"4095", nullptr, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(detail::ToQString(c.port).toStdString() + " / " + detail::ToQString(c.cache).toStdString());
        m_Members = Members();
        // No case would store a 1, so finding it afterwards shows that the member was not written.
        m_Members.port = 1;
        ASSERT_TRUE(m_Dialog.UpdateData(false));
        m_Dialog.GetItem(kEdit).SetWindowText(c.port);
        m_Dialog.GetItem(kPassword).SetWindowText(c.cache);
        m_Dialog.GetButton(kCheck).SetCheck(true);
        m_Dialog.GetComboBox(kCombo).SetCurSel(1);
        // The focus starts elsewhere, so finding it in the refused field proves that the refusal
        // moved it.
        m_Dialog.GetItem(kButton).SetFocus();
        // The message box opens inside UpdateData, so its answer has to be arranged before the
        // call.
        if (c.message)
            m_Driver.ExpectBox(c.message, u"Brask 1.2 en", MB_OK | MB_ICONWARNING, IDOK, 600);
        EXPECT_EQ(m_Dialog.UpdateData(true), c.message == nullptr);
        EXPECT_TRUE(m_Members.check) << "fields before the refused one are stored";
        EXPECT_EQ(m_Members.port, c.portAfter);
        // The combo box is exchanged after the port but before the cache: a refused port leaves it
        // at -1, while a refused cache comes too late to stop it.
        EXPECT_EQ(m_Members.combo, c.laterFieldsStored ? 1 : -1);
        if (c.message)
        {
            EXPECT_EQ(m_Dialog.GetFocusId(), c.focus);
            auto* edit = static_cast<QLineEdit*>(WidgetOf(m_Dialog, c.focus));
            // All of the text is selected, so typing replaces the refused value. For the empty
            // port both sides are empty.
            EXPECT_EQ(edit->selectedText(), edit->text());
        }
    }
}

// DoModal returns only when the dialog ends, so the user's steps and the answer to the message box
// are registered first. OK with 99999 brings up the range message and leaves the dialog open;
// after 443 is typed, Enter ends it with IDOK and the member holds the new number.
TEST_F(UiTest, ok_keeps_the_dialog_open_while_a_field_is_refused)
{
    TestDialog dialog(kAllKinds);
    Members members;
    dialog.exchange = [&](DataExchange& dx) { Exchange(dx, members); };
    m_Driver.ExpectDialog(600, [](DialogDriver& d) {
        d.Type(kEdit, u"99999");
        d.Click(IDOK);
        if (d.Ended())
            ADD_FAILURE() << "refused, yet ended";
        d.Type(kEdit, u"443");
        d.PressEnter();
    });
    m_Driver.ExpectBox(u"Please enter an integer between 0 and 65535.", u"", MB_OK | MB_ICONWARNING, IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(members.port, 443u);
}
