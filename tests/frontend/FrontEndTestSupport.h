// The front end's tests run the application in its own game folder (the game stand-in under the
// edition's name, the compiled catalogues, a performance table), with a registry and a lock
// folder of its own, on Qt's offscreen platform, every box answered by the script.
#pragma once

#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndEdition.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestDriver.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tools/fake-game/FakeGame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace frontend_test
{

using namespace platform::ui;
using platform_test::ReadText;
using platform_test::ScopedEnv;
using platform_test::WriteText;

// The card of the device profile the test main installs, and its row in the table.
inline constexpr const char* kPerfRow = "10de 0322 95.5 310 290 270 250 230 120 80 60";
inline constexpr const char* kPerfHead =
    "1\r\nVendor\tDevice\tGeom\tAniso1\tAniso2\tAniso4\tAniso8\tAniso16\tPArith11\tPTexD11\tPArith20\r\n";

inline constexpr const char16_t* kNetworkQuestion =
    u"In order to activate the creation of internet games and the\r\ndata exchange system (peer to peer), we "
    u"recommend you test the\r\nnetwork connection.\r\nThis test could result in a warning from your firewall.";

inline constexpr const char16_t* kNetworkQuestionGerman =
    u"Damit Sie Internetspiele er\u00F6ffnen und Daten mit anderen Spielern\r\n(Peer-to-Peer) austauschen k\u00F6nnen, "
    u"empfehlen wir, die\r\nNetzwerkverbindung zu testen.\r\nDieser Test kann eine Warnung Ihrer Firewall "
    u"ausl\u00F6sen.";

inline std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
    {
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        else
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
    return out;
}

inline std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

class FrontEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = platform_test::ScratchFolder();
        m_Game = m_Root + "/game/";
        std::filesystem::create_directories(m_Game + "GameData");
        std::filesystem::copy_file(BRASK_FAKE_GAME, m_Game + g_EditionId);
        std::filesystem::copy(BRASK_FRONTEND_TRANSLATIONS, m_Game + "GameData/Translations",
                              std::filesystem::copy_options::recursive);
        WriteText(m_Game + "GameData/GfxDevicePerfs.txt", std::string(kPerfHead) + kPerfRow + "\r\n");
        m_Registry = std::make_unique<ScopedEnv>("BRASK_REGISTRY_DIR", m_Root + "/registry");
        m_Runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", m_Root + "/runtime");
        std::filesystem::create_directories(m_Root + "/runtime");
        chmod((m_Root + "/runtime").c_str(), 0700);
        // The desktop's opener records what it is given.
        m_ShellLog = m_Root + "/shell.log";
        WriteText(m_Root + "/opener", "#!/bin/sh\necho \"$1\" >> '" + m_ShellLog + "'\n");
        chmod((m_Root + "/opener").c_str(), 0755);
        platform::SetShellOpener(m_Root + "/opener");
        getcwd(m_OldFolder, sizeof m_OldFolder);
    }
    void TearDown() override
    {
        platform::SetShellOpener("");
        chdir(m_OldFolder);
    }

    // The settings record of the registry key the application uses.
    void SetRegistry(const std::string& name, const std::string& value)
    {
        const std::string file = m_Root + "/registry/software/brask/" + Lower(g_EditionRegistrySubKey) + ".reg";
        std::string kept;
        for (const std::string& line : Lines(ReadText(file)))
            if (line.compare(0, name.size() + 1, name + "=") != 0)
                kept += line + "\n";
        WriteText(file, kept + name + "=" + value + "\n");
    }

    // Runs a whole application in the game folder, as the program started there would.
    bool Run(CFrontEndApp& app)
    {
        const std::u16string line = u"\"" + U16(m_Game) + u"brask\"";
        app.m_CommandLine = CClassicStringInt(line.c_str());
        ReplaceSlashes(app.m_CommandLine);
        return app.InitInstance();
    }

    // A start that leaves nothing to ask: settings written by an earlier run.
    void RunOnce(const char* language = "en")
    {
        std::filesystem::remove(ConfigPath());
        SetRegistry("Language", language);
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << "first run: " << m; });
        driver.ExpectBox(std::string(language) == "de" ? kNetworkQuestionGerman : kNetworkQuestion, u"Ostrel",
                         MB_OKCANCEL, IDCANCEL);
        const std::u16string title = u"Ostrel " + U16(language); // no version installed
        driver.ExpectDialog(102, [title](DialogDriver& d) {
            EXPECT_EQ(d.GetDialog().GetWindowText(), title);
            d.PressEscape();
        });
        CFrontEndApp app;
        Run(app);
    }

    std::vector<fakegame::Run> GameRuns()
    {
        std::vector<fakegame::Run> runs;
        fakegame::ReadLog(m_Game + fakegame::kLogName, runs);
        return runs;
    }

    std::vector<std::string> ShellCalls(size_t atLeast)
    {
        // The opener runs detached: wait a little for its record.
        for (int i = 0; i < 2000; ++i)
        {
            std::vector<std::string> lines = Lines(ReadText(m_ShellLog));
            if (lines.size() >= atLeast)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Lines(ReadText(m_ShellLog));
    }

    std::string ConfigPath() const { return m_Game + "Default.SystemConfig.Kvn"; }
    std::string Screens() const { return std::string(BRASK_SCREENS_DIR) + "/"; }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    std::string m_Root;
    std::string m_Game; // ends in '/'
    std::string m_ShellLog;

private:
    static std::string Lower(std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    }
    static void ReplaceSlashes(CClassicStringInt& text)
    {
        for (u32 i = 0; i < text.Length(); ++i)
            if (text[i] == u'/')
                text[i] = u'\\';
    }

    std::unique_ptr<ScopedEnv> m_Registry;
    std::unique_ptr<ScopedEnv> m_Runtime;
    char m_OldFolder[4096] = {};
};

// Every dialog is looked at: its layout checked and its picture saved as <name>.png.
inline void Inspect(DialogDriver& d, const std::string& name)
{
    d.CheckLayout();
    d.SavePicture(std::string(BRASK_SCREENS_DIR) + "/" + name + ".png");
}

} // namespace frontend_test
