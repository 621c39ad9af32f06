// The main dialog, the help and custom-data dialogs as a player uses them, in every shipped
// language; the announced update; the settings warnings; the enumeration lists.
#include "FrontEndTestSupport.h"

#include "frontend/DisplayCompatDlg.h"
#include "frontend/DownloadDlg.h"
#include "frontend/FrontEndText.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "objectmodel/MwMemberInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "system/SystemConfig.h"
#include "system/SystemConfigDisplay.h"
#include "utilities/ClassicI18n.h"

#include <functional>
#include <set>

using namespace frontend_test;

namespace
{

// Every dialog of the front end that this program has, opened in the order a player reaches
// them: the main dialog, the download dialog as an update opens it, the help dialog from the
// main dialog, the custom-data dialog from that, the configuration dialog from the main dialog,
// the display compatibility dialog over it and the benchmark dialog from it.
void WalkEveryDialog(UiTestDriver& driver, const std::string& language, std::set<int>& seen)
{
    // The handlers registered here only run later, inside Run(app), so WalkEveryDialog has
    // returned by then. Each one therefore holds its own copy of the language, while the ids it
    // meets go into the caller's set.
    driver.ExpectDialog(IDD_MAIN, [&, language](DialogDriver& d) {
        seen.insert(IDD_MAIN);
        Inspect(d, "main_" + language);
        // The update is filled in by hand with sample text, so no announced update is needed.
        // DoModal comes back once the IDD_DOWNLOAD handler below has clicked Cancel, and only then
        // does the walk go on to the help dialog.
        CDownloadDlg download(12);
        download.m_Description = u"Version 1.2.0.3\nNew tracks, a new car and faster loading.";
        CClassicStringInt::Format1(download.m_SizeText, Tr(u"File size is %1 kBytes."), CClassicStringInt("48 829"));
        download.DoModal();
        d.Click(IDC_MAIN_HELP);
        d.Click(IDC_MAIN_CONFIG);
        d.PressEscape();
    });
    driver.ExpectDialog(IDD_DOWNLOAD, [&, language](DialogDriver& d) {
        seen.insert(IDD_DOWNLOAD);
        Inspect(d, "download_" + language);
        d.Click(IDCANCEL);
    });
    driver.ExpectDialog(IDD_HELP, [&, language](DialogDriver& d) {
        seen.insert(IDD_HELP);
        Inspect(d, "help_" + language);
        d.Click(IDC_HELP_CUSTOM_DATA);
        // Each handler ends by closing its own dialog, which hands control back to the handler of
        // the dialog underneath. Without that last click the walk would stay in the inner dialog.
        d.Click(IDCANCEL);
    });
    driver.ExpectDialog(IDD_CUSTOM_DATA, [&, language](DialogDriver& d) {
        seen.insert(IDD_CUSTOM_DATA);
        Inspect(d, "custom_data_" + language);
        d.Click(IDOK);
    });
    // The settings dialogs: each looked at, then what the player does there.
    auto look = [&driver, &seen, language](int id, const char* name, std::function<void(DialogDriver&)> then) {
        // id, name and then are parameters of look and are gone when the handler runs, so they are
        // captured by copy. Only the set is taken by reference.
        driver.ExpectDialog(id, [&seen, id, name, language, then](DialogDriver& d) {
            seen.insert(id);
            // The parentheses matter: "_" + language is a std::string first, and a plain char
            // pointer can then be put before it. name + "_" would try to add two pointers and not
            // compile.
            Inspect(d, name + ("_" + language));
            then(d);
        });
    };
    look(IDD_CONFIG, "config", [language](DialogDriver& d) {
        // The compatibility dialog is opened directly with the configuration dialog as its parent,
        // not through a button. Its own handler cancels it before the bench button is clicked.
        CDisplayCompatDlg compat(&d.GetDialog());
        compat.DoModal();
        d.Click(IDC_CONFIG_BENCH);
        d.Click(IDC_CONFIG_FULLSCREEN);
        // The same dialog is looked at a second time after the fullscreen control was clicked. The
        // separate name keeps this picture from overwriting the first one.
        Inspect(d, "config_windowed_" + language);
        d.Click(IDCANCEL);
    });
    look(IDD_DISPLAY_COMPAT, "display_compat", [](DialogDriver& d) { d.Click(IDCANCEL); });
    look(IDD_BENCH, "bench", [](DialogDriver& d) { d.Click(IDCANCEL); });
}

} // namespace

// Runs the whole walk once for each translation folder and collects the dialog ids met in one set.
// That set is then compared with the full template list, so a dialog added to the program but not
// to the walk makes the test fail.
TEST_F(FrontEndTest, every_dialog_fits_in_every_shipped_language)
{
    std::set<std::string> languages;
    // The iterator gives the folders in no fixed order; the sorted set makes the languages run in
    // the same order each time.
    for (const auto& entry : std::filesystem::directory_iterator(m_Game + "GameData/Translations"))
        languages.insert(entry.path().filename().string());
    // With fewer than two languages the loop could pass without having tried a translation, so the
    // test stops here.
    ASSERT_GE(languages.size(), 2u);
    std::set<int> seen;
    for (const std::string& language : languages)
    {
        SCOPED_TRACE(language);
        // RunOnce writes the settings and the registry language with a driver of its own. It has
        // to finish before the driver for the walk is made, and it leaves the following start with
        // nothing to ask.
        RunOnce(language.c_str());
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        WalkEveryDialog(driver, language, seen);
        CFrontEndApp app;
        Run(app);
    }
    const CDialogTemplateList all = AllDialogTemplates();
    for (std::size_t i = 0; i < all.m_Count; ++i)
        EXPECT_TRUE(seen.count(all.m_Items[i]->id)) << "dialog " << all.m_Items[i]->id << " was never looked at";
}

// Checks the texts of the main dialog after a first run in German, then the placing of its picture
// and buttons. The title has no version because none was put in the registry.
TEST_F(FrontEndTest, the_main_dialog_speaks_the_settings_language)
{
    RunOnce("de");
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    driver.ExpectDialog(IDD_MAIN, [](DialogDriver& d) {
        Dialog& dlg = d.GetDialog();
        EXPECT_EQ(dlg.GetWindowText(), u"Ostrel de");
        EXPECT_EQ(dlg.GetItem(IDOK).GetWindowText(), u"Spielen");
        EXPECT_EQ(dlg.GetItem(IDC_MAIN_CONFIG).GetWindowText(), u"Einstellungen");
        EXPECT_EQ(dlg.GetItem(IDCANCEL).GetWindowText(), u"Beenden");
        // The picture centred at the top, the buttons in one row below it.
        Rect picture = dlg.GetItem(IDC_MAIN_PICTURE).GetRect();
        Rect client = dlg.GetClientRect();
        EXPECT_EQ(picture.top, 0);
        // The left margin is compared with the right one. An odd remainder cannot be split evenly:
        // 101 spare pixels give 50 and 51, so a difference of one is accepted.
        EXPECT_LE(std::abs((picture.left) - (client.right - picture.right)), 1);
        EXPECT_GE(dlg.GetItem(IDOK).GetRect().top, picture.bottom);
        d.Click(IDCANCEL);
    });
    CFrontEndApp app;
    Run(app);
}

// The registry holds the size in bytes as text, and the offer shows it in kilobytes. 1048576 /
// 1024 gives 1024, written "1 024" with a space between the thousands. A size below one kilobyte
// is still shown as 1, blanks around the number are accepted, and zero or text that is no number
// brings no offer.
TEST_F(FrontEndTest, an_announced_update_is_offered_with_its_size_in_kilobytes)
{
    RunOnce();
    struct Case
    {
        const char* stored;
        const char16_t* kilobytes; // nullptr: no offer
    };
    const Case cases[] = {
        {"1048576", u"1 024"}, {"1", u"1"}, {" 12 ", u"1"}, {"0", nullptr}, {"abc", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        SetRegistry("PatchAvailable", c.stored);
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        // The box is scripted only where an offer is due; in the other cases the main dialog is
        // the only thing the script expects. Answering No means that no download dialog has to be
        // scripted.
        if (c.kilobytes)
            driver.ExpectBox(std::u16string(u"Last time you connected to game server, an update (") + c.kilobytes +
                                 u" kBytes) was available.\nDo you want to check for this update now ?",
                             u"Ostrel", MB_YESNO, IDNO, IDD_MAIN);
        driver.ExpectDialog(IDD_MAIN, [](DialogDriver& d) { d.PressEscape(); });
        CFrontEndApp app;
        Run(app);
    }
}

// Drives main dialog, help dialog and FAQ button for three states of the game folder: both files,
// only the English one, and none. When both are missing, the error names the file in the player's
// language, not the English one.
TEST_F(FrontEndTest, the_faq_opens_in_the_players_language_or_else_in_english)
{
    RunOnce("de");
    struct Case
    {
        bool german, english;
        std::string opened;   // empty: none
        std::u16string error; // empty: none
    };
    const Case cases[] = {
        {true, true, m_Game + "TechnicalFaq_de.html", u""},
        {false, true, m_Game + "TechnicalFaq_en.html", u""},
        {false, false, "", u"Datei \"" + U16(m_Game) + u"TechnicalFaq_de.html\" nicht gefunden"},
    };
    // The opener's log is appended to and not emptied between the cases, so the count of expected
    // lines has to grow along with it.
    size_t calls = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opened);
        // Both files are removed first, or a file written for the case before would still be found
        // in this one.
        std::filesystem::remove(m_Game + "TechnicalFaq_de.html");
        std::filesystem::remove(m_Game + "TechnicalFaq_en.html");
        if (c.german)
            WriteText(m_Game + "TechnicalFaq_de.html", "<p>de</p>");
        if (c.english)
            WriteText(m_Game + "TechnicalFaq_en.html", "<p>en</p>");
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        driver.ExpectDialog(IDD_MAIN, [](DialogDriver& d) {
            d.Click(IDC_MAIN_HELP);
            d.PressEscape();
        });
        driver.ExpectDialog(IDD_HELP, [](DialogDriver& d) {
            d.Click(IDC_HELP_VIEW_FAQ);
            d.Click(IDCANCEL);
        });
        if (!c.error.empty())
            driver.ExpectBox(c.error, u"Fehler", MB_OK, IDOK, IDD_HELP);
        CFrontEndApp app;
        Run(app);
        if (!c.opened.empty())
        {
            // Waits until the log has one line more than after the last opened case: one line for
            // the first case, two for the second. The last line then belongs to this case.
            std::vector<std::string> shell = ShellCalls(++calls);
            ASSERT_EQ(shell.size(), calls);
            EXPECT_EQ(shell.back(), c.opened);
        }
    }
}

// Clicks all five folder buttons in one visit to the custom-data dialog, then checks that each
// folder exists on disk and was handed to the opener. SetUp makes none of these folders, so the
// program has to create them.
TEST_F(FrontEndTest, the_custom_data_buttons_make_and_show_their_folders)
{
    RunOnce();
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    driver.ExpectDialog(IDD_MAIN, [](DialogDriver& d) {
        d.Click(IDC_MAIN_HELP);
        d.PressEscape();
    });
    driver.ExpectDialog(IDD_HELP, [](DialogDriver& d) {
        d.Click(IDC_HELP_CUSTOM_DATA);
        d.Click(IDCANCEL);
    });
    driver.ExpectDialog(IDD_CUSTOM_DATA, [](DialogDriver& d) {
        for (int id : {IDC_CUSTOM_CHALLENGES, IDC_CUSTOM_CAR_SKINS, IDC_CUSTOM_CAMPAIGNS, IDC_CUSTOM_REPLAYS,
                       IDC_CUSTOM_AVATARS})
            d.Click(id);
        d.Click(IDOK);
    });
    CFrontEndApp app;
    Run(app);
    const std::vector<std::string> folders = {"Tracks/Challenges/", "Skins/Vehicles/", "Tracks/Campaigns/",
                                              "Tracks/Replays/", "Skins/Avatars/"};
    std::vector<std::string> shell = ShellCalls(folders.size());
    ASSERT_EQ(shell.size(), folders.size());
    std::multiset<std::string> shown(shell.begin(), shell.end()); // the opener runs detached
    for (const std::string& folder : folders)
    {
        EXPECT_TRUE(std::filesystem::is_directory(m_Game + "GameData/" + folder)) << folder;
        // The path may be passed with or without its closing slash, so "Skins/Avatars" and
        // "Skins/Avatars/" are both looked up. The two counts must add up to one, which also
        // catches a folder opened twice.
        EXPECT_EQ(shown.count(m_Game + "GameData/" + folder.substr(0, folder.size() - 1)) +
                      shown.count(m_Game + "GameData/" + folder),
                  1u)
            << folder;
    }
}

// Calls CheckConfigWarnings directly on an application that was not run, with a configuration made
// by hand. Each case fixes the display values, the boxes expected in order with their answers, and
// the result.
TEST(ConfigWarnings, the_two_display_warnings_follow_the_display_in_use)
{
    CFrontEndApp app;
    app.m_Config = new CSystemConfig;
    app.m_Config->AddRef();
    const std::u16string software =
        u"You chose to force software TnL (vertex processing), in the advanced graphic pannel.\nThis option can "
        u"solve graphic driver or card issues, but it may also affect the game performance.\nTherefore, it is "
        u"recommended to only use it to fix graphic glitches (like odd geometry deformation).";
    const std::u16string gdi =
        u"You chose to enable both antialiasing and the fullscreen GDI support, in the advanced graphic pannel.\n"
        u"These options aren't compatible: Fullscreen GDI support will be disabled.";
    struct Case
    {
        u32 vertex, gdi, antialiasing;
        bool safeMode, startup;
        std::vector<std::pair<const std::u16string*, int>> boxes; // text, answer
        bool result;
    };
    // Either software vertex mode brings the first warning; the second needs both fullscreen GDI
    // and antialiasing to be nonzero. In the third row both would apply, but Cancel on the first
    // box ends the check with false, so the second is not expected. At start-up the boxes offer
    // only OK.
    const Case cases[] = {
        {kDisplayVertexHardware, 0, 0, false, false, {}, true},
        {kDisplayVertexSoftware, 0, 0, false, false, {{&software, IDOK}}, true},
        {kDisplayVertexSoftware, 1, 2, false, false, {{&software, IDCANCEL}}, false},
        {kDisplayVertexSoftwareShader, 1, 1, false, false, {{&software, IDOK}, {&gdi, IDCANCEL}}, false},
        {kDisplayVertexHardware, 1, 1, false, true, {{&gdi, IDOK}}, true},
        {kDisplayVertexHardware, 1, 0, false, false, {}, true},
        {kDisplayVertexHardware, 0, 0, true, false, {}, true}, // the safe display is the one in use
        {kDisplayVertexSoftware, 0, 0, true, true, {{&software, IDOK}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vertex << " " << c.gdi << " " << c.antialiasing << " " << c.safeMode);
        // The record in use gets the case's values, the other one the values that warn.
        CSystemConfigDisplay* d = c.safeMode ? app.m_Config->m_DisplaySafe : app.m_Config->m_Display;
        CSystemConfigDisplay* other = c.safeMode ? app.m_Config->m_Display : app.m_Config->m_DisplaySafe;
        d->m_VertexProcess = c.vertex;
        d->m_EnableFullscreenGDI = c.gdi;
        d->m_Antialiasing = c.antialiasing;
        other->m_VertexProcess = kDisplayVertexSoftware;
        other->m_EnableFullscreenGDI = 1;
        other->m_Antialiasing = 2;
        // This flag decides which record the check must read. In the seventh row the safe record
        // is set to hardware and the normal one to software, so reading the wrong one would bring
        // up a box that is not scripted.
        app.m_Config->m_IsSafeMode = c.safeMode;
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        // The boxes have no owner because the call below passes nullptr as the parent.
        for (const auto& box : c.boxes)
            driver.ExpectBox(*box.first, u"Warning", c.startup ? MB_OK : MB_OKCANCEL, box.second,
                             UiTestDriver::kNoOwner);
        EXPECT_EQ(app.CheckConfigWarnings(nullptr, c.startup), c.result);
        EXPECT_EQ(d->m_VertexProcess, c.vertex) << "no setting changes";
    }
}

namespace
{

// One combo box is all FillEnumCombo needs, so the test has a small template of its own instead of
// one of the program's dialogs.
constexpr platform::ui::ControlTemplate kComboControls[] = {
    {1001, platform::ui::ControlKind::ComboBox, nullptr, 4, 4, 120, 60},
};
constexpr platform::ui::DialogTemplate kComboTemplate(990, u"Combo", 130, 30, 0, kComboControls);

} // namespace

// Each bit of the mask stands for the name at the same index. 0x5 is binary 101, so names 0 and 2
// are available and name 1, "Help", gets the "(N/A)" mark.
TEST(FillEnumCombo, names_are_translated_and_marked_when_not_available)
{
    static const char* const names[] = {"Play", "Help", "Exit"};
    CMwMemberInfo member;
    member.m_ValueNames = names;
    member.m_ValueCount = 3;
    // An earlier test in the same process may have loaded a catalogue. Clearing it lets the names
    // come back as they are written here.
    CClassicI18n::Get().Clear();
    Dialog dialog(kComboTemplate);
    ASSERT_TRUE(dialog.Create());
    ComboBox combo = dialog.GetComboBox(1001);
    FillEnumCombo(member, combo, 0x5);
    ASSERT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetLBText(0), u"Play");
    EXPECT_EQ(combo.GetLBText(1), u"Help (N/A)");
    EXPECT_EQ(combo.GetCurSel(), -1);
    // Index 2 is chosen so that the next two fills can show both outcomes: with three names it
    // stays selected, and with two names the last index is 1, so the selection is dropped.
    combo.SetCurSel(2);
    FillEnumCombo(member, combo, 0x7);
    EXPECT_EQ(combo.GetCurSel(), 2) << "the selection stays";
    EXPECT_EQ(combo.GetLBText(1), u"Help");
    member.m_ValueCount = 2;
    FillEnumCombo(member, combo, 0x7);
    EXPECT_EQ(combo.GetCurSel(), -1) << "past the new list: none";
    // The dialog was opened with Create and not run modally, so the test itself has to end it.
    dialog.DestroyWindow();
}
