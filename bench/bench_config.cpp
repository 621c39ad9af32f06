// The settings file as the front end handles it at every start and every Play: the default
// record loaded from its 639-byte file (the record made by class id with its defaults, then every
// chunk read and the display settings reconciled) against one read() of the file, and saved
// (the image built, the file compared, then written through a temporary file) against one
// write() and fsync() of as many bytes.
#include "bench/BenchMain.h"
#include "bench/BenchFiles.h"

#include "objectmodel/MwNodId.h"
#include "system/SystemArchiveKvn.h"
#include "system/SystemClassIds.h"
#include "system/SystemConfig.h"
#include "system/SystemHost.h"
#include "utilities/ClassicLog.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The registry, a fixed device, an empty registry folder and the default file, made once.
class CBenchConfig : public CBenchKvnFile
{
public:
    CBenchConfig() : CBenchKvnFile("brask_bench_config", "Default.SystemConfig.Kvn")
    {
        CreateNodIdTable();
        RegisterFoundationClasses();
        RegisterSystemClasses();
        LinkClassRegistry();
        std::filesystem::create_directories(m_Folder + "/registry");
        setenv("BRASK_REGISTRY_DIR", (m_Folder + "/registry").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_Folder + "/data").c_str(), 1);
        CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
        device.m_VendorId = 0x10DE;
        device.m_DeviceId = 0x0322;
        device.m_ShaderLevel = 2;
        device.m_Flags = kGfxFlagDxt | kGfxFlagDepthTexture;
        device.m_VideoMemory = 128;
        m_Config = new CSystemConfig;
        Save(m_Config);
        std::printf("settings file of %zu bytes\n", m_Size);
    }

    CSystemConfig* m_Config;
};

CBenchConfig& Bench()
{
    static CBenchConfig bench;
    return bench;
}

void Config_Load(benchmark::State& state)
{
    CBenchConfig& bench = Bench();
    bench.LoadLoop(state);
    CClassicLog::ClearPrimaryText();
}

void Posix_Read(benchmark::State& state)
{
    BenchPosixReadLoop(state, Bench().m_Native, Bench().m_Size);
}

// A changed volume each time, so that the comparison finds a difference and the file is written.
void Config_Save(benchmark::State& state)
{
    CBenchConfig& bench = Bench();
    u32 turn = 0;
    for (auto _ : state)
    {
        bench.m_Config->m_AudioSoundVolume = float(++turn & 1) * 0.5f;
        CSystemArchiveKvn archive;
        if (!archive.SaveNodToFile(bench.m_Path, bench.m_Config, nullptr, 0, kKvnLoadFull, true, false))
            state.SkipWithError("save failed");
    }
    CClassicLog::ClearPrimaryText();
}

void Posix_Write(benchmark::State& state)
{
    BenchPosixWriteLoop(state, Bench().m_Folder, Bench().m_Size);
}

// Each figure beside its reference, in microseconds: the file is small.
const struct
{
    const char* m_Name;
    void (*m_Run)(benchmark::State&);
} kRuns[] = {{"Config_Load", &Config_Load}, {"Posix_Read", &Posix_Read}, {"Config_Save", &Config_Save}, {"Posix_Write", &Posix_Write}};

const bool s_Registered = [] {
    for (const auto& run : kRuns)
        benchmark::RegisterBenchmark(run.m_Name, run.m_Run)->Unit(benchmark::kMicrosecond);
    return true;
}();

const BenchPair kPairs[] = {
    {"Config_Load", "Posix_Read", "settings file load vs one read()", 0},
    {"Config_Save", "Posix_Write", "settings file save vs write() and fsync()", 0},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
