// The demo dialog run by a script from start to end, as a player would use it.
#include "DemoDialog.h"

#include "UiTestSupport.h"

#include "platform/ui/MessageBox.h"

using namespace demo;
using namespace ui_test;

namespace
{

constexpr const char16_t* kCaption = u"Demo settings";

} // namespace

// Steps are queued first and run inside DoModal, which returns only when the script has closed the
// dialog. The main step is a lambda, and the boxes and the About dialog it provokes are answered
// by the steps queued after it, in the order they appear: port warning, test result, About, reset
// question.
TEST_F(UiTest, the_demo_dialog_edits_its_record_as_a_player_would)
{
    DemoSettings settings;
    settings.name = u"Ann\u00E9e";
    CDemoDlg dialog(settings);

    m_Driver.ExpectDialog(IDD_DEMO, [&](DialogDriver& d) {
        Dialog& dlg = d.GetDialog();
        EXPECT_EQ(dlg.GetItem(IDC_NAME).GetWindowText(), u"Ann\u00E9e");
        EXPECT_FALSE(dlg.GetItem(IDC_PROXY_PASSWORD).IsWindowEnabled());
        EXPECT_EQ(dlg.GetComboBox(IDC_QUALITY).GetWindowText(), u"Medium");
        EXPECT_EQ(dlg.GetItem(IDC_VOLUME_LABEL).GetWindowText(), u"50%");
        EXPECT_EQ(dlg.GetFocusId(), IDC_NAME);

        d.Click(IDC_USE_PROXY);
        d.Type(IDC_PROXY_PASSWORD, u"s3cret");
        d.Select(IDC_QUALITY, 2);
        d.SetSlider(IDC_VOLUME, 40);
        EXPECT_EQ(dlg.GetItem(IDC_VOLUME_LABEL).GetWindowText(), u"40%");
        d.Type(IDC_SERVER, u"10.0.0.5");

        // Fits the 32-bit port member but exceeds 65535, so the range check refuses it, not the
        // number parsing.
        d.Type(IDC_PORT, u"70000");
        d.Click(IDOK); // refused: the box, and the dialog stays
        EXPECT_FALSE(d.Ended());
        EXPECT_EQ(dlg.GetFocusId(), IDC_PORT);
        d.Type(IDC_PORT, u"2351");

        EXPECT_TRUE(d.Page(IDD_DEMO_AUDIO).GetDialog().IsWindowVisible());
        d.SelectTab(IDC_PAGES, 1);
        EXPECT_FALSE(d.Page(IDD_DEMO_AUDIO).GetDialog().IsWindowVisible());
        // Works only after the tab switch has made this page visible. Upload starts as true, so
        // one click turns it off.
        d.Page(IDD_DEMO_NETWORK).Click(IDC_PAGE_CHECK);

        d.Click(IDC_TEST);
        EXPECT_FALSE(dlg.GetItem(IDC_TEST).IsWindowEnabled());
        // The button comes back on the fourth timer tick, so the script has to let the timer run
        // before it reads the bar.
        d.WaitUntil([&] { return dlg.GetItem(IDC_TEST).IsWindowEnabled(); }, "the connection test");
        EXPECT_EQ(dlg.GetProgressBar(IDC_TEST_PROGRESS).GetPos(), 100);

        d.Click(IDC_ABOUT);
        d.Click(IDC_RESET); // answered No: nothing changes
        EXPECT_EQ(dlg.GetComboBox(IDC_QUALITY).GetCurSel(), 2);
        // Enter presses Save because IDOK carries BS_DEFPUSHBUTTON in the template.
        d.PressEnter(); // Save
    });
    m_Driver.ExpectBox(u"Please enter an integer between 1 and 65535.", u"", MB_OK | MB_ICONWARNING, IDOK, IDD_DEMO);
    m_Driver.ExpectBox(u"Connection test done.", kCaption, MB_OK | MB_ICONINFORMATION, IDOK, IDD_DEMO);
    m_Driver.ExpectDialog(IDD_DEMO_ABOUT, [](DialogDriver& d) {
        EXPECT_EQ(d.GetDialog().GetItem(IDC_ABOUT_TEXT).GetWindowText(), u"Demo of the dialog layer.\r\nNo rights reserved.");
        // Closes About without its OK button, which is why its recorded result below is IDCANCEL.
        d.CloseBox();
    });
    m_Driver.ExpectBox(u"Reset every setting to its default?", kCaption, MB_YESNO | MB_ICONQUESTION, IDNO, IDD_DEMO);

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(settings.name, u"Ann\u00E9e");
    EXPECT_TRUE(settings.useProxy);
    EXPECT_EQ(settings.proxyPassword, u"s3cret");
    // Index 2 was selected, and the item there carries 30.
    EXPECT_EQ(settings.quality, 30) << "the item's data, not its text";
    EXPECT_EQ(settings.volume, 40);
    EXPECT_EQ(settings.port, 2351u);
    EXPECT_EQ(settings.server, (std::array<std::uint8_t, 4>{10, 0, 0, 5}));
    EXPECT_FALSE(settings.eax);
    EXPECT_FALSE(settings.upload);
    ASSERT_EQ(m_Driver.Dialogs().size(), 2u);
    // About comes first although it opened second: it ended while the settings dialog was still
    // running.
    EXPECT_EQ(m_Driver.Dialogs()[0].templateId, IDD_DEMO_ABOUT);
    EXPECT_EQ(m_Driver.Dialogs()[0].result, IDCANCEL);
}

// ShowPage(0) leaves the network page hidden at the start, so clicking its check box must be
// reported and must not happen. In the report, 1201 is IDC_PAGE_CHECK and 702 is IDD_DEMO_NETWORK.
TEST_F(UiFailureTest, the_demo_dialogs_hidden_page_is_out_of_reach)
{
    DemoSettings settings;
    CDemoDlg dialog(settings);
    m_Driver.ExpectDialog(IDD_DEMO, [](DialogDriver& d) {
        d.Page(IDD_DEMO_NETWORK).Click(IDC_PAGE_CHECK);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(Reported("click 1201 in dialog 702: the control is not visible"));
    EXPECT_TRUE(settings.upload);
}

// The record starts away from the defaults in three fields, so a reset is visible in the slider,
// the list and the audio page. Cancelling then has to leave all three as they were set here.
TEST_F(UiTest, the_demo_dialogs_reset_shows_defaults_and_cancel_keeps_the_record)
{
    DemoSettings settings;
    settings.volume = 90;
    settings.quality = 10;
    settings.eax = true;
    CDemoDlg dialog(settings);
    m_Driver.ExpectDialog(IDD_DEMO, [](DialogDriver& d) {
        Dialog& dlg = d.GetDialog();
        EXPECT_EQ(dlg.GetTrackbar(IDC_VOLUME).GetPos(), 90);
        EXPECT_TRUE(d.Page(IDD_DEMO_AUDIO).GetDialog().GetButton(IDC_PAGE_CHECK).GetCheck());
        d.Click(IDC_RESET);
        EXPECT_EQ(dlg.GetTrackbar(IDC_VOLUME).GetPos(), 50);
        // The label follows because LoadFrom calls OnVolume itself after moving the slider.
        EXPECT_EQ(dlg.GetItem(IDC_VOLUME_LABEL).GetWindowText(), u"50%");
        // The default quality 20 is the second item, where the record's 10 was the first.
        EXPECT_EQ(dlg.GetComboBox(IDC_QUALITY).GetCurSel(), 1);
        EXPECT_FALSE(d.Page(IDD_DEMO_AUDIO).GetDialog().GetButton(IDC_PAGE_CHECK).GetCheck());
        d.PressEscape();
    });
    m_Driver.ExpectBox(u"Reset every setting to its default?", kCaption, MB_YESNO | MB_ICONQUESTION, IDYES);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(settings.volume, 90);
    EXPECT_EQ(settings.quality, 10);
    EXPECT_TRUE(settings.eax);
}
