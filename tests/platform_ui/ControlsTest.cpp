// The control handles: each kind keeps the framework's rules where Qt's differ.
#include "UiTestSupport.h"

#include "platform/ui/Image.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>

#include <filesystem>
#include <fstream>

using namespace ui_test;

namespace
{

// Gives each test a newly created dialog with the controls of kAllKinds. If Create fails, the
// fatal failure in SetUp keeps the test body from running.
class ControlsTest : public UiTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Dialog.Create()); }
    TestDialog m_Dialog{kAllKinds};
};

// Both page templates below use this one set of controls, so a test can show that equal ids on two
// pages name separate controls.
constexpr ControlTemplate kPageControls[] = {
    {2001, ControlKind::CheckBox, u"On page", 4, 4, 60, 10},
    {2002, ControlKind::PushButton, u"Reset", 4, 20, 60, 14},
};
constexpr DialogTemplate kPageA(610, nullptr, 170, 40, WS_CHILD, kPageControls);
constexpr DialogTemplate kPageB(611, nullptr, 170, 40, WS_CHILD, kPageControls);

// A 3 x 2 picture in the portable pixmap form, which Qt reads without plug-ins.
std::string Ppm3x2()
{
    // The header announces 3 x 2 pixels with values up to 255; at three bytes a pixel that makes
    // the 18 bytes appended next.
    std::string data = "P6\n3 2\n255\n";
    data.append(18, '\x7f');
    return data;
}

} // namespace

TEST_F(ControlsTest, combo_box_follows_the_frameworks_selection_rules)
{
    ComboBox c = m_Dialog.GetComboBox(kCombo);
    EXPECT_EQ(c.GetCurSel(), -1);
    EXPECT_EQ(c.AddString(u"Low"), 0);
    EXPECT_EQ(c.AddString(u"Medium"), 1);
    EXPECT_EQ(c.AddString(u"High \u00E9"), 2);
    EXPECT_EQ(c.GetCurSel(), -1) << "adding items selects nothing";
    EXPECT_EQ(c.GetWindowText(), u"");
    EXPECT_EQ(c.SetCurSel(1), 1);
    EXPECT_EQ(c.GetWindowText(), u"Medium");
    EXPECT_EQ(c.AddString(u"Ultra"), 3);
    EXPECT_EQ(c.GetCurSel(), 1) << "adding keeps the selection";
    // The four items have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(c.SetCurSel(4), -1);
    EXPECT_EQ(c.GetCurSel(), -1) << "an index past the end clears the selection";
    c.SetCurSel(2);
    EXPECT_EQ(c.SetCurSel(-1), -1);
    EXPECT_EQ(c.GetCurSel(), -1);

    EXPECT_EQ(c.GetItemData(2), 0);
    // SetItemData answers 0 for success. The value needs more than 32 bits, so it comes back whole
    // only if the data is kept in 64.
    EXPECT_EQ(c.SetItemData(2, std::int64_t(1) << 40), 0);
    EXPECT_EQ(c.GetItemData(2), std::int64_t(1) << 40);
    EXPECT_EQ(c.SetItemData(9, 5), -1);
    // -1 is also what a missing item gives, so a stored -1 could not be told from an error.
    EXPECT_EQ(c.GetItemData(9), -1);
    EXPECT_EQ(c.GetItemData(-1), -1);
    EXPECT_EQ(c.GetLBText(2), u"High \u00E9");
    EXPECT_EQ(c.GetLBText(9), u"");
    EXPECT_EQ(c.GetCount(), 4);

    c.SetCurSel(0);
    // The selection goes with the items, and the next item starts at index 0 again, unselected.
    c.ResetContent();
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.GetCurSel(), -1);
    EXPECT_EQ(c.AddString(u"again"), 0);
    EXPECT_EQ(c.GetCurSel(), -1);
}

TEST_F(ControlsTest, trackbar_and_progress_bar_keep_positions_in_range)
{
    Trackbar t = m_Dialog.GetTrackbar(kSlider);
    EXPECT_EQ(t.GetRangeMin(), 0);
    EXPECT_EQ(t.GetRangeMax(), 100);
    EXPECT_EQ(t.GetPos(), 0);
    t.SetPos(150);
    EXPECT_EQ(t.GetPos(), 100);
    t.SetPos(-5);
    EXPECT_EQ(t.GetPos(), 0);
    // The position 0 lies below the new range and is pulled up to its lower end.
    t.SetRange(10, 20);
    EXPECT_EQ(t.GetPos(), 10);

    ProgressBar p = m_Dialog.GetProgressBar(kProgress);
    EXPECT_EQ(p.GetPos(), 0);
    // SetPos returns the position from before the call, so each result below shows what the
    // previous step left: 0, then 50, then 10.
    EXPECT_EQ(p.SetPos(50), 0);
    EXPECT_EQ(p.SetPos(150), 50);
    EXPECT_EQ(p.GetPos(), 100) << "Qt would drop a value out of range";
    // Shrinking the range cuts the position from 100 to the new upper end.
    p.SetRange(0, 10);
    EXPECT_EQ(p.GetPos(), 10);
    EXPECT_EQ(p.SetPos(-3), 10);
    EXPECT_EQ(p.GetPos(), 0);
}

TEST_F(ControlsTest, ip_address_reads_four_fields)
{
    IpAddress ip = m_Dialog.GetIpAddress(kIp);
    // Filled with 9 so that the zeros of a blank address have to be written by GetAddress.
    std::uint8_t b[4] = {9, 9, 9, 9};
    EXPECT_TRUE(ip.IsBlank());
    // The result is the number of fields that are filled in, not a success flag; blank ones read
    // as 0.
    EXPECT_EQ(ip.GetAddress(b[0], b[1], b[2], b[3]), 0);
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{0, 0, 0, 0}));

    ip.SetAddress(10, 0, 0, 5);
    EXPECT_EQ(ip.GetAddress(b[0], b[1], b[2], b[3]), 4);
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{10, 0, 0, 5}));
    EXPECT_EQ(ip.GetWindowText(), u"10.0.0.5");

    ip.SetWindowText(u"192.168..999"); // a blank field and one above 255
    // The text splits into 192, 168, nothing and 999. The blank field is not counted, the last one
    // is counted and cut to 255, which makes 3.
    EXPECT_EQ(ip.GetAddress(b[0], b[1], b[2], b[3]), 3);
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{192, 168, 0, 255}));
    ip.ClearAddress();
    EXPECT_TRUE(ip.IsBlank());
}

TEST_F(ControlsTest, ip_address_moves_on_at_a_dot_or_a_third_digit)
{
    IpAddress ip = m_Dialog.GetIpAddress(kIp);
    ip.SetFocus();
    QWidget* window = detail::TopWindowOf(m_Dialog);
    for (char ch : std::string("10.0.0.255"))
    {
        QString text(QChar::fromLatin1(ch));
        int key = ch == '.' ? Qt::Key_Period : Qt::Key_0 + (ch - '0');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // Each key goes to the widget that has the focus at that moment. The address comes out
        // right only if the control itself moves the focus on between its fields.
        QCoreApplication::sendEvent(window->focusWidget(), &press);
    }
    EXPECT_EQ(ip.GetWindowText(), u"10.0.0.255");
    // The third digit of 255 falls in the last field, with none to move on to, so the focus has to
    // stay in the control.
    EXPECT_EQ(m_Dialog.GetFocusId(), kIp);
}

TEST_F(ControlsTest, tab_control_holds_pages_in_its_display_area)
{
    TabControl tab = m_Dialog.GetTabControl(kTab);
    EXPECT_EQ(tab.GetCurSel(), -1);
    EXPECT_EQ(tab.InsertItem(0, u"One"), 0);
    EXPECT_EQ(tab.GetCurSel(), 0) << "the first tab is selected";
    EXPECT_EQ(tab.InsertItem(7, u"Two"), 1) << "past the end appends";
    EXPECT_EQ(tab.InsertItem(-1, u"bad"), -1);
    EXPECT_EQ(tab.GetItemCount(), 2);
    EXPECT_EQ(tab.GetItemText(1), u"Two");
    // Returns the tab selected before, here 0. Unlike the combo box, a tab control keeps its
    // selection when the index does not exist.
    EXPECT_EQ(tab.SetCurSel(1), 0);
    EXPECT_EQ(tab.SetCurSel(5), -1);
    EXPECT_EQ(tab.GetCurSel(), 1);

    Rect client = tab.GetClientRect();
    // With false the control's rectangle becomes the area left for pages, with true it goes the
    // other way, so the second call below has to give back the first rectangle.
    Rect area = tab.AdjustRect(false, client);
    int barHeight = static_cast<detail::TabFrame*>(WidgetOf(m_Dialog, kTab))->Bar()->height();
    EXPECT_GT(area.left, client.left);
    EXPECT_GE(area.top, client.top + barHeight);
    EXPECT_LT(area.right, client.right);
    EXPECT_LT(area.bottom, client.bottom);
    EXPECT_EQ(tab.AdjustRect(true, area), client);

    TestDialog a(kPageA), b(kPageB);
    int destroyed = 0;
    // Both pages count into one variable. It has to reach 2 when the dialog is destroyed at the
    // end, as the pages were created inside its tab control and close with it.
    a.destroy = b.destroy = [&] { ++destroyed; };
    ASSERT_TRUE(a.Create(tab));
    ASSERT_TRUE(b.Create(tab));
    EXPECT_FALSE(a.IsWindowVisible()) << "pages start hidden";
    // A page is no window of its own: its controls belong to the dialog's top window.
    EXPECT_EQ(WidgetOf(a, 2001)->window(), detail::TopWindowOf(m_Dialog));
    Rect place{area.left, area.top + 1, area.right - 1, area.bottom - 1};
    a.MoveWindow(place);
    a.BringWindowToTop();
    a.ShowWindow(true);
    EXPECT_TRUE(a.IsWindowVisible());
    // The client rectangle starts at 0, 0 wherever the page lies; its place in the tab control
    // shows only in the widget's geometry.
    EXPECT_EQ(a.GetClientRect(), (Rect{0, 0, place.Width(), place.Height()}));
    EXPECT_EQ(detail::Access::State(a)->root->geometry(), QRect(place.left, place.top, place.Width(), place.Height()));

    // A page's controls are its own: same ids, separate controls.
    a.GetButton(2001).SetCheck(true);
    EXPECT_FALSE(b.GetButton(2001).GetCheck());
    EXPECT_FALSE(m_Dialog.HasItem(2001));

    m_Dialog.DestroyWindow();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ControlsTest, pictures_take_their_bitmaps_size_and_icons_reach_the_window)
{
    std::string ppm = Ppm3x2();
    Image image = Image::FromData(ppm.data(), ppm.size());
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_TRUE(Image::FromData("not a picture", 13).IsNull());
    EXPECT_TRUE(Image::FromData(nullptr, 0).IsNull());

    std::string folder = std::string(BRASK_TEST_TMP) + "/pictures";
    std::filesystem::create_directories(folder);
    // The name has a letter outside ASCII, written in UTF-8, which FromFile has to understand. The
    // stream is a temporary, so the file is closed and complete before the next line reads it.
    std::ofstream(folder + "/p\xC3\xA9.ppm", std::ios::binary) << ppm;
    EXPECT_EQ(Image::FromFile(folder + "/p\xC3\xA9.ppm").Width(), 3);
    EXPECT_TRUE(Image::FromFile(folder + "/missing.ppm").IsNull());

    Picture picture = m_Dialog.GetPicture(kPicture);
    EXPECT_FALSE(picture.HasBitmap());
    picture.SetBitmap(image);
    EXPECT_TRUE(picture.HasBitmap());
    EXPECT_EQ(picture.GetClientRect(), (Rect{0, 0, 3, 2}));
    picture.SetBitmap(Image());
    EXPECT_FALSE(picture.HasBitmap());
    EXPECT_EQ(picture.GetClientRect(), (Rect{0, 0, 3, 2})) << "emptied, it keeps its size";

    EXPECT_TRUE(detail::TopWindowOf(m_Dialog)->windowIcon().isNull());
    m_Dialog.SetIcon(image, true);
    m_Dialog.SetIcon(image, false);
    EXPECT_FALSE(detail::TopWindowOf(m_Dialog)->windowIcon().isNull());
}

TEST_F(ControlsTest, controls_move_hide_and_disable_on_their_own)
{
    Control button = m_Dialog.GetItem(kButton);
    button.SetPosition(7, 9);
    EXPECT_EQ(button.GetRect().left, 7);
    EXPECT_EQ(button.GetRect().top, 9);
    int width = button.GetClientRect().Width();
    EXPECT_EQ(button.GetRect().Width(), width) << "moving keeps the size";
    // The four numbers are left, top, right and bottom, so this is 30 wide and 20 high.
    button.MoveWindow({1, 2, 31, 22});
    EXPECT_EQ(button.GetRect(), (Rect{1, 2, 31, 22}));

    button.ShowWindow(false);
    EXPECT_FALSE(button.IsWindowVisible());
    button.ShowWindow(true);
    EXPECT_TRUE(button.IsWindowVisible());
    button.EnableWindow(false);
    EXPECT_FALSE(button.IsWindowEnabled());
    button.EnableWindow(true);
    EXPECT_TRUE(button.IsWindowEnabled());

    // Inside a hidden page a control still counts as visible in its page, as in the framework.
    TestDialog page(kPageA);
    ASSERT_TRUE(page.Create(m_Dialog.GetItem(kTab)));
    // The page was created but not shown. IsWindowVisible goes by the control's own state, while
    // Qt's isVisible also asks whether its parents are shown, so the two differ here.
    EXPECT_TRUE(page.GetItem(2001).IsWindowVisible());
    EXPECT_FALSE(WidgetOf(page, 2001)->isVisible());
}

TEST_F(ControlsTest, focus_is_told_by_control_id)
{
    EXPECT_EQ(m_Dialog.GetFocusId(), kCheck) << "Create gives the first tab stop the focus";
    const int ids[] = {kEdit, kCombo, kTab, kIp, kSlider, IDOK};
    for (int id : ids)
    {
        m_Dialog.GetItem(id).SetFocus();
        EXPECT_EQ(m_Dialog.GetFocusId(), id);
    }
    TestDialog page(kPageA);
    ASSERT_TRUE(page.Create(m_Dialog.GetItem(kTab)));
    // Shown first, because Qt gives a hidden widget the focus only once it becomes visible.
    page.ShowWindow(true);
    page.GetItem(2002).SetFocus();
    EXPECT_EQ(page.GetFocusId(), 2002);
    EXPECT_EQ(m_Dialog.GetFocusId(), 0) << "the focus is in the page, not in a control of the dialog";
}
