#include "frontend/FrontEndApp.h"

#include "frontend/FrontEndEdition.h"
#include "frontend/FrontEndText.h"
#include "frontend/MainDlg.h"
#include "net/NetEngine.h"
#include "objectmodel/MwEngine.h"
#include "objectmodel/MwMemberInfo.h"
#include "platform/base/DeviceProfile.h"
#include "platform/fs/Path.h"
#include "platform/process/Process.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Session.h"
#include "system/SystemConfig.h"
#include "system/SystemEngine.h"
#include "system/SystemFile.h"
#include "system/SystemGpuPerf.h"
#include "system/SystemHost.h"
#include "system/SystemRegistry.h"
#include "utilities/ClassicFormat.h"
#include "utilities/ClassicLog.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace platform::ui;

namespace
{

CFrontEndApp* s_App = nullptr;
CFrontEndAdapter::Maker s_AdapterMaker = nullptr;

std::u16string TranslateUiText(std::u16string_view text)
{
    return Tr(std::u16string(text).c_str());
}

std::unique_ptr<CFrontEndAdapter> MachineAdapter()
{
    platform::DeviceProfile profile = platform::DeviceProfile::FromEnvironment();
    platform::GfxDeviceInfo device = platform::ProbeGfxDevice(profile);
    std::vector<platform::DisplayMode> modes;
    for (const platform::DisplayMode& m : device.modes)
        if (m.width >= 640 && m.height >= 480)
            modes.push_back(m);
    if (modes.empty())
        modes.push_back(device.currentMode); // a machine that lists none still has its desktop
    if (modes.size() == 1 && device.modes.empty())
        for (const platform::DisplayMode& m : platform::DefaultDisplayModes())
            if (m.width <= device.currentMode.width && m.height <= device.currentMode.height &&
                !(m == device.currentMode))
                modes.push_back(m);
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return std::make_unique<CFrontEndAdapter>(modes, device.currentMode, device.bytesPerPixel);
}

// An OK box of the start-up: no owner, the title as it stands.
int StartupBox(const CFrontEndApp& app, std::u16string_view text, unsigned type = MB_OK)
{
    return MessageBox(nullptr, text, ToView(app.m_Title), type);
}

std::string NativeOf(const CClassicStringInt& path)
{
    std::string native;
    platform::ToNativeForm(ToView(path), native);
    return native;
}

} // namespace

/*
================
CFrontEndAdapter
================
*/

CFrontEndAdapter::CFrontEndAdapter(std::vector<platform::DisplayMode> modes, platform::DisplayMode desktop,
                                   u32 bytesPerPixel)
    : m_Modes(std::move(modes)), m_Desktop(desktop), m_BytesPerPixel(bytesPerPixel)
{
}

std::unique_ptr<CFrontEndAdapter> CFrontEndAdapter::Create()
{
    return s_AdapterMaker ? s_AdapterMaker() : MachineAdapter();
}

void CFrontEndAdapter::SetMaker(Maker maker)
{
    s_AdapterMaker = maker;
}

/*
================
CFrontEndApp
================
*/

CFrontEndApp* GetFrontEndApp()
{
    return s_App;
}

CFrontEndApp::CFrontEndApp()
{
    CheckUnicodeSupport();
    s_App = this;
}

CFrontEndApp::~CFrontEndApp()
{
    if (m_EnginesStarted)
        ShutdownEngines();
    m_Direct3D.reset();
    if (m_Config)
        m_Config->Release();
    m_MutexUnique.Release();
    if (s_App == this)
        s_App = nullptr;
}

CClassicStringView CFrontEndApp::ConfigLanguage() const
{
    return m_Config ? m_Config->m_Language.GetView() : CClassicStringView("en");
}

// The first token of the command line, narrowed, up to and including its last separator. The
// front end's folder is then the working folder too, so that the file-id tree's root (the
// working folder's "GameData") and the front end's own files agree.
void CFrontEndApp::SetFolderFromCommandLine()
{
    CClassicStringInt program;
    if (m_CommandLine.Length() > 0)
        GetProgramPathFromCommandLine(program, m_CommandLine);
    else
        GetProgramPathFromCommandLine(program);
    program.ToNarrow(m_Folder);
    if (!m_Folder.CutAfterLast('\\'))
        m_Folder.Truncate(0);
    if (m_Folder.Length() > 0)
        platform::SetCurrentFolder(NativeOf(CClassicStringInt(m_Folder.GetView())));
}

bool CFrontEndApp::InitInstance()
{
    // 1. One front end at a time; a second one ends without a word.
    if (m_MutexUnique.Acquire("BraskMutexUnique") == platform::InstanceLockResult::AlreadyHeld)
        return false;

    // 2-3. The title starts as the edition identifier. The folder is known before anything that
    // may start the game.
    m_Title = CClassicStringInt(g_EditionId);
    SetUiTranslator(&TranslateUiText);
    SetAppTitle(ToView(m_Title));
    SetFolderFromCommandLine();

    // 4. The display adapter.
    m_Direct3D = CFrontEndAdapter::Create();
    if (!m_Direct3D)
    {
        StartupBox(*this, Tr(u"Could not find DirectX9"));
        return false;
    }

    // 5-7. The framework, its engines, the file-id tree's root.
    CMwEngineMakers makers;
    makers.m_System = &MakeSystemEngine;
    makers.m_Net = &MakeNetEngine;
    MwStartFramework(makers);
    m_EnginesStarted = true;
    CSystemEngine* system = CSystemEngine::Get();
    if (system)
        system->GetRootFolder();

    // 8-9. The registry and the installed version.
    CClassicString key("Software\\Brask\\");
    key.Append(CClassicStringView(g_EditionRegistrySubKey));
    SetRegistryRootKey(key);
    CClassicString version;
    RegistryReadString("Version", version, "");
    if (version.Length() > 0)
    {
        while (version.Length() >= 2 && version[0] == '0' && version[1] == '.')
            version.KeepRight(version.Length() - 2);
        m_Title.Append(CClassicStringIntView(u" "));
        m_Title.AppendNarrow(version);
    }
    SetAppTitle(ToView(m_Title));

    // 10. The languages.
    if (system)
        system->ListLanguages(m_Languages, true);
    if (m_Languages.GetCount() == 0)
    {
        StartupBox(*this, u"Can't find language translation datas !");
        m_Languages.Add(CClassicString("en"));
    }

    // 11. The graphics card's figures; an unknown card gets a quick benchmark of the game.
    if (!FindGpuPerf(CClassicStringView("")))
    {
        StartupBox(*this, Tr(u"Your video card performance has not been found.\r\nA quick bench will be run."));
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Ostrel] GpuPerf not found => run the bench" << "\r\n";
        CClassicLog::Get().FlushSecondary();
        StartGame("/bench", true);
        if (!FindGpuPerf(CClassicStringView("")))
            StartupBox(*this, Tr(u"Could not retrieve your graphic device performance.\r\n"
                                 u"Automatic graphic quality may be inadequate."));
    }

    // 12 (done above). 13-14. The settings and their language.
    LoadConfig();
    if (system)
        system->SelectConfigLanguage(*m_Config);

    // 15. A first run offers the network test.
    if (m_IsConfigCreated &&
        StartupBox(*this,
                   Tr(u"In order to activate the creation of internet games and the\r\n"
                      u"data exchange system (peer to peer), we recommend you test the\r\n"
                      u"network connection.\r\nThis test could result in a warning from your firewall."),
                   MB_OKCANCEL) == IDOK)
        StartGame("/netport", true);

    // 16-17.
    SaveConfig();
    m_Title.Append(CClassicStringIntView(u" "));
    m_Title.AppendNarrow(m_Config->m_Language);
    SetAppTitle(ToView(m_Title));

    // 18-20. The main dialog; Play saves and starts the game.
    CMainDlg* dialog = new CMainDlg;
    m_MainDlg = dialog;
    SetMainWindow(dialog);
    const int result = dialog->DoModal();
    if (result == IDOK)
    {
        SaveConfig();
        StartGame("", false);
    }
    ShutdownEngines();
    SetMainWindow(nullptr);
    m_MainDlg = nullptr;
    delete dialog;
    return false;
}

void CFrontEndApp::ShutdownEngines()
{
    if (!m_EnginesStarted)
        return;
    m_EnginesStarted = false;
    if (m_Config)
    {
        // An engine object bound to the tree: it goes before the tree does.
        m_Config->Release();
        m_Config = nullptr;
    }
    MwShutdownFramework();
}

/*
================
Starting the game
================
*/

bool CFrontEndApp::StartGame(const CClassicString& parameters, bool wait, platform::Process* processOut)
{
    CClassicStringInt program(m_Folder.GetView());
    program.AppendNarrow(CClassicStringView(g_EditionId));
    std::string native;
    std::string folder;
    if (!platform::ToNativeForm(ToView(program), native) ||
        !platform::ToNativeForm(ToView(CClassicStringInt(m_Folder.GetView())), folder))
        return false;
    // Every command line of the front end is fixed text; its blanks separate the arguments.
    std::vector<std::string> arguments;
    std::string text(parameters.Text(), parameters.Length());
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    platform::Process game;
    if (!game.Start(native, arguments, folder))
        return false;
    if (!wait)
    {
        if (processOut)
            *processOut = std::move(game);
        else
            game.Close(); // it runs on its own
        return true;
    }
    const int code = game.WaitForExit();
    if (processOut)
        *processOut = std::move(game);
    return code == 0;
}

/*
================
FillEnumCombo
================
*/

void FillEnumCombo(const CMwMemberInfo& member, ComboBox& combo, u32 availableMask)
{
    const int selection = combo.GetCurSel();
    combo.ResetContent();
    for (u32 i = 0; i < member.m_ValueCount; ++i)
    {
        CClassicStringInt name(member.m_ValueNames[i]);
        CClassicStringInt text(Tr(name.Text()));
        if (i >= 32 || !(availableMask & (1u << i)))
            text.Append(CClassicStringIntView(u" (N/A)"));
        combo.AddString(ToView(text));
    }
    if (selection != -1 && u32(selection) < member.m_ValueCount)
        combo.SetCurSel(selection);
}
