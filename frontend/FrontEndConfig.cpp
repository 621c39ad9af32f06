// The settings record of the application: loading it from the settings file in the front end's
// folder (defaults when that cannot be had), saving it back, its warnings and its sections.
#include "frontend/FrontEndApp.h"

#include "frontend/FrontEndText.h"
#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Template.h"
#include "system/SystemArchiveKvn.h"
#include "system/SystemClassIds.h"
#include "system/SystemConfig.h"
#include "system/SystemConfigDisplay.h"
#include "system/SystemEngine.h"
#include "system/SystemFile.h"
#include "utilities/ClassicFormat.h"
#include "utilities/ClassicLog.h"

#include <string>

using namespace platform::ui;

namespace
{

// LoadConfig and SaveConfig both pass this one value, so the mode used for reading and the one
// used for writing cannot drift apart.
constexpr u32 kConfigLoadMode = 7;

// A path as the player's system writes it, for the boxes.
CClassicStringInt Shown(const CClassicStringInt& path)
{
    // The native form is a narrow string; it goes back through UTF-8 because the boxes take wide
    // text.
    std::string native;
    platform::ToNativeForm(ToView(path), native);
    CClassicStringInt shown;
    shown.AssignUtf8(CClassicStringView(native.c_str()));
    return shown;
}

} // namespace

void CFrontEndApp::GetConfigPath(CClassicStringInt& out) const
{
    const CClassicStringInt folder(m_Folder.GetView());
    CClassicStringInt::FormatNarrow2(out, CClassicStringView("%1%2.SystemConfig.Kvn"), folder,
                                     CClassicStringIntView(u"Default"));
}

// An unreadable settings file is kept under the name + ".bad" (replacing an older one) before
// defaults are saved over it, so that nothing stored is lost.
void CFrontEndApp::KeepUnreadableConfig(const CClassicStringInt& path)
{
    CClassicStringInt kept(path);
    kept.Append(CClassicStringIntView(u".bad"));
    // The result only chooses the wording of the log line; LoadConfig goes on to the defaults
    // whether or not the move worked.
    const bool moved = MoveFileReplace(path, kept, false);
    ClassicLogLine.Truncate(0);
    ClassicLogLine << (moved ? "Unreadable settings kept as " : "Could not keep the unreadable settings as ")
                   << kept.GetNarrow() << "\r\n";
    CClassicLog::Get().Flush();
}

// Replaces the record held so far, so a pointer taken from m_Config before the call must not be
// used after it. On return m_Config is set in either case: true means it came from the file, false
// that it holds defaults.
bool CFrontEndApp::LoadConfig()
{
    if (m_Config)
    {
        m_Config->Release();
        m_Config = nullptr;
    }
    CClassicStringInt path;
    GetConfigPath(path);
    // A missing file is the ordinary first run: it goes straight to the defaults, and no ".bad"
    // copy is made.
    if (FileExists(path))
    {
        CMwNod* nod = nullptr;
        CSystemArchiveKvn archive;
        // The outcome is judged by nod alone: it starts as null, so a load that yields no object
        // ends at the defaults.
        archive.LoadNodFromFile(path, &nod, nullptr, kConfigLoadMode, true);
        // Only a settings record is one: a file whose main object is of another class is as
        // unreadable as a broken one.
        if (nod && nod->IsKindOf(kSystemClassId_CSystemConfig))
        {
            // The reference that came with nod passes to m_Config, hence no AddRef; an object of
            // the wrong class has the same reference given back below.
            m_Config = static_cast<CSystemConfig*>(nod);
            m_IsConfigCreated = false;
            return true;
        }
        if (nod)
            nod->Release();
        KeepUnreadableConfig(path);
    }
    m_IsConfigCreated = true;
    m_Config = new CSystemConfig;
    // This is the reference that the Release at the top of the function gives back at the next
    // load.
    m_Config->AddRef();
    // Only a new record gets its language chosen here; a loaded one keeps the language stored in
    // it.
    if (CSystemEngine* system = CSystemEngine::Get())
        system->SelectConfigLanguage(*m_Config);
    // The answer is not used: at startup the boxes have just an OK button, so there is nothing to
    // cancel.
    CheckConfigWarnings(nullptr, true);
    return false;
}

void CFrontEndApp::SaveConfig()
{
    if (!m_Config)
        return;
    CClassicStringInt path;
    GetConfigPath(path);
    // An existing file must first lose its read-only mark; when that fails no save is tried, and
    // the player gets the same box as for a failed save.
    if (!FileExists(path) || ClearReadOnly(path))
    {
        CSystemArchiveKvn archive;
        if (archive.SaveNodToFile(path, m_Config, nullptr, 0, kConfigLoadMode, true, true))
            return;
    }
    CClassicStringInt text;
    CClassicStringInt::Format1(
        text,
        Tr(u"Can't write config settings to \n%1\nPlease check that you're running the game where files can be write."),
        Shown(path));
    MessageBox(nullptr, ToView(text), Tr(u"Error : Can't write config. file"), MB_OK);
}

// True means go on, false that the player pressed Cancel. With no settings or no display record
// there is nothing to warn of, which counts as true.
bool CFrontEndApp::CheckConfigWarnings(Dialog* parent, bool startup)
{
    if (!m_Config)
        return true;
    // Only the display record in use is checked: in safe mode the normal one may hold both
    // conflicts without a warning.
    const CSystemConfigDisplay* display = m_Config->m_IsSafeMode ? m_Config->m_DisplaySafe : m_Config->m_Display;
    if (!display)
        return true;
    const unsigned type = startup ? MB_OK : MB_OKCANCEL;
    if (display->m_VertexProcess != kDisplayVertexHardware &&
        MessageBox(parent,
                   Tr(u"You chose to force software TnL (vertex processing), in the advanced graphic pannel.\n"
                      u"This option can solve graphic driver or card issues, but it may also affect the game "
                      u"performance.\nTherefore, it is recommended to only use it to fix graphic glitches (like "
                      u"odd geometry deformation)."),
                   Tr(u"Warning"), type) != IDOK)
        return false;
    // Both warnings can appear in one call: software vertex processing with antialiasing 1 and
    // fullscreen GDI shows two boxes in turn, and Cancel in the first skips the second.
    if (display->m_EnableFullscreenGDI && display->m_Antialiasing >= 1)
        return MessageBox(parent,
                          Tr(u"You chose to enable both antialiasing and the fullscreen GDI support, in the advanced "
                             u"graphic pannel.\nThese options aren't compatible: Fullscreen GDI support will be "
                             u"disabled."),
                          Tr(u"Warning"), type) == IDOK;
    return true;
}

void CFrontEndApp::ResetConfigSection(int section)
{
    if (!m_Config)
        return;
    // Works on the record in memory without calling SaveConfig; a section number outside the list
    // changes nothing.
    switch (section)
    {
    case 0: m_Config->SetDisplayDefaults(); break;
    case 1: m_Config->SetAudioDefaults(); break;
    case 2: m_Config->SetNetworkDefaults(); break;
    case 3: m_Config->SetRkDefaults(); break;
    case 4: m_Config->SetInputsDefaults(); break;
    case -1: m_Config->SetDefaults(); break;
    default: break;
    }
}
