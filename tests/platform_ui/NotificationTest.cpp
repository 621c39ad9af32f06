// The message map: handlers by control id and notification, for the user's actions only; the
// keyboard's Enter and Escape and the close box.
#include "UiTestSupport.h"

using namespace ui_test;

namespace
{

// Equality lets a whole list of notifications be compared at once, so a surplus, a missing or a
// wrong one all fail the same check.
struct Seen
{
    int id;
    Notify notification;
    bool operator==(const Seen& o) const { return id == o.id && notification == o.notification; }
};

// GoogleTest prints a mismatch through this operator. The notification is a scoped enum, so it
// needs the cast to be streamed.
std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << s.id << "/" << static_cast<int>(s.notification);
}

class NotificationTest : public UiTest
{
protected:
    // Every listed control is mapped to all three notifications, 15 handlers in all, so one of the
    // wrong kind is recorded instead of passing unnoticed. The items are added after Create
    // because the combo box and the tabs must exist first.
    void SetUp() override
    {
        for (int id : {kCheck, kButton, kCombo, kTab, kSlider})
            for (Notify n : {Notify::Clicked, Notify::SelChange, Notify::Scroll})
                m_Dialog.On(id, n, [this, id, n] {
                    m_Seen.push_back({id, n});
                    // Read during the handler, so a notification sent before the control had
                    // changed would store the old state.
                    m_StateInHandler = State(id);
                });
        ASSERT_TRUE(m_Dialog.Create());
        ComboBox combo = m_Dialog.GetComboBox(kCombo);
        for (const char16_t* item : {u"a", u"b", u"c"})
            combo.AddString(item);
        m_Dialog.GetTabControl(kTab).InsertItem(0, u"One");
        m_Dialog.GetTabControl(kTab).InsertItem(1, u"Two");
    }

    // What a handler reads from its control: the new state, already in place.
    int State(int id)
    {
        switch (id)
        {
        case kCheck: return m_Dialog.GetButton(kCheck).GetCheck() ? 1 : 0;
        case kCombo: return m_Dialog.GetComboBox(kCombo).GetCurSel();
        case kTab: return m_Dialog.GetTabControl(kTab).GetCurSel();
        case kSlider: return m_Dialog.GetTrackbar(kSlider).GetPos();
        default: return 0;
        }
    }

    TestDialog m_Dialog{kAllKinds};
    std::vector<Seen> m_Seen;
    // No row expects -99, so the starting value cannot pass for something a handler read.
    int m_StateInHandler = -99;
};

} // namespace

TEST_F(NotificationTest, setting_values_from_code_notifies_nobody)
{
    // Nothing clears m_Seen before this, so the items that SetUp added are covered by the final
    // check too.
    m_Dialog.GetButton(kCheck).SetCheck(true);
    m_Dialog.GetButton(kCheck).SetCheck(false);
    m_Dialog.GetComboBox(kCombo).SetCurSel(2);
    m_Dialog.GetComboBox(kCombo).AddString(u"d");
    m_Dialog.GetComboBox(kCombo).ResetContent();
    TabControl tab = m_Dialog.GetTabControl(kTab);
    tab.SetCurSel(1);
    tab.DeleteAllItems();
    tab.InsertItem(0, u"again"); // selects it
    m_Dialog.GetTrackbar(kSlider).SetPos(40);
    // The position was 40, below the new range, so the control has to move it, and even that must
    // stay silent.
    m_Dialog.GetTrackbar(kSlider).SetRange(50, 60); // moves the position
    m_Dialog.GetItem(kButton).SetWindowText(u"renamed");
    EXPECT_TRUE(m_Seen.empty());
}

TEST_F(NotificationTest, each_user_action_notifies_its_control_once_with_the_new_state)
{
    struct Case
    {
        int id;
        Notify notification;
        std::function<void(DialogDriver&)> act;
        int state;
    };
    // The rows share one dialog and build on each other: the first click checks the box (1), the
    // second clears it (0). Choosing the same combo item again still notifies, while the last two
    // rows leave tab 1 and position 30 for the check after the loop.
    const Case cases[] = {
        {kCheck, Notify::Clicked, [](DialogDriver& d) { d.Click(kCheck); }, 1},
        {kCheck, Notify::Clicked, [](DialogDriver& d) { d.Click(kCheck); }, 0},
        {kButton, Notify::Clicked, [](DialogDriver& d) { d.Click(kButton); }, 0},
        {kCombo, Notify::SelChange, [](DialogDriver& d) { d.Select(kCombo, 1); }, 1},
        {kCombo, Notify::SelChange, [](DialogDriver& d) { d.Select(kCombo, 1); }, 1}, // the same again
        {kTab, Notify::SelChange, [](DialogDriver& d) { d.SelectTab(kTab, 1); }, 1},
        {kSlider, Notify::Scroll, [](DialogDriver& d) { d.SetSlider(kSlider, 30); }, 30},
    };
    DialogDriver d = m_Driver.Drive(m_Dialog);
    for (const Case& c : cases)
    {
        m_Seen.clear();
        c.act(d);
        // The list was cleared before the action, so exactly one entry means one notification,
        // from the right control and of the right kind.
        EXPECT_EQ(m_Seen, (std::vector<Seen>{{c.id, c.notification}}));
        EXPECT_EQ(m_StateInHandler, c.state) << c.id;
    }
    m_Seen.clear();
    d.SelectTab(kTab, 1); // the tab already chosen: no change, as a click on it
    d.SetSlider(kSlider, 30);
    EXPECT_TRUE(m_Seen.empty());
}

namespace
{

constexpr ControlTemplate kNoCancelControls[] = {
    {1101, ControlKind::Edit, nullptr, 4, 4, 60, 12},
    {IDOK, ControlKind::PushButton, u"OK", 4, 20, 40, 14},
};
// Style 0 leaves out WS_SYSMENU, so there is no close box, and its OK button lacks
// BS_DEFPUSHBUTTON, so Enter has no default button to press.
constexpr DialogTemplate kNoCancel(620, u"No cancel button", 80, 40, 0, kNoCancelControls);

// One run of the keyboard table: before runs in OnInitDialog (answering false keeps its focus).
struct KeyCase
{
    const char* name;
    const DialogTemplate* dlgTemplate;
    std::function<void(TestDialog&)> before;
    std::function<void(DialogDriver&)> keys;
    int result;
    int pushed; // clicks the handler of kButton saw
};

} // namespace

TEST_F(UiTest, enter_escape_and_the_close_box_follow_the_framework)
{
    // Puts the focus on the edit, so that Enter goes to the default button and not to a focused
    // push button.
    auto focusEdit = [](TestDialog& d) { d.GetItem(kEdit).SetFocus(); };
    const KeyCase cases[] = {
        {"Enter presses the default button", &kAllKinds, focusEdit, [](DialogDriver& d) { d.PressEnter(); }, IDOK, 0},
        {"Enter presses the focused push button", &kAllKinds, [](TestDialog& d) { d.GetItem(kButton).SetFocus(); },
         [](DialogDriver& d) {
             // Enter goes to kButton, whose handler does not end the dialog, so Escape is needed
             // to finish the run. The result IDCANCEL with one push shows that the default OK
             // button was passed over.
             d.PressEnter();
             d.PressEscape();
         },
         IDCANCEL, 1},
        {"a disabled default button ignores Enter", &kAllKinds,
         [&](TestDialog& d) {
             focusEdit(d);
             d.GetItem(IDOK).EnableWindow(false);
         },
         [](DialogDriver& d) {
             // If Enter still reached the disabled button the result would be IDOK; IDCANCEL shows
             // that the dialog waited for Escape.
             d.PressEnter();
             d.PressEscape();
         },
         IDCANCEL, 0},
        {"a disabled Cancel button stops Escape and the close box", &kAllKinds,
         [&](TestDialog& d) {
             focusEdit(d);
             d.GetItem(IDCANCEL).EnableWindow(false);
         },
         [](DialogDriver& d) {
             // Both must be ignored while Cancel is disabled. The click on kButton then proves
             // that the dialog is still running (one push), and enabling Cancel again lets the
             // close box end it.
             d.PressEscape();
             d.CloseBox();
             d.Click(kButton);
             d.GetDialog().GetItem(IDCANCEL).EnableWindow(true);
             d.CloseBox();
         },
         IDCANCEL, 1},
        {"Escape cancels a dialog without a Cancel button", &kNoCancel, nullptr,
         [](DialogDriver& d) { d.PressEscape(); }, IDCANCEL, 0},
        {"Enter does nothing without a default button", &kNoCancel, nullptr,
         [](DialogDriver& d) {
             d.PressEnter();
             d.Click(IDOK);
         },
         IDOK, 0},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDialog dialog(*c.dlgTemplate);
        int pushed = 0;
        dialog.On(kButton, Notify::Clicked, [&] { ++pushed; });
        dialog.init = [&](TestDialog& d) {
            if (c.before)
                c.before(d);
            // False keeps the focus that before has set; without a before hook, true leaves the
            // choice to the framework.
            return c.before == nullptr;
        };
        m_Driver.ExpectDialog(c.dlgTemplate->id, c.keys);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(pushed, c.pushed);
    }
}

TEST_F(UiTest, ok_and_cancel_go_to_their_handlers_when_mapped)
{
    TestDialog dialog(kAllKinds);
    int ok = 0, cancel = 0, virtualOk = 0;
    // Set to show that a mapped IDOK handler replaces OnOK: this count must stay zero.
    dialog.ok = [&] { ++virtualOk; };
    dialog.On(IDOK, Notify::Clicked, [&] { ++ok; });
    dialog.On(IDCANCEL, Notify::Clicked, [&] {
        ++cancel;
        dialog.EndDialog(77);
    });
    m_Driver.ExpectDialog(600, [](DialogDriver& d) {
        // The mapped handler only counts, so the dialog stays open and Enter makes the second OK.
        // The close box goes through the IDCANCEL handler, which ends it with 77.
        d.Click(IDOK);
        d.PressEnter(); // the default button is IDOK
        d.CloseBox();
    });
    EXPECT_EQ(dialog.DoModal(), 77);
    EXPECT_EQ(ok, 2);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(virtualOk, 0);
}

TEST_F(UiFailureTest, a_dialog_without_close_box_cannot_be_closed_by_it)
{
    TestDialog dialog(kNoCancel);
    m_Driver.ExpectDialog(620, [](DialogDriver& d) {
        // The driver reports this and leaves the dialog running, so the OK click is still needed
        // to end it.
        d.CloseBox();
        d.Click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(Reported("close dialog 620: it has no close box"));
    EXPECT_EQ(m_Failures.size(), 1u);
}
