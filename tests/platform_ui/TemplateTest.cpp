// Building windows from templates: places in dialog units, styles, texts.
#include "UiTestSupport.h"

#include "platform/ui/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace ui_test;

namespace
{

constexpr ControlTemplate kPlainControls[] = {
    {IDOK, ControlKind::PushButton, u"OK", 4, 4, 40, 14},
};
// Style 0 leaves out WS_SYSMENU, which is what the close box test needs to compare with the
// all-kinds dialog.
constexpr DialogTemplate kNoSysMenu(601, u"No close box", 60, 30, 0, kPlainControls);

class TemplateTest : public UiTest
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on an
    // open window.
    void SetUp() override { ASSERT_TRUE(m_Dialog.Create()); }
    TestDialog m_Dialog{kAllKinds};
};

} // namespace

TEST(DialogUnits, base_units_come_from_the_fixed_font)
{
    QFontInfo info(QApplication::font());
    EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans")); // the offscreen platform found it
    QFontMetrics metrics(QApplication::font());
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    BaseUnits units = DialogBaseUnits();
    // The average width of the 52 letters, rounded to the nearest pixel with whole numbers only. A
    // total of 390 averages 7.5: 390 / 26 = 15, and (15 + 1) / 2 = 8.
    EXPECT_EQ(units.cx, (letters / 26 + 1) / 2);
    EXPECT_EQ(units.cy, metrics.height());
    // Templates are scaled by cx / 4 and cy / 8, so values above 4 and 8 mean that a dialog unit
    // is larger than a pixel.
    EXPECT_GT(units.cx, 4);
    EXPECT_GT(units.cy, 8);
}

TEST(DialogUnits, mul_div_rounds_half_away_from_zero)
{
    struct Case
    {
        int a, b, c, expected;
    };
    // 7 * 1 / 2 is 3.5 and gives 4, and -3.5 gives -4. A zero divisor answers 0. In the large row
    // the product needs more than 32 bits: 0x7FFFFFFF * 2 / 4 is 1073741823.5, which rounds up to
    // 0x40000000.
    const Case cases[] = {
        {7, 1, 2, 4}, {-7, 1, 2, -4}, {5, 3, 4, 4}, {1, 1, 3, 0}, {2, 1, 3, 1},
        {0x7FFFFFFF, 2, 4, 0x40000000}, // no 32-bit overflow inside
        {5, 7, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST_F(TemplateTest, every_control_stands_where_its_template_puts_it)
{
    BaseUnits u = DialogBaseUnits();
    // Horizontal units are scaled by cx / 4 and vertical ones by cy / 8. With base units of 8 and
    // 16, the 200 by 250 template would give a client area of 400 by 500.
    EXPECT_EQ(m_Dialog.GetClientRect(), (Rect{0, 0, MulDiv(200, u.cx, 4), MulDiv(250, u.cy, 8)}));
    EXPECT_EQ(m_Dialog.GetWindowText(), u"All kinds");
    for (const ControlTemplate& t : kAllKindsControls)
    {
        Control c = m_Dialog.GetItem(t.id);
        ASSERT_FALSE(c.IsNull()) << t.id;
        EXPECT_EQ(c.GetKind(), t.kind) << t.id;
        Rect r = c.GetRect();
        EXPECT_EQ(r.left, MulDiv(t.x, u.cx, 4)) << t.id;
        EXPECT_EQ(r.top, MulDiv(t.y, u.cy, 8)) << t.id;
        // The width is scaled on its own, not taken as the difference of two rounded edges, which
        // could be a pixel off.
        EXPECT_EQ(r.Width(), MulDiv(t.cx, u.cx, 4)) << t.id;
        // The closed box takes the height Qt suggests, so the 60 units in the template do not show
        // in its rectangle.
        if (t.kind == ControlKind::ComboBox) // the template's height holds the dropped list
            EXPECT_EQ(r.Height(), WidgetOf(m_Dialog, t.id)->sizeHint().height());
        else
            EXPECT_EQ(r.Height(), MulDiv(t.cy, u.cy, 8)) << t.id;
    }
    // Four horizontal units make one cx and eight vertical units one cy, so the expected values
    // need no rounding.
    EXPECT_EQ(m_Dialog.MapDialogRect({4, 8, 8, 16}), (Rect{u.cx, u.cy, 2 * u.cx, 2 * u.cy}));
}

TEST_F(TemplateTest, styles_become_widget_states)
{
    EXPECT_FALSE(m_Dialog.GetItem(kHidden).IsWindowVisible());
    EXPECT_TRUE(m_Dialog.GetItem(kButton).IsWindowVisible());
    EXPECT_FALSE(m_Dialog.GetItem(kDisabled).IsWindowEnabled());
    EXPECT_TRUE(m_Dialog.GetItem(kButton).IsWindowEnabled());
    EXPECT_EQ(static_cast<QLineEdit*>(WidgetOf(m_Dialog, kPassword))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(static_cast<QLineEdit*>(WidgetOf(m_Dialog, kEdit))->echoMode(), QLineEdit::Normal);
    // The checked cast proves that ES_MULTILINE picks another widget class than the single-line
    // edits above.
    auto* log = qobject_cast<QPlainTextEdit*>(WidgetOf(m_Dialog, kLog));
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_TRUE(static_cast<QLabel*>(WidgetOf(m_Dialog, kText))->alignment() & Qt::AlignRight);
    EXPECT_TRUE(static_cast<QPushButton*>(WidgetOf(m_Dialog, IDOK))->isDefault());
    EXPECT_FALSE(static_cast<QPushButton*>(WidgetOf(m_Dialog, kButton))->isDefault());
    // The group box, listed after controls inside it, is drawn behind them and lets clicks through.
    QWidget* group = WidgetOf(m_Dialog, kGroup);
    // Qt paints siblings in the order of the child list, so index 0 is the bottom of the stack.
    EXPECT_EQ(group->parentWidget()->children().indexOf(group), 0);
    EXPECT_TRUE(group->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(TemplateTest, the_close_box_comes_with_the_system_menu)
{
    EXPECT_TRUE(detail::TopWindowOf(m_Dialog)->windowFlags() & Qt::WindowCloseButtonHint);
    TestDialog bare(kNoSysMenu);
    ASSERT_TRUE(bare.Create());
    // The title hint must survive while the other two go: without a system menu the window still
    // has its caption.
    Qt::WindowFlags flags = detail::TopWindowOf(bare)->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
}

TEST_F(TemplateTest, texts_are_utf16_read_back_as_set_and_shown_plain)
{
    // U+1F600 takes two UTF-16 units but four UTF-8 bytes, so a conversion that handled single
    // units would break the title compared below.
    const std::u16string accented = u"\u00C9t\u00E9 \U0001F600 \u4E2D"; // a surrogate pair among them
    m_Dialog.SetWindowText(accented);
    EXPECT_EQ(m_Dialog.GetWindowText(), accented);
    EXPECT_EQ(detail::TopWindowOf(m_Dialog)->windowTitle(), QString::fromUtf8("\xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD"));

    struct Case
    {
        int id;
        std::u16string text;
    };
    const Case cases[] = {
        {kText, u"line one\r\nline two"}, {kText, u"<b>not bold</b> & <i>x</i>"}, {kText, accented},
        {kCheck, u"Check \u00E9"},         {kGroup, u"Group \u00E9"},              {kButton, u"Push"},
        {kEdit, accented},                 {kPassword, u"s\u00E9cret"},             {kLog, u"one\r\ntwo\r\n"},
    };
    for (const Case& c : cases)
    {
        m_Dialog.GetItem(c.id).SetWindowText(c.text);
        // The text must come back with its \r\n pairs, although the widgets themselves hold a bare
        // \n, as the checks below show.
        EXPECT_EQ(m_Dialog.GetItem(c.id).GetWindowText(), c.text) << c.id;
    }
    // What the widgets show: line breaks of their own, markup as plain characters.
    m_Dialog.GetItem(kText).SetWindowText(u"<b>a</b>\r\nb");
    auto* label = static_cast<QLabel*>(WidgetOf(m_Dialog, kText));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>a</b>\nb"));
    m_Dialog.GetItem(kLog).SetWindowText(u"one\r\ntwo");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(WidgetOf(m_Dialog, kLog))->toPlainText(), QStringLiteral("one\ntwo"));
}

TEST(TemplateFailures, handles_answer_nothing_once_the_window_is_gone)
{
    std::vector<std::string> failures;
    UiTestDriver driver([&](const std::string& m) { failures.push_back(m); });
    TestDialog d(kAllKinds);
    ASSERT_TRUE(d.Create());
    // The handle is taken while the window is open and kept past its end, to see what a stale one
    // answers.
    ComboBox combo = d.GetComboBox(kCombo);
    combo.AddString(u"one");
    EXPECT_EQ(combo.GetCount(), 1);
    d.DestroyWindow();
    EXPECT_TRUE(combo.IsNull());
    // A stale handle gives neutral answers (0, -1, an empty text) and reports no failure, unlike a
    // fresh request to a closed dialog.
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.AddString(u"two"), -1);
    EXPECT_EQ(combo.GetLBText(0), u"");
    EXPECT_TRUE(failures.empty());

    // Asking a closed dialog, or for the wrong kind or a missing id, is the caller's mistake.
    EXPECT_TRUE(d.GetComboBox(kCombo).IsNull());
    // Opened again so that the next two reports concern the wrong kind and the missing id, not a
    // closed dialog.
    ASSERT_TRUE(d.Create());
    EXPECT_TRUE(d.GetComboBox(kCheck).IsNull());
    EXPECT_TRUE(d.GetItem(4242).IsNull());
    EXPECT_FALSE(d.GetButton(kCheck).IsNull()); // check boxes are buttons
    // One report each for the closed dialog, the wrong kind and the unknown id. Asking for the
    // check box as a button is valid and adds none.
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_NE(failures[0].find("dialog 600 is not open"), std::string::npos);
    EXPECT_NE(failures[1].find("control 1001"), std::string::npos) << failures[1];
    EXPECT_NE(failures[1].find("is a check box, not a combo box"), std::string::npos) << failures[1];
    EXPECT_NE(failures[2].find("no control 4242"), std::string::npos);
}
