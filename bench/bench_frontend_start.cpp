// Start of the front end to its main dialog shown, on Qt's offscreen platform, against an empty
// Qt dialog program started the same way. Each iteration starts this program again as a child
// process: in one mode it runs the whole front end in a prepared game folder (settings written,
// card known) and leaves its main dialog at once; in the other it shows an empty dialog and
// closes it at once.
#include "BenchMain.h"

#include "frontend/FrontEndApp.h"
#include "net/NetClasses.h"
#include "objectmodel/MwClassInfo.h"
#include "platform/host/Host.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Session.h"
#include "platform/ui/TestDriver.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace
{

std::string g_Self;
std::string g_Folder; // the game folder, ending in '/'

constexpr const char* kPerfTable =
    "1\r\nVendor\tDevice\tGeom\tAniso1\tAniso2\tAniso4\tAniso8\tAniso16\tPArith11\tPTexD11\tPArith20\r\n"
    "10de 0322 95.5 310 290 270 250 230 120 80 60\r\n";

int RunFrontEnd(const char* folder)
{
    platform::BeginCpuMhzMeasurement(); // as the program's main does
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    platform::ui::UiSession session;
    // The first start's network question is dismissed like any box nobody expects.
    platform::ui::UiTestDriver driver([](const std::string&) {});
    driver.ExpectDialog(102, [](platform::ui::DialogDriver& d) { d.GetDialog().EndDialog(platform::ui::IDCANCEL); });
    CFrontEndApp app;
    std::u16string line = u"\"";
    for (const char* c = folder; *c; ++c)
        line += *c == '/' ? u'\\' : char16_t(*c);
    line += u"brask\"";
    app.m_CommandLine = CClassicStringInt(line.c_str());
    app.InitInstance();
    return 0;
}

int RunEmptyDialog()
{
    int argc = 1;
    char name[] = "empty";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    dialog.exec();
    return 0;
}

void RunChild(benchmark::State& state, const char* mode)
{
    for (auto _ : state)
    {
        char* argv[] = {const_cast<char*>(g_Self.c_str()), const_cast<char*>(mode),
                        const_cast<char*>(g_Folder.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, g_Self.c_str(), nullptr, nullptr, argv, environ) != 0)
        {
            state.SkipWithError("cannot start the child");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("the child failed");
            return;
        }
    }
}

void FrontEndToMainDialog(benchmark::State& state)
{
    RunChild(state, "--front-end");
}
BENCHMARK(FrontEndToMainDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same with the processor's clock rate given by the device profile, so that the System
// engine's 50 ms timing of the processor is left out: what the rest of the start costs.
void FrontEndToMainDialogClockGiven(benchmark::State& state)
{
    setenv("BRASK_DEVICE_PROFILE", (g_Folder + "device-with-clock.profile").c_str(), 1);
    RunChild(state, "--front-end");
    setenv("BRASK_DEVICE_PROFILE", (g_Folder + "device.profile").c_str(), 1);
}
BENCHMARK(FrontEndToMainDialogClockGiven)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void EmptyQtDialog(benchmark::State& state)
{
    RunChild(state, "--empty-dialog");
}
BENCHMARK(EmptyQtDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

const BenchPair kPairs[] = {
    {"FrontEndToMainDialog/min_time:2.000/real_time", "EmptyQtDialog/min_time:2.000/real_time",
     "start to main dialog (vs empty Qt dialog)", 0.5},
    {"FrontEndToMainDialogClockGiven/min_time:2.000/real_time", "EmptyQtDialog/min_time:2.000/real_time",
     "the same, processor clock not timed", 0.5},
};

// A game folder where the front end opens straight on its main dialog.
void PrepareFolder()
{
    g_Folder = std::filesystem::temp_directory_path().string() + "/brask-bench-start-" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(g_Folder);
    std::filesystem::create_directories(g_Folder + "GameData/Translations/en");
    std::ofstream(g_Folder + "GameData/GfxDevicePerfs.txt", std::ios::binary) << kPerfTable;
    std::filesystem::copy_file(BRASK_BENCH_CATALOGUE, g_Folder + "GameData/Translations/en/en.mo");
    std::ofstream(g_Folder + "device.profile") << "gfx.vendor_id = 0x10de\ngfx.device_id = 0x0322\n";
    std::ofstream(g_Folder + "device-with-clock.profile")
        << "gfx.vendor_id = 0x10de\ngfx.device_id = 0x0322\nhost.cpu_mhz = 3000\n";
    setenv("BRASK_DEVICE_PROFILE", (g_Folder + "device.profile").c_str(), 1);
    setenv("BRASK_REGISTRY_DIR", (g_Folder + "registry").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", g_Folder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    chmod(g_Folder.c_str(), 0700);
    // One start writes the settings; the measured ones find them.
    char* argv[] = {const_cast<char*>(g_Self.c_str()), const_cast<char*>("--front-end"),
                    const_cast<char*>(g_Folder.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, g_Self.c_str(), nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--front-end") == 0)
        return RunFrontEnd(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--empty-dialog") == 0)
        return RunEmptyDialog();
    g_Self = std::filesystem::canonical("/proc/self/exe").string();
    PrepareFolder();
    const int result = BenchRunAndCompare(argc, argv, kPairs, sizeof kPairs / sizeof kPairs[0]);
    std::filesystem::remove_all(g_Folder);
    return result;
}
