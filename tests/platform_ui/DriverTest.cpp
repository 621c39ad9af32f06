// The test driver's own failures: what a user could not do is reported and not done.
#include "UiTestSupport.h"

using namespace ui_test;

// Runs each impossible action against one open dialog and looks for its exact report. The checks
// after the loop show that no handler ran, no item was selected and no text was typed.
TEST_F(UiFailureTest, actions_a_user_could_not_do_fail_and_change_nothing)
{
    TestDialog dialog(kAllKinds);
    int clicks = 0;
    // Counts clicks on the three controls that must refuse them, so a click that got through would
    // show up even if it was also reported.
    for (int id : {kHidden, kDisabled, kCombo})
        dialog.On(id, Notify::Clicked, [&] { ++clicks; });
    ASSERT_TRUE(dialog.Create());
    // With a single item at index 0, index 1 is the first that does not exist.
    dialog.GetComboBox(kCombo).AddString(u"only");
    DialogDriver d = m_Driver.Drive(dialog);

    struct Case
    {
        std::function<void()> act;
        const char* report;
    };
    // The last two rows repeat one action because it gives two reports: one from asking for the
    // missing page, one from clicking on what Page returned. Tab 0 is missing because no tab was
    // inserted.
    const Case cases[] = {
        {[&] { d.Click(kHidden); }, "click 1014 in dialog 600: the control is not visible"},
        {[&] { d.Click(kDisabled); }, "click 1015 in dialog 600: the control is disabled"},
        {[&] { d.Click(4242); }, "click 4242 in dialog 600: no such control"},
        {[&] { d.Click(kCombo); }, "click 1008 in dialog 600: not a button"},
        {[&] { d.Select(kCombo, 1); }, "select in 1008 in dialog 600: no item 1"},
        {[&] { d.Select(kCheck, 0); }, "select in 1001 in dialog 600: not a combo box"},
        {[&] { d.SelectTab(kTab, 0); }, "select tab in 1009 in dialog 600: no tab 0"},
        {[&] { d.Type(kLog, u"x"); }, "type into 1007 in dialog 600: the edit is read-only"},
        {[&] { d.SetSlider(kCheck, 3); }, "move 1001 in dialog 600: not a trackbar"},
        {[&] { d.Page(612).Click(2001); }, "dialog 600 holds no page 612"},
        {[&] { d.Page(612).Click(2001); }, "click 2001 in dialog 600: no such page"},
    };
    for (const Case& c : cases)
    {
        c.act();
        EXPECT_TRUE(Reported(c.report)) << c.report;
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(dialog.GetComboBox(kCombo).GetCurSel(), -1);
    EXPECT_EQ(dialog.GetItem(kLog).GetWindowText(), u"");

    // The driver object is used after its dialog's window is gone; the click must be reported as
    // on a closed dialog.
    dialog.DestroyWindow();
    d.Click(kButton);
    EXPECT_TRUE(Reported("click 1013 in dialog 600: the dialog is not open"));
}

TEST(UiScript, an_unexpected_dialog_fails_and_is_cancelled)
{
    std::vector<std::string> failures;
    // Failures go into a vector instead of failing the test, so their number and wording can be
    // checked.
    UiTestDriver driver([&](const std::string& m) { failures.push_back(m); });
    TestDialog dialog(kAllKinds);
    int cancelled = 0;
    dialog.On(IDCANCEL, Notify::Clicked, [&] { ++cancelled; });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled, 0) << "ended directly, not through its handlers";
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "dialog 600 opened, but the script expected no dialog; cancelled");

    // A step for the wrong dialog is not used up by the mismatch. It stays at the head of the
    // queue, so the 600 step added later is not reached and the third run is cancelled as well.
    driver.ExpectDialog(601, [](DialogDriver&) { ADD_FAILURE() << "ran for the wrong dialog"; });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1], "dialog 600 opened, but the script expected dialog 601; cancelled");
    driver.ExpectDialog(600, [](DialogDriver& d) { d.Click(IDOK); }); // the 601 step stays first
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(UiScript, the_hang_guard_ends_what_nobody_ends)
{
    std::vector<std::string> failures;
    UiTestDriver driver([&](const std::string& m) { failures.push_back(m); });
    // A short guard keeps the test quick, since both halves wait until it runs out.
    driver.SetHangGuard(50);
    TestDialog dialog(kAllKinds);
    driver.ExpectDialog(600, [](DialogDriver&) {}); // leaves it open
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "dialog 600 is still open after the hang guard; cancelled");

    ASSERT_TRUE(dialog.Create());
    // The same guard bounds WaitUntil, which returns false and reports the caller's description
    // instead of waiting forever.
    EXPECT_FALSE(driver.Drive(dialog).WaitUntil([] { return false; }, "a thing that never happens"));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1], "still waiting after the hang guard for a thing that never happens");
}
