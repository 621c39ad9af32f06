// The modal loop, nested dialogs, window timers and the window's end.
#include "UiTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Session.h"

#include <QApplication>
#include <QCoreApplication>

#include <map>
#include <memory>

using namespace ui_test;

namespace
{

// The three templates share these controls and differ by id and title. Button 1301 has no meaning
// of its own: a test maps it to open the next dialog.
constexpr ControlTemplate kSmallControls[] = {
    {1301, ControlKind::PushButton, u"Open", 4, 4, 40, 14},
    {IDOK, ControlKind::PushButton, u"OK", 4, 20, 40, 14, BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 50, 20, 40, 14},
};
constexpr DialogTemplate kLevel1(631, u"Level 1", 100, 40, WS_SYSMENU, kSmallControls);
constexpr DialogTemplate kLevel2(632, u"Level 2", 100, 40, WS_SYSMENU, kSmallControls);
constexpr DialogTemplate kLevel3(633, u"Level 3", 100, 40, WS_SYSMENU, kSmallControls);

} // namespace

TEST_F(UiTest, do_modal_answers_the_end_code_then_the_window_goes)
{
    TestDialog dialog(kAllKinds);
    int destroyed = 0;
    std::u16string textAtDestroy;
    // EndDialog only marks the dialog as ended and stores 42. DoModal returns that value after the
    // handler has unwound and the window has been destroyed.
    dialog.On(kButton, Notify::Clicked, [&] { dialog.EndDialog(42); });
    dialog.destroy = [&] {
        ++destroyed;
        textAtDestroy = dialog.GetItem(kEdit).GetWindowText(); // the controls still stand
    };
    m_Driver.ExpectDialog(600, [](DialogDriver& d) {
        d.Type(kEdit, u"typed");
        d.Click(kButton);
        // Checked inside the script, while DoModal has not yet returned, so the end must be
        // visible as soon as the click comes back.
        if (!d.Ended())
            ADD_FAILURE() << "EndDialog did not end it";
    });
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(textAtDestroy, u"typed");

    // A second run builds the window afresh from the template.
    m_Driver.ExpectDialog(600, [](DialogDriver& d) {
        // The template's own text is "edit"; seeing "typed" here would mean the old widget was
        // reused.
        if (d.GetDialog().GetItem(kEdit).GetWindowText() != u"edit")
            ADD_FAILURE() << "the first run's text survived";
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // OnDestroy runs once for each window, so two runs of the same object count two.
    EXPECT_EQ(destroyed, 2);
    ASSERT_EQ(m_Driver.Dialogs().size(), 2u);
    EXPECT_EQ(m_Driver.Dialogs()[0].result, 42);
    EXPECT_TRUE(m_Driver.Dialogs()[0].shown);
}

TEST_F(UiTest, a_dialog_ended_while_it_initialises_returns_without_its_loop)
{
    // As a main dialog that asks a question in its initialisation, runs another dialog from
    // there and ends itself with that dialog's answer, before it was ever shown.
    TestDialog outer(kLevel1);
    TestDialog inner(kLevel2, &outer);
    // The script answers the box with IDYES, the inner dialog ends with IDOK, and that becomes the
    // outer result while OnInitDialog is still running. Returning true afterwards must not bring
    // the outer dialog back to life.
    outer.init = [&](TestDialog& d) {
        if (MessageBox(&d, u"Check now ?", u"Brask", MB_YESNO) == IDYES)
            d.EndDialog(inner.DoModal());
        return true;
    };
    m_Driver.ExpectBox(u"Check now ?", u"Brask", MB_YESNO, IDYES, 631);
    // Only the inner dialog gets a script: 631 has ended before its loop starts, so nothing would
    // drive it.
    m_Driver.ExpectDialog(632, [&](DialogDriver& d) {
        if (detail::TopWindowOf(d.GetDialog())->parentWidget() != detail::TopWindowOf(outer))
            ADD_FAILURE() << "the inner dialog is not owned by the outer one";
        if (detail::TopWindowOf(outer)->isVisible())
            ADD_FAILURE() << "the outer dialog shows before its initialisation ended";
        d.Click(IDOK);
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    ASSERT_EQ(m_Driver.Dialogs().size(), 2u);
    // Dialogs are recorded as they end, not as they open, so the inner one comes first.
    EXPECT_EQ(m_Driver.Dialogs()[0].templateId, 632);
    EXPECT_EQ(m_Driver.Dialogs()[1].templateId, 631);
    EXPECT_FALSE(m_Driver.Dialogs()[1].shown);
}

TEST_F(UiTest, modal_dialogs_nest_and_return_inner_first)
{
    TestDialog one(kLevel1), two(kLevel2, &one), three(kLevel3); // three has no parent
    // With a main window set, the parentless third dialog has another possible owner, and the
    // check in its script shows that the innermost running dialog wins. The pointer is taken back
    // below because it refers to a local object.
    SetMainWindow(&one);
    std::vector<int> results;
    one.On(1301, Notify::Clicked, [&] { results.push_back(two.DoModal()); });
    two.On(1301, Notify::Clicked, [&] { results.push_back(three.DoModal()); });
    // A click on 1301 returns only after the nested dialog has ended, so the IDOK click below it
    // runs last. The third dialog therefore stores IDOK first, then the second stores IDCANCEL
    // from its Escape.
    m_Driver.ExpectDialog(631, [](DialogDriver& d) {
        d.Click(1301);
        d.Click(IDOK);
    });
    m_Driver.ExpectDialog(632, [](DialogDriver& d) {
        d.Click(1301);
        d.PressEscape();
    });
    m_Driver.ExpectDialog(633, [&](DialogDriver& d) {
        if (detail::TopWindowOf(d.GetDialog())->parentWidget() != detail::TopWindowOf(two))
            ADD_FAILURE() << "a dialog without parent is owned by the innermost running dialog, "
                             "so it never goes behind it";
        d.Click(IDOK);
    });
    EXPECT_EQ(one.DoModal(), IDOK);
    SetMainWindow(nullptr);
    EXPECT_EQ(results, (std::vector<int>{IDOK, IDCANCEL}));
    ASSERT_EQ(m_Driver.Dialogs().size(), 3u);
    EXPECT_EQ(m_Driver.Dialogs()[0].templateId, 633);
    EXPECT_EQ(m_Driver.Dialogs()[2].templateId, 631);
}

TEST_F(UiTest, window_timers_tick_by_id_until_killed_or_the_window_goes)
{
    TestDialog dialog(kLevel1);
    std::map<unsigned, int> ticks;
    dialog.timer = [&](unsigned id) {
        // The map creates a missing id with zero, so the first tick of a timer counts as one.
        ++ticks[id];
        // Timer 0 stops itself from within its own tick. Timer 1 runs on to six, which leaves time
        // for a fourth tick of timer 0 to show if the kill had failed.
        if (id == 0 && ticks[0] == 3)
            dialog.KillTimer(0);
        if (id == 1 && ticks[1] == 6)
            dialog.EndDialog(IDOK); // as a download that finished
    };
    // Timers belong to the window, so they can only be started once it exists; that is why the
    // others are set in the init hook.
    EXPECT_FALSE(dialog.SetTimer(0, 10)) << "no window yet";
    dialog.init = [](TestDialog& d) {
        EXPECT_TRUE(d.SetTimer(0, 0)); // id 0 is a timer like any other; 0 ms means the minimum
        EXPECT_TRUE(d.SetTimer(1, 10));
        return true;
    };
    m_Driver.ExpectDialog(631, [](DialogDriver&) {}); // the timer ends it
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(ticks[0], 3);
    EXPECT_EQ(ticks[1], 6);
    // The window took its timers with it, so there is nothing left to kill.
    EXPECT_FALSE(dialog.KillTimer(1));

    // Nothing ticks once the window is gone, while another dialog's timer runs on.
    TestDialog other(kLevel2);
    int otherTicks = 0;
    other.timer = [&](unsigned) { ++otherTicks; };
    ASSERT_TRUE(other.Create());
    other.SetTimer(5, 10);
    // Waiting for the other dialog keeps the event loop turning, so a leftover timer 1 at the same
    // 10 ms interval would have time to raise its count above six.
    m_Driver.Drive(other).WaitUntil([&] { return otherTicks >= 5; }, "five ticks of another dialog");
    EXPECT_EQ(ticks[1], 6);
}

TEST_F(UiTest, a_parents_timers_tick_while_a_nested_dialog_runs)
{
    TestDialog parent(kLevel1), child(kLevel2, &parent);
    int ticks = 0;
    parent.timer = [&](unsigned) { ++ticks; };
    parent.init = [](TestDialog& d) {
        d.SetTimer(1, 10);
        return true;
    };
    parent.On(1301, Notify::Clicked, [&] { child.DoModal(); });
    m_Driver.ExpectDialog(631, [](DialogDriver& d) {
        d.Click(1301);
        d.Click(IDOK);
    });
    m_Driver.ExpectDialog(632, [&](DialogDriver& d) {
        // Taken when the child is already running, so ticks from before it opened do not count.
        int before = ticks;
        d.WaitUntil([&] { return ticks >= before + 3; }, "three ticks of the parent");
        d.Click(IDOK);
    });
    EXPECT_EQ(parent.DoModal(), IDOK);
}

TEST_F(UiTest, a_window_destroyed_by_its_own_handler_goes_safely)
{
    TestDialog dialog(kAllKinds);
    // The window is destroyed from within its own button's click, so the widgets cannot be deleted
    // at once: Qt still returns through them.
    dialog.On(kButton, Notify::Clicked, [&] { dialog.DestroyWindow(); });
    ASSERT_TRUE(dialog.Create());
    // QPointer turns null when the widget is deleted, which tells a hidden window from a deleted
    // one.
    QPointer<QWidget> window = detail::TopWindowOf(dialog);
    m_Driver.Drive(dialog).Click(kButton);
    EXPECT_FALSE(dialog.IsOpen());
    ASSERT_FALSE(window.isNull()) << "still on the call stack: deleted from the loop";
    EXPECT_FALSE(window->isVisible());
    // Delivers the postponed deletion by hand, since this test does not go back to an event loop
    // that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // A page object deleted while its parent is open leaves the parent sound.
    constexpr static ControlTemplate kPage[] = {{2001, ControlKind::CheckBox, u"x", 0, 0, 40, 10}};
    constexpr static DialogTemplate kPageTemplate(612, nullptr, 50, 20, WS_CHILD, kPage);
    ASSERT_TRUE(dialog.Create());
    auto page = std::make_unique<TestDialog>(kPageTemplate);
    ASSERT_TRUE(page->Create(dialog.GetItem(kTab)));
    page.reset();
    // The page takes itself off its parent's list when it is deleted; an entry left there would
    // refer to an object that is gone.
    EXPECT_TRUE(detail::Access::State(dialog)->children.empty());

    // A window the dialog owns goes first, told by its OnDestroy, as in the framework.
    TestDialog owned(kLevel1, &dialog);
    bool ownedDestroyed = false;
    // Samples the owner during the callback, because after DestroyWindow both are closed and the
    // order could no longer be told.
    owned.destroy = [&] { ownedDestroyed = dialog.IsOpen(); };
    ASSERT_TRUE(owned.Create());
    EXPECT_EQ(detail::TopWindowOf(owned)->parentWidget(), detail::TopWindowOf(dialog));
    dialog.DestroyWindow();
    EXPECT_FALSE(owned.IsOpen());
    EXPECT_TRUE(ownedDestroyed) << "while its owner still stood";
}

// Qt keeps every widget reachable, so the leak checker cannot see a window left behind: count them.
TEST_F(UiTest, closed_dialogs_leave_no_widget_behind)
{
    // Clears deletions still pending from earlier work, which would otherwise be in the starting
    // count and make the final one too low.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype before = QApplication::allWidgets().size();
    {
        constexpr static ControlTemplate kPage[] = {{2001, ControlKind::CheckBox, u"x", 0, 0, 40, 10}};
        constexpr static DialogTemplate kPageTemplate(612, nullptr, 50, 20, WS_CHILD, kPage);
        // Locals go in reverse order, so the page and the nested dialog are destroyed before the
        // dialog they belong to.
        TestDialog dialog(kAllKinds), nested(kLevel1, &dialog), page(kPageTemplate);
        auto owned = std::make_unique<TestDialog>(kPageTemplate);
        dialog.init = [&](TestDialog& d) {
            page.Create(d.GetItem(kTab));
            owned->Create(d.GetItem(kTab));
            d.SetTimer(3, 10);
            return true;
        };
        dialog.On(kButton, Notify::Clicked, [&] { nested.DoModal(); });
        m_Driver.ExpectDialog(600, [](DialogDriver& d) {
            d.Click(kButton);
            d.Click(IDOK);
        });
        m_Driver.ExpectDialog(631, [&](DialogDriver& d) {
            d.GetDialog().DestroyWindow(); // a modal dialog that destroys itself still returns
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_TRUE(dialog.Create());
        m_Driver.ExpectDialog(631, [](DialogDriver& d) { d.Click(IDCANCEL); });
        // The dialog was opened with Create this time, so the nested loop runs with no outer modal
        // loop beneath it.
        m_Driver.Drive(dialog).Click(kButton); // nested again, now under a modeless parent
        // Deletes one page object while its parent is open; the other page is left to go at the
        // end of the block.
        owned.reset();
    } // the modeless dialog and its pages go with their objects
    // Widgets whose deletion was postponed still count until this delivers it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}
