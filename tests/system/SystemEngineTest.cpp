// The System engine object in a started framework over a scratch game folder: its start-up lines,
// the classes it creates by id, the per-frame update, the drive rule, the translations and the
// default graphics-card table.
#include "ConfigTestSupport.h"

#include "objectmodel/MwCmd.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwNodId.h"
#include "system/SystemConfig.h"
#include "system/SystemEngine.h"
#include "system/SystemFid.h"
#include "system/SystemFids.h"
#include "system/SystemFile.h"
#include "system/SystemGpuPerf.h"
#include "system/SystemInput.h"
#include "system/SystemLanguage.h"
#include "system/SystemLoadParams.h"
#include "system/SystemPack.h"
#include "utilities/ClassicI18n.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

// POSIX leaves it to the program to declare this variable. WriteCatalogue hands it to posix_spawn,
// so msgfmt runs with the environment of the tests.
extern char** environ;

namespace
{

// Counters that give 2000 MHz and a sleep that returns at once.
platform::CpuClock InstantClock()
{
    // The count sits behind a shared pointer because both readers must see one sequence, even
    // after the clock has been returned and copied.
    auto next = std::make_shared<u32>(0);
    platform::CpuClock clock;
    // Only this reader advances the count: its first two calls give 0, the later ones 100000000.
    // The counter follows the same count and jumps to 50000000 once two time stamps have been
    // taken. At 1000000000 ticks a second that is 0.05 s, and 100000000 cycles in 0.05 s make 2000
    // MHz.
    clock.readTimeStamp = [next] { return u64((*next)++ < 2 ? 0 : 100000000); };
    clock.readCounter = [next] { return u64(*next < 2 ? 0 : 50000000); };
    clock.counterFrequency = 1000000000u;
    clock.sleep = [](uint32_t) {};
    return clock;
}

// A started framework whose System engine works in the test's scratch folder, on a fixed host.
class SystemEngineTest : public testing::Test
{
protected:
    // Must stay declared before m_Environment, whose initialiser reads m_Scratch.m_Native: members
    // are built in the order of their declaration.
    sys_test::Scratch m_Scratch;
    config_test::SettingsEnvironment m_Environment{m_Scratch.m_Native};
    // Read while the fixture is built, before SetUp changes the working folder, so that TearDown
    // can return to it.
    std::string m_OldFolder = std::filesystem::current_path().string();
    std::ostringstream m_Secondary;
    CSystemEngine* m_Engine = nullptr;

    // The working folder, the host sources and the log stream are set before MwStartFramework,
    // because the start itself logs the host lines that the tests look for in m_Secondary, and the
    // root folder is derived from the working folder.
    void SetUp() override
    {
        std::filesystem::create_directories(m_Scratch.N("GameData"));
        std::filesystem::create_directories(m_Scratch.N("sys"));
        std::filesystem::current_path(m_Scratch.m_Native);
        SetHostSources(platform::DeviceProfile::FromText("host.os_name = Linux 6.1.0-test\n"
                                                         "host.memory_mb = 1024\n"
                                                         "gfx.vendor_id = 0x10de\n"
                                                         "gfx.device_id = 0x0322\n"
                                                         "gfx.mode = 1024x768\n",
                                                         "test.profile"),
                       InstantClock(), m_Scratch.N("sys"));
        CClassicLog::Get().m_Fourth = &m_Secondary;
        CClassicLog::ClearPrimaryText();
        ASSERT_TRUE(MwStartFramework({&MakeSystemEngine, nullptr}));
        m_Engine = CSystemEngine::Get();
        ASSERT_NE(m_Engine, nullptr);
    }
    // Some tests have already shut the framework down in their body, so the shutdown here can be
    // the second one and has to cope with that. The log outlives the fixture, so it must give up
    // its pointer to m_Secondary before that stream is destroyed.
    void TearDown() override
    {
        MwShutdownFramework();
        CreateNodIdTable(); // the other tests of this program run on it
        CClassicLog::Get().m_Fourth = nullptr;
        ResetHostSources();
        CClassicI18n::Get().Clear();
        std::filesystem::current_path(m_OldFolder);
    }
    std::string Secondary() const { return m_Secondary.str(); }
};

std::string Narrow(const CClassicStringInt& wide)
{
    return sys_test::S(wide.GetNarrow());
}

} // namespace

TEST_F(SystemEngineTest, starts_as_engine_11_and_logs_the_host)
{
    // The engine number is the top byte of the class id: 0x0B is 11.
    EXPECT_EQ(m_Engine->GetEngineId(), 0x0B000000u);
    EXPECT_EQ(m_Engine->GetClassId(), 0x0B000000u);
    for (u32 id : {0x0B000000u, 0x01003000u, 0x01001000u})
        EXPECT_TRUE(m_Engine->IsKindOf(id)) << std::hex << id;
    EXPECT_EQ(m_Engine->m_BlockSize, 5u);
    // Member ids count up from the class id, so 0x0B000001 is member 1 of class 0x0B000000. The
    // loop asserts, because the lines below dereference the results without a check of their own.
    for (u32 id = 0x0B000000; id <= 0x0B000003; ++id)
        ASSERT_NE(GetMemberInfoById(id), nullptr) << std::hex << id;
    EXPECT_STREQ(GetMemberInfoById(0x0B000001)->m_Name, "m_BlockSize");
    EXPECT_EQ(GetMemberInfoById(0x0B000000)->m_Access, u32(kMwAccessWrite)) << "the update is write only";
    EXPECT_TRUE(CSystemFids::IsSizeBookkeepingOn());
    ASSERT_NE(m_Engine->GetNodList(2), nullptr);
    const std::string log = Secondary();
    EXPECT_NE(log.find("[Sys] Os = Linux 6.1.0-test\r\n"), std::string::npos) << log;
    // Numbers of four digits are grouped with a space, so 1024 is logged as "1 024", in the memory
    // line as well as in the resolution.
    EXPECT_NE(log.find("[Sys] Physical memory = 1 024 Mb\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Sys] Windows GDI resolution = 1 024x768x32b\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Sys] Cpu = "), std::string::npos) << log;

    // The root folder is the working folder's GameData.
    CClassicStringInt root;
    m_Engine->GetRootFolder()->GetFullPath(root);
    EXPECT_EQ(sys_test::W(root), m_Scratch.m_Engine + u"GameData\\");
}

TEST_F(SystemEngineTest, creates_its_classes_by_id_and_nothing_else)
{
    // The seventeen classes the engine creates.
    const u32 present[] = {0x0B001000, 0x0B002000, 0x0B003000, 0x0B005000, 0x0B007000, 0x0B008000,
                           0x0B009000, 0x0B00A000, 0x0B00B000, 0x0B00C000, 0x0B00D000, 0x0B00E000,
                           0x0B00F000, 0x0B010000, 0x0B011000, 0x0B013000, 0x0B016000};
    for (u32 id : present)
    {
        SCOPED_TRACE(std::to_string(id));
        CMwNod* out = nullptr;
        // The new nod is returned and also stored through the second argument, and it starts with
        // a reference count of 0. Nobody owns it yet, which is why the loop takes a reference and
        // drops it again.
        CMwNod* nod = m_Engine->CreateInstance(id, &out);
        ASSERT_NE(nod, nullptr);
        EXPECT_EQ(out, nod);
        EXPECT_EQ(nod->GetClassId(), id);
        EXPECT_EQ(nod->GetRefCount(), 0u);
        nod->AddRef();
        nod->Release();
    }
    // The reverse check: each row in the table must have an id that the engine accepts. It runs
    // before the stray row is added below, so it covers just the rows the program registered
    // itself.
    for (u32 i = 0; i < SystemCreatables().GetCount(); ++i)
        EXPECT_TRUE(IsSystemCreatableId(SystemCreatables().GetRow(i).m_ClassId));

    // A row for an id outside the list is never used.
    static const CMwCreatable s_Stray[] = {{0x0B014000, &MwNew<CSystemConfig>}};
    SystemCreatables().Add(s_Stray);
    // These are gaps in the engine's own range, the engine's own id, the id after the last class,
    // and one whose top byte belongs to another engine. 0x0B014000 now has a row and must be
    // refused all the same.
    for (u32 id : {0x0B012000u, 0x0B014000u, 0x0B015000u, 0x0B000000u, 0x0B017000u, 0x12002000u})
    {
        // Starts as a non-null value so that the check below proves CreateInstance wrote null on
        // refusal; the pointer is only compared, not followed.
        CMwNod* out = reinterpret_cast<CMwNod*>(&out);
        EXPECT_EQ(m_Engine->CreateInstance(id, &out), nullptr) << std::hex << id;
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(SystemEngineTest, the_frame_update_records_file_activity_of_the_frame_before)
{
    CMwCmdBuffer* frame = CMwCmdBufferCore::Get()->GetBuffer(kMwCmdBufferSystemFrame);
    ASSERT_NE(frame, nullptr);
    CSystemFileBuffer::ClearFrameFlags(); // what tests before this one did in the same process
    sys_test::WriteText(m_Scratch.N("GameData/a.txt"), "some bytes");
    m_Engine->UpdateFrame(); // what earlier work of this process left
    CSystemFileBuffer file;
    ASSERT_TRUE(file.Open(m_Scratch.P(u"GameData\\a.txt"), false, false, false, false));
    char bytes[4];
    ASSERT_EQ(file.Read(bytes, 4), 4u);
    file.Close();
    // The update moves the read flag of the frame into the engine's member and clears it, so the
    // file class reports no read until the next one happens.
    m_Engine->UpdateFrame();
    EXPECT_EQ(m_Engine->m_AnalyzerHasReadDuringPreviousFrame, 1u);
    EXPECT_EQ(m_Engine->m_AnalyzerHasWrittenDuringPreviousFrame, 0u);
    EXPECT_FALSE(CSystemFileBuffer::WasFileReadThisFrame());

    // The action member runs the same update.
    EXPECT_EQ(m_Engine->SetParamFromString("SynchUpdate", CClassicStringInt()), 0u);
    // No file was read between the two updates, so the second one turns the 1 back into 0. That
    // also proves that the action really ran, since 0 from SetParamFromString alone would not show
    // it.
    EXPECT_EQ(m_Engine->m_AnalyzerHasReadDuringPreviousFrame, 0u);

    // The input nodes of the node lists copy their raw records each frame.
    CSystemRawWindow raw;
    raw.m_SizeChanged = 1;
    raw.m_SizeX = 640;
    raw.m_SizeY = 480;
    // The out argument may be null when the returned pointer is enough.
    CSystemWindow* window = static_cast<CSystemWindow*>(m_Engine->CreateInstance(kSystemClassId_CSystemWindow, nullptr));
    ASSERT_NE(window, nullptr);
    window->SetRawRecord(&raw);
    window->AddRef();
    m_Engine->GetNodList(CSystemEngine::kNodListWindows)->Add(window);
    m_Engine->UpdateFrame();
    EXPECT_EQ(window->m_SizeX, 640u);
    // The update takes the change out of the raw record by clearing its flag, so the same change
    // is not handled again in the next frame.
    EXPECT_EQ(raw.m_SizeChanged, 0u);
}

TEST_F(SystemEngineTest, the_pack_manager_lives_while_the_engine_is_registered)
{
    ASSERT_NE(GetSystemPackManager(), nullptr);
    MwShutdownFramework();
    EXPECT_EQ(GetSystemPackManager(), nullptr);
}

TEST_F(SystemEngineTest, a_second_drive_is_refused_with_both_names)
{
    MwShutdownFramework();
    // A start needs the nod id table, so it is created again after a shutdown, as in TearDown.
    CreateNodIdTable();
    ASSERT_TRUE(MwStartFramework({&MakeSystemEngine, nullptr}));
    CSystemEngine* engine = CSystemEngine::Get();
    CClassicLog::ClearPrimaryText();
    ASSERT_NE(engine->GetDrive(CClassicStringIntView(u"C:\\x\\y.txt")), nullptr);
    // Only the drive part of a path counts and its case does not: "c:\z.txt" and "C:\" give the
    // same drive object.
    EXPECT_EQ(engine->GetDrive(CClassicStringIntView(u"c:\\z.txt")), engine->GetDrive(CClassicStringIntView(u"C:\\")));
    EXPECT_EQ(engine->GetDrive(CClassicStringIntView(u"D:\\z.txt")), nullptr);
    EXPECT_EQ(sys_test::S(CClassicLog::GetPrimaryText()),
              "Cannot use two different drives : < C: > and < D: > at the same time\r\n");
    CClassicLog::ClearPrimaryText();
}

TEST_F(SystemEngineTest, an_engine_made_by_class_id_leaves_the_running_one_its_folder_sizes)
{
    // The engine is a creatable class too, so a second one can come and go while the first is
    // running. Neither its construction nor its destruction may replace the engine that Get
    // returns or switch off the size bookkeeping.
    CMwNod* second = CreateNodByClassId(CSystemEngine::kClassId);
    ASSERT_NE(second, nullptr);
    second->AddRef();
    second->Release();
    EXPECT_EQ(CSystemEngine::Get(), m_Engine);
    EXPECT_TRUE(CSystemFids::IsSizeBookkeepingOn());
}

TEST_F(SystemEngineTest, keyed_objects_die_with_the_engine)
{
    // Reports its own destruction through a flag of the test, as the object itself cannot be asked
    // any more once it is gone.
    struct CWatched : CSystemConfigDisplay
    {
        bool* m_Gone;
        explicit CWatched(bool* gone) : m_Gone(gone) {}
        ~CWatched() override { *m_Gone = true; }
    };
    bool firstGone = false, secondGone = false;
    m_Engine->AddKeyedObject(7, new CWatched(&firstGone));
    m_Engine->AddKeyedObject(7, new CWatched(&secondGone));
    EXPECT_TRUE(firstGone) << "a key added again replaces its object";
    EXPECT_NE(m_Engine->FindKeyedObject(7), nullptr);
    // The shutdown has to happen inside the test: CWatched writes to secondGone, a local that no
    // longer exists when TearDown runs.
    MwShutdownFramework();
    EXPECT_TRUE(secondGone);
}

/*
================
Translations
================
*/

namespace
{

// A catalogue compiled by msgfmt with one message.
void WriteCatalogue(const std::string& mo, const std::string& translation)
{
    // The source text lies beside the catalogue only while msgfmt runs and is removed at the end.
    // The entry with the empty msgid is the header of a PO file and tells msgfmt the character
    // set.
    const std::string po = mo + ".po";
    sys_test::WriteText(po, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                            "msgid \"Play\"\nmsgstr \"" + translation + "\"\n");
    // posix_spawn wants pointers to writable characters, so the arguments are held as strings, and
    // argv ends with a null pointer.
    std::string args[] = {BRASK_MSGFMT, "-o", mo, po};
    char* argv[] = {&args[0][0], &args[1][0], &args[2][0], &args[3][0], nullptr};
    pid_t pid = 0;
    int status = -1;
    // posix_spawn returns an error number and does not search PATH, so BRASK_MSGFMT must be a full
    // path. A failed assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(posix_spawn(&pid, BRASK_MSGFMT, nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status may be read only when the process ended normally, hence the order of the two
    // conditions.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove(po);
}

std::string Translated()
{
    // Without a translation the message itself comes back, so "Play" is the sign of an empty
    // translator.
    const char16_t* text = CClassicI18n::Get().Translate(u"Play");
    return sys_test::S(CClassicStringInt(text).GetNarrow());
}

} // namespace

TEST_F(SystemEngineTest, languages_are_listed_and_selected_from_the_translations_folder)
{
    const std::string t = m_Scratch.N("GameData/Translations/");
    for (const char* folder : {"fr", "de", "pt", "pt_BR", "it"})
        std::filesystem::create_directories(t + folder);
    WriteCatalogue(t + "fr/messages.mo", "Jouer");
    WriteCatalogue(t + "pt/pt.mo", "Jogar");
    WriteCatalogue(t + "it/it.mo", "Giocare");
    WriteCatalogue(t + "pt_BR/other.mo", "x");

    CFastBuffer<CClassicString> codes;
    codes.Add(CClassicString("kept"));
    m_Engine->ListLanguages(codes, true);
    // Besides the entry that was there, only folders with a usable catalogue count: fr has
    // messages.mo, it and pt have a file with their own code. The folder de is empty, and other.mo
    // in pt_BR has neither name. The codes come out sorted, not in the order the folders were
    // made.
    ASSERT_EQ(codes.m_Count, 4u);
    EXPECT_EQ(sys_test::S(codes[0]), "kept") << "the list is appended to";
    EXPECT_EQ(sys_test::S(codes[1]), "fr");
    EXPECT_EQ(sys_test::S(codes[2]), "it");
    EXPECT_EQ(sys_test::S(codes[3]), "pt");

    CClassicLog::ClearPrimaryText();
    EXPECT_TRUE(m_Engine->SelectLanguage("fr")) << "messages.mo when fr.mo is missing";
    EXPECT_EQ(Translated(), "Jouer");
    EXPECT_STREQ(m_Engine->GetLanguage(), "fr");
    const std::string log = sys_test::S(CClassicLog::GetPrimaryText());
    EXPECT_EQ(log.find("Loading '" + m_Scratch.N("") + "GameData"), std::string::npos) << "engine form in the log";
    EXPECT_NE(log.find("Loading '"), std::string::npos);
    EXPECT_NE(log.find("fr\\messages.mo'..\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded "), std::string::npos) << log;

    // The language then reported is the one that was loaded, pt, not the one asked for.
    EXPECT_TRUE(m_Engine->SelectLanguage("pt_BR")) << "a region folder without its catalogue falls back";
    EXPECT_EQ(Translated(), "Jogar");
    EXPECT_STREQ(m_Engine->GetLanguage(), "pt");

    // Missing folders fail and keep the catalogue; unsafe codes never reach the disk.
    for (const char* code : {"es", "it_IT", "de", "../fr", "fr/..", "f", "fr_", "fr\\x"})
    {
        EXPECT_FALSE(m_Engine->SelectLanguage(code)) << code;
        EXPECT_EQ(Translated(), "Jogar") << code;
    }
    EXPECT_EQ(FindTranslationFile(m_Engine->GetRootFolder(), ".."), nullptr);

    CSystemConfig config;
    config.m_Language = "it";
    EXPECT_TRUE(m_Engine->SelectConfigLanguage(config));
    EXPECT_EQ(Translated(), "Giocare");
    for (const char* none : {"xx", "**", ""})
    {
        // Loads a catalogue again in each pass, so that "Play" below shows a translator that was
        // cleared and not one that was already empty.
        ASSERT_TRUE(m_Engine->SelectConfigLanguage(config));
        EXPECT_TRUE(m_Engine->SelectLanguage(none));
        EXPECT_EQ(Translated(), "Play");
        EXPECT_STREQ(m_Engine->GetLanguage(), "xx");
    }

    // A broken catalogue: both lines, a cleared translator, false.
    sys_test::WriteText(t + "it/it.mo", "not a catalogue");
    CClassicLog::ClearPrimaryText();
    EXPECT_FALSE(m_Engine->SelectLanguage("it"));
    EXPECT_STREQ(m_Engine->GetLanguage(), "xx");
    EXPECT_NE(sys_test::S(CClassicLog::GetPrimaryText()).find("Loading '"), std::string::npos);
    CClassicLog::ClearPrimaryText();
}

TEST(SystemLanguage, the_system_code_comes_from_the_locale_variables)
{
    // LC_ALL wins over LC_MESSAGES, and that over LANG; null leaves a variable unset and an empty
    // value is passed over. The code is the part before the underscore, so "fr_FR.UTF-8" gives fr.
    // Values that yield no accepted code, such as "french" or "POSIX", give en, and so does pt_BR.
    const struct
    {
        const char *m_All, *m_Messages, *m_Lang, *m_Code;
    } rows[] = {
        {nullptr, nullptr, nullptr, "en"},         {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, "fr_FR.UTF-8", "fr"},   {nullptr, "de_DE", "fr_FR", "de"},
        {"it_IT.UTF-8", "de_DE", "fr_FR", "it"},   {"", "", "pl_PL", "pl"},
        {nullptr, nullptr, "es", "es"},            {nullptr, nullptr, "pt_BR.UTF-8", "en"},
        {nullptr, nullptr, "french", "en"},        {nullptr, nullptr, "POSIX", "en"},
    };
    for (const auto& row : rows)
    {
        sys_test::ScopedEnv all("LC_ALL", row.m_All), messages("LC_MESSAGES", row.m_Messages), lang("LANG", row.m_Lang);
        EXPECT_STREQ(GetSystemLanguageCode(), row.m_Code) << (row.m_Lang ? row.m_Lang : "-");
    }
}

TEST_F(SystemEngineTest, the_default_card_table_lies_in_the_root_folder)
{
    sys_test::WriteText(m_Scratch.N("GameData/GfxDevicePerfs.txt"),
                        "1\nVendor Device Geom Aniso1 Aniso2 Aniso4 Aniso8 Aniso16 PArith11 PTexD11 PArith20\n"
                        "10de 0322 100 1 2 3 4 5 6 7 8\n");
    config_test::SetDevice(config_test::kReferenceDevice);
    // Drops the start-up lines, so that the comparison below can demand exactly one line.
    m_Secondary.str("");
    ASSERT_TRUE(FindGpuPerf(""));
    // The values follow the header's order: Geom is 100, Aniso1 is 1, and the last column,
    // PArith20, is 8.
    EXPECT_EQ(GetGfxDeviceInfo().m_GpuPerf.m_PArith20, 8.0f);
    EXPECT_EQ(Secondary(), "[Sys] GpuPerf found in " + Narrow(m_Scratch.P(u"GameData\\GfxDevicePerfs.txt")) + "\r\n");
}

// The engine's registration publishes the pack manager, its frame update moves the input nodes
// of its node lists, and its release lets the manager go.
TEST_F(SystemEngineTest, the_engine_runs_the_pack_manager_and_the_input_nodes)
{
    CSystemPackManager* packs = GetSystemPackManager();
    ASSERT_NE(packs, nullptr);
    // Registration has already happened once during the start; doing it again must keep the
    // existing manager and not build a second one.
    m_Engine->OnRegistered();
    EXPECT_EQ(GetSystemPackManager(), packs) << "one manager";
    CSystemKeyboard* keyboard = new CSystemKeyboard;
    keyboard->AddRef();
    CSystemRawKeyboard raw;
    CSystemRawInput input;
    input.m_Keyboard = &raw;
    keyboard->SetRawRecord(&input);
    m_Engine->GetNodList(CSystemEngine::kNodListKeyboards)->Add(keyboard);
    // The key is marked as down in the raw record only; the keyboard node learns of it in
    // UpdateFrame, which turns it into a stroke.
    raw.m_IsDown[kSystemKey_Space] = 1;
    m_Engine->UpdateFrame();
    EXPECT_EQ(keyboard->m_IsStroke[kSystemKey_Space], 1u);
    PushLoadParams(CSystemLoadParams(), false);
    // Releasing the nods ends the pack manager while the engine still exists. The load parameters
    // pushed above go later, with the engine itself, so their depth is checked after the shutdown.
    m_Engine->ReleaseNods();
    EXPECT_EQ(GetSystemPackManager(), nullptr);
    MwShutdownFramework();
    EXPECT_EQ(GetLoadParamsDepth(), 0u) << "the engine's destruction frees the stack";
}
