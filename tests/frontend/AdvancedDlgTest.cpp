// The advanced settings dialog and its pages, driven as a player would: what each page shows of
// the settings and stores back, the network page's refusals, the resets, and the display page's
// previews, availability marks and safe mode.
#include "FrontEndTestSupport.h"

#include "frontend/AdvancedDlg.h"
#include "frontend/res/Resource.h"
#include "objectmodel/MwClassInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Session.h"
#include "system/SystemConfig.h"
#include "system/SystemConfigDisplay.h"
#include "system/SystemHost.h"
#include "utilities/ClassicI18n.h"

#include <cmath>
#include <cstring>

using namespace frontend_test;

namespace
{

// Positions of the pages in the dialog's tab control. SelectTab takes them and GetCurSel gives
// them back, so reordering the tabs means changing these too. A page can be reached through Page()
// without its tab being selected, which several tests below rely on.
constexpr int kDisplayTab = 0, kAudioTab = 1, kNetworkTab = 2, kGameTab = 3, kInputsTab = 4;

// An application with a settings record of its own and no catalogue: texts show their keys.
class AdvancedDlgTest : public testing::Test
{
protected:
    // Runs before each test, so a test starts from a fresh settings record and its changes do not
    // carry over to the next one. The graphics device record is shared by the whole program, hence
    // the copies taken at the end.
    void SetUp() override
    {
        // The registry belongs to the process and outlives a single test, so it is linked here
        // only if nothing has linked it yet.
        if (!IsClassRegistryLinked())
            LinkClassRegistry();
        CClassicI18n::Get().Clear();
        // The refusal test expects this title as the caption of the warning box.
        SetAppTitle(u"Ostrel");
        m_App.m_Config = new CSystemConfig;
        m_App.m_Config->AddRef();
        // Tests overwrite these four fields to imitate other graphics cards. A test that changes a
        // further field of the device record needs it saved here and put back in TearDown.
        const CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
        m_Shader = device.m_ShaderLevel;
        m_Flags = device.m_Flags;
        m_Memory = device.m_VideoMemory;
        m_Description = device.m_Description;
    }
    void TearDown() override
    {
        CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
        device.m_ShaderLevel = m_Shader;
        device.m_Flags = m_Flags;
        device.m_VideoMemory = m_Memory;
        device.m_Description = m_Description;
    }

    // A reference to the live record, not a copy: a test can keep it across Run and read through
    // it what the dialog has stored.
    CSystemConfig& Config() { return *m_App.m_Config; }

    // Runs the dialog with the step; answers its end code. reloads counts the parent's reloads.
    int Run(std::function<void(DialogDriver&)> step, int* reloads = nullptr)
    {
        // The step has to be queued before DoModal, because DoModal does not return until the
        // dialog has ended and the step is what ends it. A step must therefore finish by clicking
        // OK or Cancel, or by pressing Escape.
        m_Driver.ExpectDialog(IDD_ADVANCED, std::move(step));
        CAdvancedDlg dialog(nullptr, [reloads](CSystemConfig&) {
            if (reloads)
                ++*reloads;
        });
        return dialog.DoModal();
    }

    // What the driver reports becomes a non-fatal failure, so the test goes on and its later
    // checks still run.
    UiTestDriver m_Driver{[](const std::string& m) { ADD_FAILURE() << m; }};
    CFrontEndApp m_App;
    u16 m_Shader = 0, m_Memory = 0;
    u8 m_Flags = 0;
    CClassicString m_Description;
};

// Copies the raw bytes of five settings, so that two snapshots compare bit for bit, floats
// included. A setting outside this list can change without the comparison noticing. The length 4
// has to match the size of the fields.
std::vector<u8> Bytes(const CSystemConfig& config)
{
    std::vector<u8> out;
    auto add = [&out](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
    };
    add(&config.m_InputsDeadZone, 4);
    add(&config.m_InputsSensitivity, 4);
    add(&config.m_AudioGlobalQuality, 4);
    add(&config.m_RkCarSmoke, 4);
    add(&config.m_FileTransferMaxCacheSize, 4);
    return out;
}

} // namespace

// Fills the record, reads the values back from the pages, edits some fields on four pages and
// presses OK. The checks after Run cover both edited settings and untouched ones, so a page that
// writes too much fails as well as one that writes too little.
TEST_F(AdvancedDlgTest, every_page_shows_its_settings_and_stores_what_was_changed)
{
    CSystemConfig& c = Config();
    c.m_AudioGlobalQuality = 2;
    c.m_AudioAcceleration = 1;
    c.m_AudioQuality3d = 2;
    c.m_AudioSpeakerConfig = 9;
    c.m_AudioUseEAX = 1;
    c.m_NetworkServerPort = 2350;
    c.m_NetworkClientPort = 2351;
    c.m_NetworkUseProxy = 1;
    // The record holds Latin-1 bytes while the fields hold UTF-16: byte E9 must show as U+00E9,
    // and U+00EA typed below must come back as byte EA. The escapes end where they should because
    // the letters after them, l and w, are not hexadecimal digits.
    c.m_NetworkProxyLogin = "m\xE9lanie";
    c.m_NetworkProxyPassword = "s3cret";
    c.m_FileTransferEnableDownload = 1;
    c.m_FileTransferEnableUpload = 0;
    c.m_FileTransferMaxCacheSize = 1;
    c.m_FileTransferAutoUpdateDBUrl = "http://localhost/db";
    c.m_RkCarQuality = 1;
    c.m_RkCarProjector = 2;
    c.m_RkOpponents = 1;
    c.m_IsSkipRollingDemo = 1;
    // The slider counts in hundredths, so this is position 29. The float nearest to 0.29 lies
    // slightly below it, so cutting off the fraction instead of rounding could give 28.
    c.m_InputsDeadZone = 0.29f;
    // The positions tested here fit 1 + 3 * position / 100: position 29 gives 1.87 and position
    // 100 gives 4.0.
    c.m_InputsSensitivity = 1.87f;
    c.m_InputsFreezeUnusedAxes = 1;
    Run([](DialogDriver& d) {
        // A non-null text selects the comparison of the window text. Otherwise the control is read
        // as a combo box and selection is the expected index. The -2 in the text rows is not read
        // by the loop.
        struct Shown
        {
            int tab, page, id;
            int selection;        // combos; -2: a text
            const char16_t* text; // edits, or nullptr for a check with `selection` as its state
        };
        const Shown shown[] = {
            {kAudioTab, IDD_AUDIO_PAGE, IDC_AUDIO_QUALITY, 2, nullptr},
            {kAudioTab, IDD_AUDIO_PAGE, IDC_AUDIO_ACCELERATION, 1, nullptr},
            {kAudioTab, IDD_AUDIO_PAGE, IDC_AUDIO_QUALITY_3D, 2, nullptr},
            {kAudioTab, IDD_AUDIO_PAGE, IDC_AUDIO_SPEAKERS, 9, nullptr},
            {kNetworkTab, IDD_NETWORK_PAGE, IDC_NETWORK_SERVER_PORT, -2, u"2350"},
            {kNetworkTab, IDD_NETWORK_PAGE, IDC_NETWORK_CLIENT_PORT, -2, u"2351"},
            {kNetworkTab, IDD_NETWORK_PAGE, IDC_NETWORK_PROXY_LOGIN, -2, u"m\u00E9lanie"},
            {kNetworkTab, IDD_NETWORK_PAGE, IDC_NETWORK_PROXY_PASSWORD, -2, u"s3cret"},
            {kNetworkTab, IDD_NETWORK_PAGE, IDC_NETWORK_CACHE, -2, u"1"}, // one byte: one megabyte
            {kNetworkTab, IDD_NETWORK_PAGE, IDC_NETWORK_URL, -2, u"http://localhost/db"},
            {kGameTab, IDD_GAME_PAGE, IDC_GAME_CAR_QUALITY, 1, nullptr},
            {kGameTab, IDD_GAME_PAGE, IDC_GAME_PROJECTORS, 2, nullptr},
            {kGameTab, IDD_GAME_PAGE, IDC_GAME_OPPONENTS, 1, nullptr},
        };
        for (const Shown& s : shown)
        {
            SCOPED_TRACE(s.id);
            // Selecting the tab comes first because the page's visibility is checked next.
            d.SelectTab(IDC_ADVANCED_TAB, s.tab);
            Dialog& page = d.Page(s.page).GetDialog();
            EXPECT_TRUE(page.IsWindowVisible());
            if (s.text)
                EXPECT_EQ(page.GetItem(s.id).GetWindowText(), s.text);
            else
                EXPECT_EQ(page.GetComboBox(s.id).GetCurSel(), s.selection);
        }
        Dialog& audio = d.Page(IDD_AUDIO_PAGE).GetDialog();
        EXPECT_TRUE(audio.GetButton(IDC_AUDIO_EAX).GetCheck());
        // The loop ended on the game tab, so the network page must be hidden by now, although its
        // controls can still be read.
        EXPECT_FALSE(d.Page(IDD_NETWORK_PAGE).GetDialog().IsWindowVisible()) << "one page at a time";
        // The inputs tab has not been selected yet at this point. Its controls must already hold
        // the settings, so pages are filled before they are first shown.
        Dialog& inputs = d.Page(IDD_INPUTS_PAGE).GetDialog();
        EXPECT_EQ(inputs.GetTrackbar(IDC_INPUTS_DEAD_ZONE).GetPos(), 29);
        EXPECT_EQ(inputs.GetTrackbar(IDC_INPUTS_SENSITIVITY).GetPos(), 29);
        EXPECT_TRUE(inputs.GetButton(IDC_INPUTS_FREEZE_AXES).GetCheck());
        EXPECT_FALSE(inputs.GetButton(IDC_INPUTS_ALTERNATE).GetCheck());

        d.SelectTab(IDC_ADVANCED_TAB, kAudioTab);
        d.Page(IDD_AUDIO_PAGE).Select(IDC_AUDIO_SPEAKERS, 3);
        // A click toggles the check box: EAX goes from 1 to 0 and the upload box below from 0 to
        // 1. The boxes for the local address, ignored skins and alternate method are not set up by
        // this test, which counts on a new record having them off.
        d.Page(IDD_AUDIO_PAGE).Click(IDC_AUDIO_EAX);
        d.SelectTab(IDC_ADVANCED_TAB, kNetworkTab);
        DialogDriver network = d.Page(IDD_NETWORK_PAGE);
        network.Type(IDC_NETWORK_SERVER_PORT, u"65535");
        network.Type(IDC_NETWORK_PROXY_PASSWORD, u"n\u00EAw");
        network.Type(IDC_NETWORK_CACHE, u"4095");
        network.Click(IDC_NETWORK_UPLOAD);
        network.Click(IDC_NETWORK_LOCAL_ADDRESS);
        d.SelectTab(IDC_ADVANCED_TAB, kGameTab);
        d.Page(IDD_GAME_PAGE).Select(IDC_GAME_OPPONENTS, 0);
        d.Page(IDD_GAME_PAGE).Click(IDC_GAME_IGNORE_SKINS);
        d.SelectTab(IDC_ADVANCED_TAB, kInputsTab);
        d.Page(IDD_INPUTS_PAGE).SetSlider(IDC_INPUTS_SENSITIVITY, 100);
        d.Page(IDD_INPUTS_PAGE).Click(IDC_INPUTS_ALTERNATE);
        d.Click(IDOK);
    });
    EXPECT_EQ(c.m_AudioSpeakerConfig, 3u);
    EXPECT_EQ(c.m_AudioUseEAX, 0u);
    EXPECT_EQ(c.m_AudioGlobalQuality, 2u);
    EXPECT_EQ(c.m_NetworkServerPort, 65535u);
    EXPECT_EQ(c.m_NetworkClientPort, 2351u);
    EXPECT_EQ(c.m_NetworkForceUseLocalAddress, 1u);
    EXPECT_STREQ(c.m_NetworkProxyLogin.Text(), "m\xE9lanie");
    EXPECT_STREQ(c.m_NetworkProxyPassword.Text(), "n\xEAw");
    // The field is in megabytes and the record in bytes. 4095 * 1048576 is 4293918720, which still
    // fits in 32 unsigned bits, while 4096 megabytes would be exactly 2 to the power 32 and wrap
    // to 0. The u suffixes keep the product out of signed overflow.
    EXPECT_EQ(c.m_FileTransferMaxCacheSize, 4095u * 1048576u);
    EXPECT_EQ(c.m_FileTransferEnableUpload, 1u);
    EXPECT_STREQ(c.m_NetworkForceServerAddress.Text(), "") << "left untouched, the empty address stays empty";
    EXPECT_EQ(c.m_RkOpponents, 0u);
    EXPECT_EQ(c.m_IsIgnorePlayerSkins, 1u);
    EXPECT_EQ(c.m_RkCarProjector, 2u);
    EXPECT_EQ(c.m_InputsSensitivity, 4.0f);
    EXPECT_EQ(c.m_InputsAlternateMethod, 1u);
    EXPECT_EQ(c.m_InputsDeadZone, 0.29f) << "a slider left where it was keeps the value exactly";
}

// Uses values that the controls cannot represent, so that a page which simply wrote back what its
// controls show would alter the record.
TEST_F(AdvancedDlgTest, ok_on_unchanged_pages_changes_no_setting_and_cancel_stores_nothing)
{
    CSystemConfig& c = Config();
    c.m_InputsDeadZone = 0.57f;
    // Position 100 stands for 4.0, so storing the slider's position unconditionally would lower
    // this to 4.0.
    c.m_InputsSensitivity = 4.5f; // beyond the slider's reach
    c.m_FileTransferMaxCacheSize = 100 * 1048576;
    c.m_RkCarSmoke = 7;           // not one of the list: the combo shows none
    c.m_AudioGlobalQuality = 2;
    const std::vector<u8> before = Bytes(c);
    int reloads = 0;
    EXPECT_EQ(Run([](DialogDriver& d) { d.Click(IDOK); }, &reloads), IDOK);
    EXPECT_EQ(Bytes(c), before);
    EXPECT_EQ(reloads, 1) << "OK reloads the configuration dialog";
    // The combo box and the slider changed here both belong to settings that Bytes copies, so a
    // store on Escape would show in the comparison. No counter is passed, which leaves reloads at
    // the 1 checked above.
    EXPECT_EQ(Run([](DialogDriver& d) {
                  d.SelectTab(IDC_ADVANCED_TAB, kAudioTab);
                  d.Page(IDD_AUDIO_PAGE).Select(IDC_AUDIO_QUALITY, 0);
                  d.SelectTab(IDC_ADVANCED_TAB, kInputsTab);
                  d.Page(IDD_INPUTS_PAGE).SetSlider(IDC_INPUTS_DEAD_ZONE, 3);
                  d.PressEscape();
              }),
              IDCANCEL);
    EXPECT_EQ(Bytes(c), before);
}

// Each case makes a valid change on the audio page and a valid and an invalid one on the network
// page, then moves to the game tab before pressing OK. The dialog must check before it stores
// anything, and must come back to the network page by itself.
TEST_F(AdvancedDlgTest, a_refused_field_keeps_the_dialog_open_on_its_page_and_stores_nothing)
{
    struct Case
    {
        int id;
        const char16_t* typed;
        std::u16string message;
    };
    const std::u16string latin1 = u"The proxy login and password can only hold Western European (Latin-1) characters.";
    // The numbers sit beyond the accepted limits: 70000 is above 65535, and 4096 and 9 lie just
    // outside 10 to 4095. U+0141 and U+20AC are above U+00FF, the last character Latin-1 can hold,
    // so the login and password cannot be stored as single bytes.
    const Case cases[] = {
        {IDC_NETWORK_SERVER_PORT, u"x", u"Please enter a positive integer."},
        {IDC_NETWORK_CLIENT_PORT, u"70000", u"Please enter an integer between 0 and 65535."},
        {IDC_NETWORK_FORCED_PORT, u"-1", u"Please enter a positive integer."},
        {IDC_NETWORK_CACHE, u"4096", u"Please enter an integer between 10 and 4095."},
        {IDC_NETWORK_CACHE, u"9", u"Please enter an integer between 10 and 4095."},
        {IDC_NETWORK_PROXY_LOGIN, u"\u0141ukasz", latin1},
        {IDC_NETWORK_PROXY_PASSWORD, u"pass\u20AC", latin1},
    };
    CSystemConfig& c = Config();
    c.m_NetworkProxyPassword = "old";
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.id);
        // Set again for each case, so that a value wrongly stored by one case does not make the
        // following ones fail too.
        c.m_AudioGlobalQuality = 1;
        c.m_NetworkServerPort = 2350;
        c.m_FileTransferEnableDownload = 1;
        // The warning opens inside the click on OK, so its answer has to be queued before the
        // dialog runs.
        m_Driver.ExpectBox(k.message, u"Ostrel", MB_OK | MB_ICONWARNING, IDOK);
        const int result = Run([&k](DialogDriver& d) {
            d.SelectTab(IDC_ADVANCED_TAB, kAudioTab);
            d.Page(IDD_AUDIO_PAGE).Select(IDC_AUDIO_QUALITY, 2);
            d.SelectTab(IDC_ADVANCED_TAB, kNetworkTab);
            d.Page(IDD_NETWORK_PAGE).Type(k.id, k.typed);
            // Turns the download box off on the page. The record must still say 1 afterwards,
            // which shows that the valid fields of the refused page were not stored either.
            d.Page(IDD_NETWORK_PAGE).Click(IDC_NETWORK_DOWNLOAD);
            d.SelectTab(IDC_ADVANCED_TAB, kGameTab);
            d.Click(IDOK);
            EXPECT_FALSE(d.Ended());
            // The step left the network tab before OK, so this index proves that the refusal
            // switched pages.
            EXPECT_EQ(d.GetDialog().GetTabControl(IDC_ADVANCED_TAB).GetCurSel(), kNetworkTab);
            Dialog& network = d.Page(IDD_NETWORK_PAGE).GetDialog();
            EXPECT_TRUE(network.IsWindowVisible());
            EXPECT_EQ(network.GetFocusId(), k.id);
            // The refused OK left the dialog open, so Cancel is needed for DoModal to return.
            d.Click(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(c.m_AudioGlobalQuality, 1u) << "nothing stored from any page";
        EXPECT_EQ(c.m_NetworkServerPort, 2350u);
        EXPECT_EQ(c.m_FileTransferEnableDownload, 1u);
        EXPECT_STREQ(c.m_NetworkProxyPassword.Text(), "old");
    }
}

TEST_F(AdvancedDlgTest, the_forced_server_address_shows_in_its_fields_and_is_stored_back_as_text)
{
    struct Case
    {
        const char* stored;
        const char16_t* shownAddress;
        const char16_t* shownPort;
        const char16_t* typedAddress; // nullptr: left alone
        const char16_t* typedPort;
        const char* after;
    };
    const Case cases[] = {
        {"10.0.0.5:2350", u"10.0.0.5", u"2350", nullptr, nullptr, "10.0.0.5:2350"},
        {"10.0.0.5:2350", u"10.0.0.5", u"2350", nullptr, u"0", "10.0.0.5"},
        {"", u"0.0.0.0", u"0", nullptr, nullptr, ""},
        {"", u"0.0.0.0", u"0", u"192.168.1.20", u"2350", "192.168.1.20:2350"},
        {"10.0.0.5", u"10.0.0.5", u"0", u"10.0.0.6", nullptr, "10.0.0.6"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.stored);
        Config().m_NetworkForceServerAddress = k.stored;
        Run([&k](DialogDriver& d) {
            d.SelectTab(IDC_ADVANCED_TAB, kNetworkTab);
            DialogDriver page = d.Page(IDD_NETWORK_PAGE);
            EXPECT_EQ(page.GetDialog().GetItem(IDC_NETWORK_FORCED_ADDRESS).GetWindowText(), k.shownAddress);
            EXPECT_EQ(page.GetDialog().GetItem(IDC_NETWORK_FORCED_PORT).GetWindowText(), k.shownPort);
            if (k.typedAddress)
                page.Type(IDC_NETWORK_FORCED_ADDRESS, k.typedAddress);
            if (k.typedPort)
                page.Type(IDC_NETWORK_FORCED_PORT, k.typedPort);
            d.Click(IDOK);
        });
        EXPECT_STREQ(Config().m_NetworkForceServerAddress.Text(), k.after);
    }
}

// The first run resets two pages and cancels, the second resets everything and cancels. In both
// the reset values must remain in the record, since a reset writes to it at once and Cancel does
// not bring the old values back.
TEST_F(AdvancedDlgTest, page_resets_reset_their_own_section_and_reset_all_is_not_undone_by_cancel)
{
    // An untouched record supplies the expected values, so the test need not change when a default
    // does.
    CSystemConfig defaults;
    CSystemConfig& c = Config();
    c.m_NetworkServerPort = 1;
    c.m_NetworkProxyLogin = "kept";
    c.m_AudioGlobalQuality = 0;
    // Flips a default of 0 or 1 to the other value, so the setting differs from its default and a
    // reset of it can be noticed.
    c.m_RkOpponents = 1 - defaults.m_RkOpponents;
    c.m_InputsDeadZone = 0.9f;
    int reloads = 0;
    Run(
        [&](DialogDriver& d) {
            d.SelectTab(IDC_ADVANCED_TAB, kNetworkTab);
            DialogDriver network = d.Page(IDD_NETWORK_PAGE);
            // Typed but not confirmed with OK. The page's reset first stores the page, which puts
            // 123 megabytes into the record, and then resets the network section, which replaces
            // the 7 typed below with the default port.
            network.Type(IDC_NETWORK_CACHE, u"123");
            network.Type(IDC_NETWORK_CLIENT_PORT, u"7");
            network.Click(IDC_PAGE_RESET);
            Dialog& page = network.GetDialog();
            EXPECT_EQ(page.GetItem(IDC_NETWORK_CLIENT_PORT).GetWindowText(), U16(std::to_string(defaults.m_NetworkClientPort)));
            EXPECT_EQ(page.GetItem(IDC_NETWORK_CACHE).GetWindowText(), u"123") << "the peer-to-peer settings stay";
            EXPECT_EQ(page.GetItem(IDC_NETWORK_PROXY_LOGIN).GetWindowText(), u"kept");
            d.SelectTab(IDC_ADVANCED_TAB, kAudioTab);
            // This choice is stored by the reset that follows and then overwritten by the default,
            // so it must not be found in the record afterwards.
            d.Page(IDD_AUDIO_PAGE).Select(IDC_AUDIO_ACCELERATION, 2);
            d.Page(IDD_AUDIO_PAGE).Click(IDC_PAGE_RESET);
            EXPECT_EQ(d.Page(IDD_AUDIO_PAGE).GetDialog().GetComboBox(IDC_AUDIO_QUALITY).GetCurSel(),
                      int(defaults.m_AudioGlobalQuality));
            d.Click(IDCANCEL);
        },
        &reloads);
    // A page's reset stores the page and resets its section at once.
    EXPECT_EQ(c.m_NetworkServerPort, defaults.m_NetworkServerPort);
    EXPECT_EQ(c.m_FileTransferMaxCacheSize, 123u * 1048576u);
    EXPECT_STREQ(c.m_NetworkProxyLogin.Text(), "kept");
    EXPECT_EQ(c.m_AudioGlobalQuality, defaults.m_AudioGlobalQuality);
    EXPECT_EQ(c.m_AudioAcceleration, defaults.m_AudioAcceleration);
    EXPECT_EQ(c.m_RkOpponents, 1 - defaults.m_RkOpponents) << "other sections untouched";
    EXPECT_EQ(c.m_InputsDeadZone, 0.9f);

    // Starts the count again, so that the 1 expected below comes from Reset all alone: the Cancel
    // that follows it adds no reload.
    reloads = 0;
    Run(
        [&](DialogDriver& d) {
            d.Click(IDC_ADVANCED_RESET_ALL);
            d.SelectTab(IDC_ADVANCED_TAB, kGameTab);
            EXPECT_EQ(d.Page(IDD_GAME_PAGE).GetDialog().GetComboBox(IDC_GAME_OPPONENTS).GetCurSel(),
                      int(defaults.m_RkOpponents));
            d.Click(IDCANCEL);
        },
        &reloads);
    EXPECT_EQ(reloads, 1) << "the configuration dialog shows the defaults";
    EXPECT_EQ(c.m_RkOpponents, defaults.m_RkOpponents);
    EXPECT_EQ(c.m_InputsDeadZone, defaults.m_InputsDeadZone);
    // The 123 megabytes survived the network page's own reset, but Reset all covers the
    // peer-to-peer settings as well.
    EXPECT_EQ(c.m_FileTransferMaxCacheSize, defaults.m_FileTransferMaxCacheSize);
}

TEST_F(AdvancedDlgTest, the_game_pages_display_dependent_choices_need_custom_display_settings)
{
    struct Case
    {
        u32 safe, customize, preset;
        bool enabled;
    };
    // The first row meets the three conditions: safe mode off, customizing on and preset 0. The
    // other rows break one condition each, so a failing row names the condition that was ignored.
    const Case cases[] = {{0, 1, 0, true}, {1, 1, 0, false}, {0, 0, 0, false}, {0, 1, 3, false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.safe << k.customize << k.preset);
        Config().m_IsSafeMode = k.safe;
        Config().m_Display->m_Customize = k.customize;
        Config().m_Display->m_Preset = k.preset;
        Run([&k](DialogDriver& d) {
            Dialog& page = d.Page(IDD_GAME_PAGE).GetDialog();
            for (int id : {IDC_GAME_CAR_SMOKE, IDC_GAME_PROJECTORS, IDC_GAME_OPP_SHADOWS})
                EXPECT_EQ(page.GetItem(id).IsWindowEnabled(), k.enabled) << id;
            // Car quality does not depend on the display settings and stays enabled in the four
            // cases, which shows that the page as a whole is not disabled.
            EXPECT_TRUE(page.GetItem(IDC_GAME_CAR_QUALITY).IsWindowEnabled());
            d.Click(IDCANCEL);
        });
    }
}

// The display page.

TEST_F(AdvancedDlgTest, choices_the_device_lacks_are_marked_but_can_be_chosen)
{
    struct Case
    {
        u16 shader;
        u8 multisample, aniso;
    };
    // With shader level 1, multisample 1 and anisotropy 2, the marks fall on presets 3 to 5,
    // shaders 2 and 3, antialiasing from item 2 on, and filtering items 4 and 5. The last case has
    // no capability at all, and item 0 of each list must still be unmarked.
    const Case cases[] = {{1, 1, 2}, {3, 4, 4}, {0, 0, 0}};
    // The shader level each preset needs, indexed by its position in the combo box.
    const u16 presetLevel[] = {0, 0, 1, 2, 3, 3};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.shader << " " << int(k.multisample) << " " << int(k.aniso));
        CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
        device.m_ShaderLevel = k.shader;
        // Both levels are packed into one byte at their own shifts. The assignment replaces the
        // whole byte, so other flags are cleared for the test.
        device.m_Flags = u8((k.aniso << kGfxFlagAnisoShift) | (k.multisample << kGfxFlagMultisampleShift));
        device.m_Description = "Test adapter";
        device.m_VideoMemory = 256;
        Config().m_Display->m_Customize = 1;
        Run([&](DialogDriver& d) {
            Dialog& page = d.Page(IDD_DISPLAY_PAGE).GetDialog();
            // The suffix is six characters long. The length test comes first because size() - 6
            // would wrap around on a shorter text, and it also refuses an item made of nothing but
            // the suffix.
            auto marked = [&page](int id, int i) {
                const std::u16string text = page.GetComboBox(id).GetLBText(i);
                return text.size() > 6 && text.compare(text.size() - 6, 6, u" (N/A)") == 0;
            };
            for (int p = 0; p < 6; ++p)
                EXPECT_EQ(marked(IDC_DISPLAY_PRESET, p), k.shader < presetLevel[p]) << "preset " << p;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(marked(IDC_DISPLAY_SHADER, i), i > k.shader) << "shader " << i;
            for (int i = 0; i < page.GetComboBox(IDC_DISPLAY_ANTIALIASING).GetCount(); ++i)
                EXPECT_EQ(marked(IDC_DISPLAY_ANTIALIASING, i), i > k.multisample) << "antialiasing " << i;
            // Two plain filters come first, then four anisotropic levels, so item i needs device
            // level i - 1: item 2 needs level 1 and item 5 needs level 4. A failed ASSERT leaves
            // this step only, not the whole test.
            ASSERT_EQ(page.GetComboBox(IDC_DISPLAY_FILTERING).GetCount(), 6);
            // Compares the first 15 characters only, because this item carries the suffix when the
            // device has no anisotropic filtering.
            EXPECT_EQ(page.GetComboBox(IDC_DISPLAY_FILTERING).GetLBText(2).substr(0, 15), u"Anisotropic  2x");
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(marked(IDC_DISPLAY_FILTERING, i), i >= 2 && i - 1 > k.aniso) << "filtering " << i;
            EXPECT_EQ(page.GetItem(IDC_DISPLAY_DEVICE).GetWindowText(), u"Test adapter");
            EXPECT_EQ(page.GetItem(IDC_DISPLAY_MEMORY).GetWindowText(), u"256 Mb");
            d.Page(IDD_DISPLAY_PAGE).Select(IDC_DISPLAY_PRESET, 5); // marked, still chosen
            EXPECT_EQ(page.GetComboBox(IDC_DISPLAY_PRESET).GetCurSel(), 5);
            d.Click(IDCANCEL);
        });
    }
}

TEST_F(AdvancedDlgTest, filtering_shows_point_as_bilinear_and_stores_the_anisotropic_level)
{
    struct Case
    {
        u32 filtering, aniso;
        int item;
        int chosen; // -1: left
        u32 storedFiltering, storedAniso;
    };
    // Items 0 and 1 are bilinear and trilinear, and an anisotropic item is stored as its index
    // less 2: item 5 is level 3 and item 3 is level 1. The first row is changed by OK alone, since
    // point filtering has no item of its own. In the last row, choosing trilinear leaves the
    // stored level at 2.
    const Case cases[] = {
        {kDisplayFilteringPoint, 1, 0, -1, kDisplayFilteringBilinear, 1},
        {kDisplayFilteringAnisotropic, 3, 5, -1, kDisplayFilteringAnisotropic, 3},
        {kDisplayFilteringTrilinear, 0, 1, 3, kDisplayFilteringAnisotropic, 1},
        {kDisplayFilteringAnisotropic, 2, 4, 1, kDisplayFilteringTrilinear, 2},
    };
    CSystemConfigDisplay& display = *Config().m_Display;
    display.m_Customize = 1;
    // With customizing on and no preset, the individual choices are open to the user, which this
    // test needs in order to pick a filter.
    display.m_Preset = kDisplayPresetNone;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.item);
        display.m_MaxFiltering = k.filtering;
        display.m_AnisoQuality = k.aniso;
        Run([&k](DialogDriver& d) {
            DialogDriver page = d.Page(IDD_DISPLAY_PAGE);
            EXPECT_EQ(page.GetDialog().GetComboBox(IDC_DISPLAY_FILTERING).GetCurSel(), k.item);
            if (k.chosen >= 0)
                page.Select(IDC_DISPLAY_FILTERING, k.chosen);
            d.Click(IDOK);
        });
        EXPECT_EQ(display.m_MaxFiltering, k.storedFiltering);
        EXPECT_EQ(display.m_AnisoQuality, k.storedAniso);
    }
}

TEST_F(AdvancedDlgTest, a_preset_or_the_automatic_choice_is_previewed_and_stored_only_by_ok)
{
    CSystemConfigDisplay& display = *Config().m_Display;
    // Set before the expected records are built, so that they and the dialog work from the same
    // device level. TearDown puts the old level back.
    GetGfxDeviceInfo().m_ShaderLevel = 3;
    display.m_Customize = 1;
    display.m_Preset = kDisplayPresetNone;
    display.m_ShaderQuality = 0;
    display.m_Shadows = kDisplayShadowsNone;
    display.m_TexturesQuality = 0;
    // The expected previews come from copies, changed by the record's own SetPreset and
    // SetCustomize. The live record stays as it was, and the test holds no table of what a preset
    // contains.
    CSystemConfigDisplay medium(display);
    medium.SetPreset(kDisplayPresetMedium);
    CSystemConfigDisplay automatic(display);
    automatic.SetCustomize(false);
    const CSystemConfigDisplay before(display);
    auto shows = [](Dialog& page, const CSystemConfigDisplay& r) {
        EXPECT_EQ(page.GetComboBox(IDC_DISPLAY_SHADER).GetCurSel(), int(r.m_ShaderQuality));
        EXPECT_EQ(page.GetComboBox(IDC_DISPLAY_TEXTURES).GetCurSel(), int(r.m_TexturesQuality));
        EXPECT_EQ(page.GetComboBox(IDC_DISPLAY_SHADOWS).GetCurSel(), int(r.m_Shadows));
        EXPECT_EQ(page.GetButton(IDC_DISPLAY_POSTFX).GetCheck(), r.m_PostFxEnable != 0);
    };
    // The cancelled pass has to come first. OK stores the medium preset, after which the page
    // would no longer open on custom settings without a preset, as the checks at the start of the
    // step expect.
    for (bool ok : {false, true})
    {
        SCOPED_TRACE(ok);
        Run([&](DialogDriver& d) {
            DialogDriver page = d.Page(IDD_DISPLAY_PAGE);
            Dialog& p = page.GetDialog();
            EXPECT_EQ(p.GetItem(IDC_DISPLAY_GROUP).GetWindowText(), u"Custom settings");
            EXPECT_TRUE(p.GetItem(IDC_DISPLAY_SHADER).IsWindowEnabled());
            page.Select(IDC_DISPLAY_PRESET, int(kDisplayPresetMedium));
            shows(p, medium);
            // While a preset is selected it decides these settings, so their controls show its
            // values but cannot be changed.
            for (int id : {IDC_DISPLAY_SHADER, IDC_DISPLAY_TEXTURES, IDC_DISPLAY_FILTERING, IDC_DISPLAY_SHADOWS,
                           IDC_DISPLAY_ZCLIP, IDC_DISPLAY_POSTFX, IDC_DISPLAY_WATER_COMPLEX, IDC_DISPLAY_WATER_GEOM})
                EXPECT_FALSE(p.GetItem(id).IsWindowEnabled()) << id;
            EXPECT_EQ(Config().m_Display->m_Preset, kDisplayPresetNone) << "nothing stored before OK";
            if (ok)
            {
                d.Click(IDOK);
                return;
            }
            page.Click(IDC_DISPLAY_CUSTOMIZE); // off: the automatic choice
            // The expected record never had the medium preset, so the automatic choice must not be
            // affected by the preset that was selected a moment before.
            shows(p, automatic);
            EXPECT_FALSE(p.GetItem(IDC_DISPLAY_PRESET).IsWindowVisible());
            EXPECT_EQ(p.GetItem(IDC_DISPLAY_PRESET_LABEL).GetWindowText(), u"");
            EXPECT_EQ(p.GetItem(IDC_DISPLAY_GROUP).GetWindowText(), u"Settings adapted to your graphic card");
            d.Click(IDCANCEL);
        });
        if (!ok)
        {
            EXPECT_EQ(display.m_Customize, before.m_Customize);
            EXPECT_EQ(display.m_Shadows, before.m_Shadows);
            EXPECT_EQ(display.m_Preset, before.m_Preset);
        }
    }
    EXPECT_EQ(display.m_Preset, kDisplayPresetMedium);
    EXPECT_EQ(display.m_ShaderQuality, medium.m_ShaderQuality);
    EXPECT_EQ(display.m_Shadows, medium.m_Shadows);
    EXPECT_EQ(display.m_TexturesQuality, medium.m_TexturesQuality);
}

TEST_F(AdvancedDlgTest, the_depth_limit_shows_its_own_field_and_leaves_no_water_geometry)
{
    CSystemConfigDisplay& display = *Config().m_Display;
    display.m_Customize = 1;
    display.m_Preset = kDisplayPresetNone;
    // Starts without a depth limit, the state in which water geometry can be checked and neither
    // depth field is shown.
    display.m_ZClip = kDisplayZClipDisable;
    display.m_WaterGeom = 1;
    display.m_ZClipNbBlock = 12;
    Run([](DialogDriver& d) {
        DialogDriver page = d.Page(IDD_DISPLAY_PAGE);
        Dialog& p = page.GetDialog();
        EXPECT_TRUE(p.GetButton(IDC_DISPLAY_WATER_GEOM).GetCheck());
        EXPECT_TRUE(p.GetItem(IDC_DISPLAY_WATER_GEOM).IsWindowEnabled());
        EXPECT_EQ(p.GetItem(IDC_DISPLAY_DEPTH_LABEL).GetWindowText(), u"");
        EXPECT_FALSE(p.GetItem(IDC_DISPLAY_ZCLIP_BLOCKS).IsWindowVisible());
        EXPECT_FALSE(p.GetItem(IDC_DISPLAY_ZCLIP_AUTO).IsWindowVisible());
        page.Select(IDC_DISPLAY_ZCLIP, int(kDisplayZClipFixed));
        // Choosing a limit clears the water geometry box as well as disabling it, so the record
        // ends with 0 although it began with 1.
        EXPECT_FALSE(p.GetButton(IDC_DISPLAY_WATER_GEOM).GetCheck());
        EXPECT_FALSE(p.GetItem(IDC_DISPLAY_WATER_GEOM).IsWindowEnabled());
        EXPECT_EQ(p.GetItem(IDC_DISPLAY_DEPTH_LABEL).GetWindowText(), u"Blocks count");
        EXPECT_TRUE(p.GetItem(IDC_DISPLAY_ZCLIP_BLOCKS).IsWindowVisible());
        EXPECT_EQ(p.GetItem(IDC_DISPLAY_ZCLIP_BLOCKS).GetWindowText(), u"12");
        // Typed while the field is visible and hidden again by the next choice. OK must still
        // store the 40, so hidden fields are not skipped when the page is stored.
        page.Type(IDC_DISPLAY_ZCLIP_BLOCKS, u"40");
        page.Select(IDC_DISPLAY_ZCLIP, int(kDisplayZClipAuto));
        EXPECT_EQ(p.GetItem(IDC_DISPLAY_DEPTH_LABEL).GetWindowText(), u"Maximum depth");
        EXPECT_TRUE(p.GetItem(IDC_DISPLAY_ZCLIP_AUTO).IsWindowVisible());
        EXPECT_FALSE(p.GetItem(IDC_DISPLAY_ZCLIP_BLOCKS).IsWindowVisible());
        // The forced effects follow the post-processing switch.
        EXPECT_FALSE(p.GetItem(IDC_DISPLAY_FX_COLORS).IsWindowEnabled());
        // Turns post-processing on, which enables the forced effects. The blur box can be set only
        // after this.
        page.Click(IDC_DISPLAY_POSTFX);
        EXPECT_TRUE(p.GetItem(IDC_DISPLAY_FX_COLORS).IsWindowEnabled());
        EXPECT_TRUE(p.GetItem(IDC_DISPLAY_FX_BLUR).IsWindowEnabled());
        page.Click(IDC_DISPLAY_FX_BLUR);
        d.Click(IDOK);
    });
    EXPECT_EQ(display.m_ZClip, kDisplayZClipAuto);
    EXPECT_EQ(display.m_WaterGeom, 0u);
    EXPECT_EQ(display.m_ZClipNbBlock, 40u);
    EXPECT_EQ(display.m_PostFxEnable, 1u);
    EXPECT_EQ(display.m_ForceFxMotionBlur, 1u);
}

// The two display records get different shadow levels, so the combo box reveals which of them the
// page shows: medium means the safe one.
TEST_F(AdvancedDlgTest, in_safe_mode_the_page_shows_the_safe_display_and_stores_nothing)
{
    CSystemConfig& c = Config();
    c.m_IsSafeMode = 1;
    c.m_DisplaySafe->m_PostFxEnable = 1;
    c.m_DisplaySafe->m_Shadows = kDisplayShadowsMedium;
    c.m_Display->m_Shadows = kDisplayShadowsHigh;
    // Both records are copied beforehand, because a wrong store could land in either of them.
    const CSystemConfigDisplay display(*c.m_Display), safe(*c.m_DisplaySafe);
    Run([](DialogDriver& d) {
        DialogDriver page = d.Page(IDD_DISPLAY_PAGE);
        Dialog& p = page.GetDialog();
        EXPECT_EQ(p.GetItem(IDC_DISPLAY_GROUP).GetWindowText(), u"Safe mode settings");
        EXPECT_EQ(p.GetComboBox(IDC_DISPLAY_SHADOWS).GetCurSel(), int(kDisplayShadowsMedium));
        for (int id : {IDC_DISPLAY_CUSTOMIZE, IDC_DISPLAY_ANTIALIASING, IDC_PAGE_RESET, IDC_DISPLAY_SHADOWS})
            EXPECT_FALSE(p.GetItem(id).IsWindowEnabled()) << id;
        EXPECT_FALSE(p.GetItem(IDC_DISPLAY_PRESET).IsWindowVisible());
        // Tries to change a setting before OK. The checks below expect this forced effect to be
        // unchanged in both records.
        page.Click(IDC_DISPLAY_FX_COLORS);
        d.Click(IDOK);
    });
    EXPECT_EQ(c.m_DisplaySafe->m_ForceFxColors, safe.m_ForceFxColors);
    EXPECT_EQ(c.m_DisplaySafe->m_Shadows, safe.m_Shadows);
    EXPECT_EQ(c.m_Display->m_Shadows, display.m_Shadows);
    EXPECT_EQ(c.m_Display->m_ForceFxColors, display.m_ForceFxColors);
}

// The whole front end: the configuration dialog's Advanced button, the display page's
// Compatibility button, and the configuration dialog reloaded after OK and after Reset all.
TEST_F(FrontEndTest, the_configuration_dialog_opens_the_advanced_settings_and_shows_what_they_changed)
{
    RunOnce();
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    // These calls only queue steps; no dialog opens until Run at the end. The two steps for the
    // advanced dialog are used in the order they are queued, one for each click on the Advanced
    // button.
    driver.ExpectDialog(IDD_MAIN, [](DialogDriver& d) {
        d.Click(IDC_MAIN_CONFIG);
        d.PressEscape();
    });
    driver.ExpectDialog(IDD_CONFIG, [](DialogDriver& d) {
        Dialog& config = d.GetDialog();
        // The first advanced step clicks the customize box, which turns it on only if it starts
        // off.
        ASSERT_FALSE(GetFrontEndApp()->m_Config->m_Display->m_Customize);
        EXPECT_TRUE(config.GetItem(IDC_CONFIG_QUALITY).IsWindowVisible());
        // The click returns once the advanced dialog has closed, so the next line sees the
        // configuration dialog after its reload.
        d.Click(IDC_CONFIG_ADVANCED);
        EXPECT_FALSE(config.GetItem(IDC_CONFIG_QUALITY).IsWindowVisible()) << "custom display settings";
        // The second advanced step expects 0.05 in the record, so the configuration dialog must
        // store its own controls before it opens the advanced one.
        d.SetSlider(IDC_CONFIG_SOUND_VOLUME, 5);
        d.Click(IDC_CONFIG_ADVANCED);
        const int reset = int(std::lround(CSystemConfig().m_AudioSoundVolume * 100));
        // If the default volume were also 5, the slider would look right without a reload and the
        // next check would prove nothing.
        ASSERT_NE(reset, 5);
        EXPECT_EQ(config.GetTrackbar(IDC_CONFIG_SOUND_VOLUME).GetPos(), reset) << "reloaded after Reset all";
        d.Click(IDCANCEL);
    });
    driver.ExpectDialog(IDD_ADVANCED, [](DialogDriver& d) {
        EXPECT_EQ(d.GetDialog().GetParent()->GetTemplateId(), IDD_CONFIG);
        d.Page(IDD_DISPLAY_PAGE).Click(IDC_DISPLAY_CUSTOMIZE);
        d.Click(IDOK);
    });
    driver.ExpectDialog(IDD_ADVANCED, [](DialogDriver& d) {
        EXPECT_TRUE(GetFrontEndApp()->m_Config->m_Display->m_Customize);
        EXPECT_FLOAT_EQ(GetFrontEndApp()->m_Config->m_AudioSoundVolume, 0.05f);
        // The compatibility dialog opens and closes within this click, so its step, queued last,
        // runs before Reset all is pressed.
        d.Page(IDD_DISPLAY_PAGE).Click(IDC_DISPLAY_COMPATIBILITY);
        d.Click(IDC_ADVANCED_RESET_ALL);
        d.Click(IDCANCEL);
    });
    driver.ExpectDialog(IDD_DISPLAY_COMPAT, [](DialogDriver& d) {
        EXPECT_EQ(d.GetDialog().GetParent()->GetTemplateId(), IDD_ADVANCED);
        d.Click(IDCANCEL);
    });
    CFrontEndApp app;
    Run(app);
}
