// Texts that fit, controls in their place, focus order, accessible names and the layer's own
// texts through the translator; the layout check and the pictures of the test driver.
#include "UiTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

using namespace ui_test;

namespace
{

// Matches on a part of a message, so a test can name a control without spelling out the whole
// report.
bool Has(const std::vector<std::string>& problems, const std::string& part)
{
    for (const std::string& p : problems)
        if (p.find(part) != std::string::npos)
            return true;
    return false;
}

std::string Joined(const std::vector<std::string>& problems)
{
    std::string all;
    for (const std::string& p : problems)
        all += p + "\n";
    return all;
}

// A row of controls with room to grow, and one without.
constexpr ControlTemplate kFitControls[] = {
    {3001, ControlKind::Text, u"short", 4, 4, 60, 8},
    {3002, ControlKind::PushButton, u"Go", 4, 40, 30, 14},
    {3003, ControlKind::PushButton, u"Fixed", 40, 40, 30, 14},
    {3004, ControlKind::PushButton, u"Fixed too", 71, 40, 30, 14},
    {3005, ControlKind::GroupBox, u"Frame", 4, 60, 100, 40},
    {3006, ControlKind::CheckBox, u"Inside", 10, 74, 60, 10},
    {3007, ControlKind::ComboBox, nullptr, 4, 104, 50, 40},
};
// Button 3002 ends at x 34 and 3003 starts at 40, which leaves 6 units to grow; 3003 ends at 70
// with 3004 at 71. Label 3001 ends at y 12 with nothing below it until 40.
constexpr DialogTemplate kFit(3000, u"Fit", 110, 130, WS_SYSMENU, kFitControls);

} // namespace

class LayoutTest : public UiTest
{
protected:
    // The dialog is created without a modal loop, so a test can change controls and measure them
    // directly.
    void SetUp() override { ASSERT_TRUE(m_Dialog.Create()); }
    void TearDown() override { m_Dialog.DestroyWindow(); }
    TestDialog m_Dialog{kFit};
};

// Goes from a clean layout to texts that are too long, then to controls moved out of place. The
// list of problems is taken anew after each stage because it describes the dialog only at the time
// of the call.
TEST_F(LayoutTest, texts_grow_where_there_is_room_and_the_check_names_what_does_not_fit)
{
    EXPECT_TRUE(LayoutProblems(m_Dialog).empty()) << Joined(LayoutProblems(m_Dialog));

    Control label = m_Dialog.GetItem(3001);
    int height = label.GetRect().Height();
    label.SetWindowText(u"A longer text that needs a second line\r\nand a third one");
    // The new text needs at least three lines: the first part wraps, and the line break adds
    // another.
    EXPECT_GE(label.GetRect().Height(), 3 * height) << "the label grew downwards";

    Control go = m_Dialog.GetItem(3002);
    go.SetWindowText(u"Go there now, please");
    // Horizontal dialog units are quarters of the base width, so MulDiv turns the template's x of
    // 4 into pixels. The left edge is the one under test.
    EXPECT_EQ(go.GetRect(), (Rect{MulDiv(4, DialogBaseUnits().cx, 4), go.GetRect().top, go.GetRect().right,
                                  go.GetRect().bottom}))
        << "no room on the right: it keeps its place";
    m_Dialog.GetItem(3003).SetWindowText(u"A text far too long for this button");
    m_Dialog.GetItem(3006).SetWindowText(u"A check text wider than its group box");
    m_Dialog.GetComboBox(3007).AddString(u"An item wider than the list");

    std::vector<std::string> problems = LayoutProblems(m_Dialog);
    EXPECT_TRUE(Has(problems, "the text of control 3002 \"Go there now, please\" does not fit")) << Joined(problems);
    EXPECT_TRUE(Has(problems, "the text of control 3003")) << Joined(problems);
    EXPECT_TRUE(Has(problems, "the text of control 3006")) << Joined(problems);
    EXPECT_TRUE(Has(problems, "the text of control 3007")) << Joined(problems);
    EXPECT_FALSE(Has(problems, "control 3001")) << "the grown label fits";

    m_Dialog.GetItem(3004).SetPosition(60, 0); // over the label
    // Puts the check box at y 60 in dialog units, the top edge of group box 3005, so it meets the
    // frame instead of lying inside it.
    m_Dialog.GetItem(3006).SetPosition(MulDiv(10, DialogBaseUnits().cx, 4), MulDiv(60, DialogBaseUnits().cy, 8));
    Control combo = m_Dialog.GetItem(3007);
    // Only 4 pixels of the client area remain below the combo box's top, so the rest of it falls
    // outside.
    combo.SetPosition(combo.GetRect().left, m_Dialog.GetClientRect().bottom - 4);
    problems = LayoutProblems(m_Dialog);
    EXPECT_TRUE(Has(problems, "control 3001 \"A longer text")) << Joined(problems);
    EXPECT_TRUE(Has(problems, "overlap")) << Joined(problems);
    EXPECT_TRUE(Has(problems, "control 3006 \"A check text wider than its group box\" runs into the frame"))
        << Joined(problems);
    EXPECT_TRUE(Has(problems, "control 3007 lies outside the client area")) << Joined(problems);
}

// Walks the focus with Tab key presses, then checks the accessible names and finally the saved
// picture.
TEST_F(UiTest, tab_pages_follow_their_tab_in_focus_order_and_an_ip_address_is_one_stop)
{
    TestDialog dialog(kAllKinds);
    ASSERT_TRUE(dialog.Create());
    TabControl tab = dialog.GetTabControl(kTab);
    tab.InsertItem(0, u"Page");
    static constexpr ControlTemplate pageControls[] = {
        {2001, ControlKind::CheckBox, u"In the page", 4, 4, 80, 10},
        {2002, ControlKind::Edit, nullptr, 4, 20, 80, 12},
    };
    static constexpr DialogTemplate pageTemplate(2000, nullptr, 170, 40, WS_CHILD, pageControls);
    TestDialog page(pageTemplate);
    // The page is a child of the tab control, not of the dialog, so the rectangle from AdjustRect
    // can be used for it unchanged.
    ASSERT_TRUE(page.Create(dialog.GetItem(kTab)));
    page.MoveWindow(tab.AdjustRect(false, tab.GetClientRect()));
    page.ShowWindow(true);

    QWidget* window = detail::TopWindowOf(dialog);
    auto next = [&] {
        QKeyEvent tabKey(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // The focused widget is looked up on each call, and sendEvent returns only after the key
        // is handled, so the focus can be checked right away.
        QApplication::sendEvent(window->focusWidget(), &tabKey);
    };
    dialog.GetItem(kTab).SetFocus();
    next();
    EXPECT_EQ(page.GetFocusId(), 2001) << "the page comes right after its tab";
    next();
    EXPECT_EQ(page.GetFocusId(), 2002);
    next();
    EXPECT_EQ(dialog.GetFocusId(), kSlider) << "then the control after the tab";

    dialog.GetItem(kIp).SetFocus();
    next();
    EXPECT_EQ(dialog.GetFocusId(), kButton) << "Tab leaves the address at once";

    EXPECT_EQ(WidgetOf(dialog, kButton)->accessibleName(), QStringLiteral("Push"));
    EXPECT_EQ(WidgetOf(dialog, kEdit)->accessibleName(), QStringLiteral("Label")) << "named by its label";
    // The label has already named the edit, so the password field stays without a name.
    EXPECT_EQ(WidgetOf(dialog, kPassword)->accessibleName(), QString()) << "a label names one control";
    dialog.GetItem(kText).SetWindowText(u"Name");
    // The name follows the label's current text, not the text it had at creation.
    EXPECT_EQ(WidgetOf(dialog, kEdit)->accessibleName(), QStringLiteral("Name"));

    EXPECT_TRUE(LayoutProblems(dialog).empty()) << Joined(LayoutProblems(dialog));
    std::string picture = std::string(BRASK_TEST_TMP) + "/screens/all_kinds.png";
    ASSERT_TRUE(SaveDialogPicture(dialog, picture));
    QImage saved(QString::fromStdString(picture));
    // A picture that failed to load would have height 0, so this also proves that the file can be
    // read.
    EXPECT_GT(saved.height(), WidgetOf(dialog, kIp)->window()->height()) << "the title bar above the window";
    // The page goes before the dialog whose tab control is its parent.
    page.DestroyWindow();
    dialog.DestroyWindow();
}

TEST_F(UiTest, a_log_scrolls_to_its_end)
{
    TestDialog dialog(kAllKinds);
    ASSERT_TRUE(dialog.Create());
    Edit log = dialog.GetEdit(kLog);
    std::u16string text;
    for (int i = 0; i < 40; ++i)
        text += u"line\r\n";
    log.SetWindowText(text);
    // Each of the 40 lines ends in a break, so the empty line after the last one counts too.
    EXPECT_EQ(log.GetLineCount(), 41);
    EXPECT_EQ(log.GetFirstVisibleLine(), 0);
    log.LineScroll(log.GetLineCount());
    EXPECT_GT(log.GetFirstVisibleLine(), 30);
    log.LineScroll(-1000);
    EXPECT_EQ(log.GetFirstVisibleLine(), 0);
    dialog.DestroyWindow();
}

namespace
{

// Text it does not know comes back unchanged, which is why OK still reads "OK" below.
std::u16string ToGerman(std::u16string_view text)
{
    if (text == u"Cancel")
        return u"Abbrechen";
    if (text == u"Please enter a positive integer.")
        return u"Bitte eine positive ganze Zahl eingeben.";
    return std::u16string(text);
}

} // namespace

TEST(UiTranslator, the_layers_own_texts_go_through_the_translator)
{
    SetUiTranslator(&ToGerman);
    QString ok, cancel;
    // Queued before MessageBox because that call blocks; the timer fires inside the box's own
    // event loop. The texts are copied out while the box exists, and reject() then lets the call
    // return IDCANCEL.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ok = box->button(QMessageBox::Ok)->text();
        cancel = box->button(QMessageBox::Cancel)->text();
        box->reject();
    });
    EXPECT_EQ(MessageBox(nullptr, u"Text", u"Caption", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ok, QStringLiteral("OK"));
    EXPECT_EQ(cancel, QStringLiteral("Abbrechen"));

    UiTestDriver driver([](const std::string& message) { ADD_FAILURE() << message; });
    TestDialog dialog(kAllKinds);
    std::uint32_t value = 0;
    // Binding the edit to an unsigned value makes the exchange refuse "x" with the layer's own
    // message, the second text to be translated.
    dialog.exchange = [&](DataExchange& dx) { DDX_Text(dx, kEdit, value); };
    driver.ExpectDialog(600, [](DialogDriver& d) {
        d.Type(kEdit, u"x");
        d.Click(IDOK);
        // The refused OK leaves the dialog open, so the script has to cancel it for DoModal to
        // return.
        d.Click(IDCANCEL);
    });
    driver.ExpectBox(u"Bitte eine positive ganze Zahl eingeben.", u"", MB_OK | MB_ICONWARNING, IDOK);
    dialog.DoModal();
    // The translator is shared by the whole process; left in place, it would turn texts German in
    // tests that run later.
    SetUiTranslator(nullptr);
}
