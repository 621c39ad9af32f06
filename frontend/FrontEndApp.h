// The application: one object that runs the whole life of the front end. InitInstance makes
// sure only one front end runs, starts the engine framework, reads the installed version, finds
// the translations and the graphics card's figures (running a quick benchmark of the game when
// the card is unknown), loads or creates the settings, shows the main dialog and, on Play,
// saves the settings and starts the game; then it shuts the engines down.
#pragma once

#include "platform/gfx/Gfx.h"
#include "platform/instance/Instance.h"
#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

#include <memory>
#include <vector>

namespace platform
{
class Process;
}
namespace platform::ui
{
class ComboBox;
class Dialog;
}

class CMainDlg;
class CSystemConfig;
struct CMwMemberInfo;

// The stand-in for the 3-D API object: the primary adapter's display modes, kept for the
// configuration dialog's resolution lists.
class CFrontEndAdapter
{
public:
    virtual ~CFrontEndAdapter() = default;
    // Modes of at least 640x480 sorted by width then height, no repeats; both colour formats
    // have the same list here. Never empty: the desktop's size (or the usual sizes) at worst.
    const std::vector<platform::DisplayMode>& GetModes() const { return m_Modes; }
    platform::DisplayMode GetDesktopMode() const { return m_Desktop; }
    u32 GetDesktopBytesPerPixel() const { return m_BytesPerPixel; }

    // The adapter of the machine: sysfs and the device profile; a machine without display
    // adapter gets the usual modes. Tests install their own maker (null: "not found").
    using Maker = std::unique_ptr<CFrontEndAdapter> (*)();
    static std::unique_ptr<CFrontEndAdapter> Create();
    static void SetMaker(Maker maker); // null: the machine's adapter again

    CFrontEndAdapter(std::vector<platform::DisplayMode> modes, platform::DisplayMode desktop, u32 bytesPerPixel);

private:
    std::vector<platform::DisplayMode> m_Modes;
    platform::DisplayMode m_Desktop;
    u32 m_BytesPerPixel;
};

class CFrontEndApp
{
public:
    CFrontEndApp();  // everything empty; the Unicode-layer check (the program ends on failure)
    ~CFrontEndApp();
    CFrontEndApp(const CFrontEndApp&) = delete;
    CFrontEndApp& operator=(const CFrontEndApp&) = delete;

    bool InitInstance(); // the whole run; always false

    bool LoadConfig();   // true when the settings file was loaded
    void SaveConfig();
    bool CheckConfigWarnings(platform::ui::Dialog* parent, bool startup);
    void ResetConfigSection(int section); // 0 display, 1 audio, 2 network, 3 game, 4 inputs, -1 all
    // Starts the game m_Folder + edition identifier in m_Folder with the parameters (split at
    // blanks into its arguments). wait: until it ends, true only for exit code 0. processOut:
    // receives the running game, which the caller then owns.
    bool StartGame(const CClassicString& parameters, bool wait, platform::Process* processOut = nullptr);
    void ShutdownEngines();

    // The language code of the settings ("en" while there are none).
    CClassicStringView ConfigLanguage() const;
    // The settings file: m_Folder + "Default.SystemConfig.Kvn".
    void GetConfigPath(CClassicStringInt& out) const;

    // Tests run the application as a program started with this command line (the program's path
    // first); empty: the process's own.
    CClassicStringInt m_CommandLine;

    CClassicString m_Folder;              // the front end's folder, ending in '\'
    platform::InstanceLock m_MutexUnique; // the single-instance lock, held for the whole run
    bool m_IsConfigCreated = false;       // the settings file could not be loaded: defaults made
    CClassicStringInt m_Title;            // window title and caption of the front end's boxes
    CSystemConfig* m_Config = nullptr;    // the settings record, owned (a reference)
    CFastBuffer<CClassicString> m_Languages;
    std::unique_ptr<CFrontEndAdapter> m_Direct3D;
    CMainDlg* m_MainDlg = nullptr;        // while the main dialog exists

private:
    void SetFolderFromCommandLine();
    void KeepUnreadableConfig(const CClassicStringInt& path);
    bool m_EnginesStarted = false;
};

// The application object of the running program (the last one made), or null.
CFrontEndApp* GetFrontEndApp();

// Fills the combo box with the translated value names of an enumeration member, " (N/A)" after
// the names whose bit in availableMask is clear; the selection stays when it is still valid.
void FillEnumCombo(const CMwMemberInfo& member, platform::ui::ComboBox& combo, u32 availableMask);
