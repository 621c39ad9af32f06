// The configuration dialog and the display compatibility dialog as a player uses them, over an
// adapter whose modes the test chooses.
#include "FrontEndTestSupport.h"

#include "frontend/ConfigDlg.h"
#include "frontend/DisplayCompatDlg.h"
#include "frontend/MainDlg.h"
#include "frontend/res/Resource.h"
#include "system/SystemConfig.h"
#include "system/SystemConfigDisplay.h"

#include <functional>

using namespace frontend_test;

namespace
{

// FakeAdapter takes no arguments, so the tests hand it their modes, desktop and depth through
// these three variables.
std::vector<platform::DisplayMode> s_Modes;
platform::DisplayMode s_Desktop;
u32 s_BytesPerPixel = 4;

// Reads the variables at the moment of the call, so a test must set them before its front end
// starts.
std::unique_ptr<CFrontEndAdapter> FakeAdapter()
{
    return std::make_unique<CFrontEndAdapter>(s_Modes, s_Desktop, s_BytesPerPixel);
}

// Joins the sizes in list order, as in "800x600 1024x768", so one comparison covers content, order
// and duplicates. An empty list gives an empty string.
std::string Sizes(const std::vector<CSystemResolution>& list)
{
    std::string text;
    for (const CSystemResolution& r : list)
        text += (text.empty() ? "" : " ") + std::to_string(r.m_Width) + "x" + std::to_string(r.m_Height);
    return text;
}

// Uses the stored length instead of searching for a terminator.
std::string Text(const CClassicString& s)
{
    return std::string(s.Text(), s.Length());
}

// The settings of the running application, so it may be called only from within a dialog step. The
// tests change them directly and then call LoadFromConfig to make the dialog show them.
CSystemConfig& Settings()
{
    return *GetFrontEndApp()->m_Config;
}

// Fixture that puts a chosen adapter under the front end. InConfig opens the configuration dialog
// on it and hands the dialog to the test's step.
class ConfigDialogTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Default modes for tests that don't set their own: one narrower than 4:3, two of 4:3 and
        // two wider.
        s_Modes = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 900}, {1920, 1080}};
        s_Desktop = {1920, 1080};
        s_BytesPerPixel = 4;
        // Installed before RunOnce, so that the run already uses the test's adapter.
        CFrontEndAdapter::SetMaker(&FakeAdapter);
        RunOnce();
    }
    void TearDown() override
    {
        // The maker is global, so it is reset here to keep later tests from getting this adapter.
        CFrontEndAdapter::SetMaker(nullptr);
        FrontEndTest::TearDown();
    }

    // The front end up to its configuration dialog, where the step acts; the dialog is cancelled
    // after it unless the step ended it. nested: the dialogs the step opens.
    void InConfig(UiTestDriver& driver, std::function<void(DialogDriver&, CConfigDlg&)> step,
                  std::function<void(UiTestDriver&)> nested = {})
    {
        driver.ExpectDialog(IDD_MAIN, [](DialogDriver& d) {
            d.Click(IDC_MAIN_CONFIG);
            d.PressEscape();
        });
        driver.ExpectDialog(IDD_CONFIG, [step](DialogDriver& d) {
            step(d, *d.As<CConfigDlg>());
            // A step that saved has already ended the dialog, and a second click would go to a
            // closed one.
            if (!d.Ended())
                d.Click(IDCANCEL);
        });
        // Dialogs opened by the step are announced after the configuration dialog, which keeps the
        // announcements in opening order.
        if (nested)
            nested(driver);
        CFrontEndApp app;
        Run(app);
    }
};

} // namespace

TEST_F(ConfigDialogTest, full_screen_modes_are_listed_by_ratio_sorted_once_each)
{
    // 1280x1024 is 1.25 and falls in class 0, below 4:3; class 1 is 4:3 and class 2 is wider.
    // 1024x768 is given three times but listed once, and 640x400 and 320x240 appear in no class.
    s_Modes = {{1024, 768}, {640, 400}, {320, 240}, {1280, 1024}, {1920, 1080}, {1024, 768},
               {800, 600},  {1600, 900}, {1024, 768}, {1920, 1080}, {1280, 960}};
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InConfig(driver, [](DialogDriver& d, CConfigDlg& dlg) {
        EXPECT_EQ(Sizes(dlg.GetResolutions(0)), "1280x1024");
        EXPECT_EQ(Sizes(dlg.GetResolutions(1)), "800x600 1024x768 1280x960");
        EXPECT_EQ(Sizes(dlg.GetResolutions(2)), "1600x900 1920x1080");
        d.Select(IDC_CONFIG_RATIO, 1);
        ComboBox resolutions = dlg.GetComboBox(IDC_CONFIG_RESOLUTION);
        ASSERT_EQ(resolutions.GetCount(), 3);
        EXPECT_EQ(resolutions.GetLBText(2), u"1280x960");
        ComboBox windowed = dlg.GetComboBox(IDC_CONFIG_WINDOW_SIZE);
        // The window sizes have one entry more than the three full screen modes of the ratio, and
        // the largest mode is again last.
        ASSERT_EQ(windowed.GetCount(), 4);
        EXPECT_EQ(windowed.GetLBText(3), u"1280x960");
    });
}

TEST_F(ConfigDialogTest, storing_takes_what_the_lists_show_and_keeps_values_no_list_holds)
{
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InConfig(driver, [](DialogDriver& d, CConfigDlg& dlg) {
        CSystemConfig& config = Settings();
        CSystemConfigDisplay& display = *config.m_Display;
        // A language that is not installed and a size the adapter lacks show the first items.
        config.m_Language = CClassicString("xx");
        // 1152x864 is exactly 4:3, so the dialog still selects ratio class 1 and then falls back
        // to that class's first size, 800x600.
        display.m_Resolution = {1152, 864};
        dlg.LoadFromConfig(config);
        EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_LANGUAGE).GetCurSel(), 0);
        EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_RATIO).GetCurSel(), 1);
        EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_RESOLUTION).GetWindowText(), u"800x600");

        // Values no list holds stay as they are.
        display.m_Resolution = {1920, 1080};
        // 7, 9 and 40 lie outside their lists. The lists then have no selection, and storing must
        // not replace the values with -1 or with a first item.
        display.m_AutoScale = 7;
        display.m_WindowSizeIndex = 9;
        config.m_NetworkConnection = 40;
        dlg.LoadFromConfig(config);
        EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_QUALITY).GetCurSel(), -1);
        dlg.StoreToConfig(config);
        EXPECT_EQ(display.m_AutoScale, 7u);
        EXPECT_EQ(display.m_WindowSizeIndex, 9u);
        EXPECT_EQ(config.m_NetworkConnection, 40u);
        // Unlike those lists, the language list did select its first item for "xx", and storing
        // writes what is shown.
        EXPECT_EQ(Text(config.m_Language), Text(GetFrontEndApp()->m_Languages[0]));

        // What the player picks is stored.
        d.Select(IDC_CONFIG_RATIO, 1);
        d.Select(IDC_CONFIG_RESOLUTION, 1);
        d.Select(IDC_CONFIG_QUALITY, 2);
        d.Select(IDC_CONFIG_CONNECTION, 18);
        // Save stores the controls into the same settings object, which is why display and config
        // can be read after the dialog has ended.
        d.Click(IDC_CONFIG_SAVE);
        EXPECT_TRUE(d.Ended());
        EXPECT_EQ(display.m_Resolution.m_Width, 1024u);
        EXPECT_EQ(display.m_Resolution.m_Height, 768u);
        EXPECT_EQ(display.m_AutoScale, 2u);
        EXPECT_EQ(config.m_NetworkConnection, 18u);
    });
}

TEST_F(ConfigDialogTest, an_empty_ratio_list_keeps_the_list_on_screen)
{
    // Without 1280x1024 no mode is narrower than 4:3, so class 0 is empty.
    s_Modes = {{800, 600}, {1024, 768}, {1600, 900}, {1920, 1080}};
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InConfig(driver, [](DialogDriver& d, CConfigDlg& dlg) {
        Settings().m_Display->m_Resolution = {1920, 1080};
        dlg.LoadFromConfig(Settings());
        d.Select(IDC_CONFIG_RATIO, 0); // no size narrower than 4:3
        // Choosing the empty class leaves the resolution list as it was, so there is still a valid
        // size to store.
        EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_RESOLUTION).GetWindowText(), u"1920x1080");
        dlg.StoreToConfig(Settings());
        EXPECT_EQ(Settings().m_Display->m_Resolution.m_Width, 1920u);
        EXPECT_EQ(Settings().m_Display->m_Resolution.m_Height, 1080u);
    });
}

TEST_F(ConfigDialogTest, an_adapter_without_modes_stores_640x480)
{
    // 320x240 is the only mode, and it is not listed, so every class ends up empty.
    s_Modes = {{320, 240}};
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InConfig(driver, [](DialogDriver& d, CConfigDlg& dlg) {
        for (int c = 0; c < CConfigDlg::kRatioClassCount; ++c)
            EXPECT_TRUE(dlg.GetResolutions(c).empty());
        EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_RESOLUTION).GetCount(), 0);
        d.Click(IDC_CONFIG_SAVE);
        // With no size to select, storing falls back to a fixed 640x480 instead of keeping the
        // earlier resolution.
        EXPECT_EQ(Settings().m_Display->m_Resolution.m_Width, 640u);
        EXPECT_EQ(Settings().m_Display->m_Resolution.m_Height, 480u);
    });
}

TEST_F(ConfigDialogTest, safe_mode_shows_the_safe_display_and_leaves_the_normal_one_alone)
{
    struct Case
    {
        platform::DisplayMode desktop;
        u32 bytesPerPixel;
        bool has800;
        CSystemResolution safe;
        u32 colorDepth;
    };
    // The safe size is 800x600 if the adapter offers it, otherwise that of the desktop. The color
    // depth follows the desktop: 4 bytes per pixel give 32 bits, 2 give 16.
    const Case cases[] = {
        {{1920, 1080}, 4, true, {800, 600}, kDisplayColorDepth32},
        {{1920, 1080}, 4, false, {1920, 1080}, kDisplayColorDepth32},
        {{800, 600}, 2, true, {800, 600}, kDisplayColorDepth16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.desktop.width);
        s_Desktop = c.desktop;
        s_BytesPerPixel = c.bytesPerPixel;
        // Rebuilt for each case, since the previous one may have added 800x600.
        s_Modes = {{1024, 768}, {1920, 1080}};
        if (c.has800)
            s_Modes.insert(s_Modes.begin(), {800, 600});
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        InConfig(driver, [&c](DialogDriver& d, CConfigDlg& dlg) {
            CSystemConfigDisplay& display = *Settings().m_Display;
            // 1024x768 differs from the safe size of each case, so a safe mode that wrote into the
            // normal display would be noticed.
            display.m_Resolution = {1024, 768};
            display.m_FullScreen = 1;
            dlg.LoadFromConfig(Settings());
            d.Click(IDC_CONFIG_SAFE_MODE);
            const CSystemConfigDisplay& safe = *Settings().m_DisplaySafe;
            EXPECT_TRUE(Settings().m_IsSafeMode);
            EXPECT_EQ(safe.m_Resolution.m_Width, c.safe.m_Width);
            EXPECT_EQ(safe.m_Resolution.m_Height, c.safe.m_Height);
            EXPECT_EQ(safe.m_ColorDepth, c.colorDepth);
            // These controls show the safe display but are locked, so the player can't change it
            // from here.
            for (int id : {IDC_CONFIG_FULLSCREEN, IDC_CONFIG_RESOLUTION, IDC_CONFIG_WINDOW_SIZE, IDC_CONFIG_RATIO})
                EXPECT_FALSE(dlg.GetItem(id).IsWindowEnabled()) << id;
            EXPECT_EQ(dlg.GetButton(IDC_CONFIG_FULLSCREEN).GetCheck(), safe.m_FullScreen != 0);
            // The resolution text is compared only if the safe display is full screen.
            if (safe.m_FullScreen)
            {
                EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_RESOLUTION).GetWindowText(),
                          U16(std::to_string(c.safe.m_Width) + "x" + std::to_string(c.safe.m_Height)));
            }
            EXPECT_EQ(display.m_Resolution.m_Width, 1024u) << "the normal display is untouched";
            EXPECT_EQ(display.m_FullScreen, 1u);
            Inspect(d, "config_safe_mode_en");

            // The second click leaves safe mode: the controls are unlocked and filled again from
            // the normal display.
            d.Click(IDC_CONFIG_SAFE_MODE);
            EXPECT_FALSE(Settings().m_IsSafeMode);
            EXPECT_TRUE(dlg.GetItem(IDC_CONFIG_RESOLUTION).IsWindowEnabled());
            EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_RESOLUTION).GetWindowText(), u"1024x768");
            EXPECT_EQ(display.m_Resolution.m_Width, 1024u);
        });
    }
}

TEST_F(ConfigDialogTest, a_warning_answered_cancel_keeps_the_dialog_open_with_the_file_written)
{
    const std::u16string software =
        u"You chose to force software TnL (vertex processing), in the advanced graphic pannel.\nThis option can "
        u"solve graphic driver or card issues, but it may also affect the game performance.\nTherefore, it is "
        u"recommended to only use it to fix graphic glitches (like odd geometry deformation).";
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    // The same warning comes up at both saves, answered Cancel the first time and OK the second.
    driver.ExpectBox(software, u"Warning", MB_OKCANCEL, IDCANCEL, IDD_CONFIG);
    driver.ExpectBox(software, u"Warning", MB_OKCANCEL, IDOK, IDD_CONFIG);
    const std::string path = ConfigPath();
    InConfig(driver, [&path](DialogDriver& d, CConfigDlg&) {
        Settings().m_Display->m_VertexProcess = kDisplayVertexSoftware;
        // With the file deleted first, its presence after the cancelled save proves that this save
        // wrote it.
        std::filesystem::remove(path);
        d.Click(IDC_CONFIG_SAVE);
        EXPECT_FALSE(d.Ended());
        EXPECT_TRUE(std::filesystem::exists(path));
        // The setting hasn't changed, so the warning is asked again; only the OK answer lets the
        // dialog end.
        d.Click(IDC_CONFIG_SAVE);
        EXPECT_TRUE(d.Ended());
    });
}

TEST_F(ConfigDialogTest, every_volume_position_comes_back_as_it_was_stored)
{
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InConfig(driver, [](DialogDriver& d, CConfigDlg& dlg) {
        // A volume is stored as a fraction. Position 29 becomes 0.29f, which is slightly less than
        // 0.29, so multiplying by 100 in double gives about 28.9999992, and cutting off the
        // decimals would move the slider to 28. All 101 positions are tried because only some of
        // them are affected.
        for (int pos = 0; pos <= 100; ++pos)
        {
            d.SetSlider(IDC_CONFIG_SOUND_VOLUME, pos);
            // The two sliders hold different values except at 50, so a mix-up between sound and
            // music would show.
            d.SetSlider(IDC_CONFIG_MUSIC_VOLUME, 100 - pos);
            dlg.StoreToConfig(Settings());
            dlg.LoadFromConfig(Settings());
            EXPECT_EQ(dlg.GetTrackbar(IDC_CONFIG_SOUND_VOLUME).GetPos(), pos);
            EXPECT_EQ(dlg.GetTrackbar(IDC_CONFIG_MUSIC_VOLUME).GetPos(), 100 - pos);
        }
    });
}

TEST_F(ConfigDialogTest, a_language_change_translates_and_keeps_what_the_player_set)
{
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InConfig(driver, [](DialogDriver& d, CConfigDlg& dlg) {
        // The index of German is searched for, as the list follows the order of the installed
        // languages.
        int german = -1;
        for (u32 i = 0; i < GetFrontEndApp()->m_Languages.GetCount(); ++i)
            if (Text(GetFrontEndApp()->m_Languages[i]) == "de")
                german = int(i);
        ASSERT_GE(german, 0);
        const bool audio = dlg.GetButton(IDC_CONFIG_AUDIO).GetCheck();
        // These changes are made in the controls only and not saved, so a language change that
        // reloaded the stored settings would lose them.
        d.SetSlider(IDC_CONFIG_SOUND_VOLUME, 29);
        d.Click(IDC_CONFIG_AUDIO);
        d.Click(IDC_CONFIG_FULLSCREEN);
        const bool fullScreen = dlg.GetButton(IDC_CONFIG_FULLSCREEN).GetCheck();
        d.Select(IDC_CONFIG_CONNECTION, 5);
        d.Select(IDC_CONFIG_LANGUAGE, german);
        EXPECT_EQ(dlg.GetTrackbar(IDC_CONFIG_SOUND_VOLUME).GetPos(), 29);
        EXPECT_EQ(dlg.GetButton(IDC_CONFIG_AUDIO).GetCheck(), !audio);
        EXPECT_EQ(dlg.GetButton(IDC_CONFIG_FULLSCREEN).GetCheck(), fullScreen);
        EXPECT_EQ(dlg.GetComboBox(IDC_CONFIG_CONNECTION).GetCurSel(), 5);
        EXPECT_EQ(dlg.GetWindowText(), u"Einstellungen");
        EXPECT_EQ(dlg.GetItem(IDC_CONFIG_LANGUAGE_LABEL).GetWindowText(), u"Sprache");
        // The main dialog behind this one is translated at the same time, not when it next opens.
        EXPECT_EQ(GetFrontEndApp()->m_MainDlg->GetItem(IDOK).GetWindowText(), u"Spielen");
        EXPECT_EQ(Text(Settings().m_Language), "en")
            << "stored only with the rest";
        // Save now stores the language together with the slider moved before the change: 29
        // becomes 0.29.
        d.Click(IDC_CONFIG_SAVE);
        EXPECT_EQ(Text(Settings().m_Language), "de");
        EXPECT_FLOAT_EQ(Settings().m_AudioSoundVolume, 0.29f);
    });
}

TEST_F(ConfigDialogTest, the_compatibility_dialog_stores_into_the_normal_display_outside_safe_mode)
{
    auto nested = [](UiTestDriver& driver) {
        // First visit, outside safe mode. A stored factor of 1.5 shows as 100%, and the color
        // depth 5 matches no item, so nothing is selected.
        driver.ExpectDialog(IDD_DISPLAY_COMPAT, [](DialogDriver& d) {
            Dialog& dlg = d.GetDialog();
            EXPECT_EQ(dlg.GetItem(IDC_COMPAT_REFRESH_RATE).GetWindowText(), u"75");
            EXPECT_EQ(dlg.GetTrackbar(IDC_COMPAT_AGP).GetPos(), 100);
            EXPECT_EQ(dlg.GetItem(IDC_COMPAT_AGP_PERCENT).GetWindowText(), u"100%");
            EXPECT_EQ(dlg.GetComboBox(IDC_COMPAT_GPU_SYNC).GetCurSel(), 3);
            EXPECT_EQ(dlg.GetComboBox(IDC_COMPAT_COLOR_DEPTH).GetCurSel(), -1);
            // Text that is not a number is stored as a refresh rate of 0.
            d.Type(IDC_COMPAT_REFRESH_RATE, u"abc");
            d.SetSlider(IDC_COMPAT_AGP, 29);
            EXPECT_EQ(dlg.GetItem(IDC_COMPAT_AGP_PERCENT).GetWindowText(), u"29%");
            d.Click(IDC_COMPAT_VSYNC);
            d.Click(IDC_COMPAT_FULLSCREEN_GDI);
            d.Select(IDC_COMPAT_VERTEX_PROCESS, 2);
            d.Click(IDOK);
        });
        // Second visit, in safe mode. It shows the safe display with most controls locked, but the
        // AGP slider can still be moved.
        driver.ExpectDialog(IDD_DISPLAY_COMPAT, [](DialogDriver& d) {
            Dialog& dlg = d.GetDialog();
            EXPECT_EQ(dlg.GetItem(IDC_COMPAT_REFRESH_RATE).GetWindowText(), u"60") << "the safe display";
            for (int id : {IDC_COMPAT_REFRESH_RATE, IDC_COMPAT_VSYNC, IDC_COMPAT_COLOR_DEPTH, IDC_COMPAT_GPU_SYNC,
                           IDC_COMPAT_VERTEX_PROCESS, IDC_COMPAT_DISABLE_SHADOW_BUFFER, IDC_COMPAT_DISABLE_ZBUFFER_RANGE})
                EXPECT_FALSE(dlg.GetItem(id).IsWindowEnabled()) << id;
            EXPECT_TRUE(dlg.GetItem(IDC_COMPAT_AGP).IsWindowEnabled());
            // The slider is moved so that the check after this dialog can tell whether Ok stored
            // anything: 10 would give 0.10.
            d.SetSlider(IDC_COMPAT_AGP, 10);
            d.Click(IDOK);
        });
    };
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InConfig(driver, [](DialogDriver&, CConfigDlg& parent) {
        CSystemConfig& config = Settings();
        CSystemConfigDisplay& display = *config.m_Display;
        // The values are set directly, and the dialog reads them when it opens. The two switches
        // start at 0, so one click on each must give 1.
        display.m_RefreshRate = 75;
        display.m_AgpUseFactor = 1.5f;
        display.m_GpuSync = 3;
        display.m_ColorDepth = 5; // no item: kept
        display.m_VSync = 0;
        display.m_EnableFullscreenGDI = 0;
        CDisplayCompatDlg normal(&parent);
        EXPECT_EQ(normal.DoModal(), IDOK);
        EXPECT_EQ(display.m_RefreshRate, 0u);
        EXPECT_FLOAT_EQ(display.m_AgpUseFactor, 0.29f);
        EXPECT_EQ(display.m_GpuSync, 3u);
        EXPECT_EQ(display.m_ColorDepth, 5u);
        EXPECT_EQ(display.m_VSync, 1u);
        EXPECT_EQ(display.m_EnableFullscreenGDI, 1u);
        EXPECT_EQ(display.m_VertexProcess, u32(kDisplayVertexSoftware));

        // Only the flag and the safe refresh rate change; the normal display keeps the 0.29 stored
        // by the first dialog.
        config.m_IsSafeMode = 1;
        config.m_DisplaySafe->m_RefreshRate = 60;
        CDisplayCompatDlg safe(&parent);
        EXPECT_EQ(safe.DoModal(), IDOK);
        EXPECT_FLOAT_EQ(display.m_AgpUseFactor, 0.29f) << "nothing stored in safe mode";
        // Safe mode is switched off again before the configuration dialog is cancelled.
        config.m_IsSafeMode = 0;
    }, nested);
}
