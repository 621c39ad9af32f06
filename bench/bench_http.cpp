// A 50 MB download from an HTTP server on 127.0.0.1 (a thread of this program sending one prepared
// buffer) through the HTTP client, on its own and as the download dialog runs it (started, then
// pumped as each timer tick pumps, without the half-second pauses between the ticks) and saved as
// the update saves it (written under a temporary name, its SHA-256 checked, renamed); against the
// curl program fetching the same URL into a new file. Each run also reports the growth of the
// peak resident memory during the download, next to the file's size.
#include "bench/BenchMain.h"

#include "frontend/DownloadDlg.h"
#include "frontend/UpdateSave.h"
#include "net/NetClasses.h"
#include "net/NetHttp.h"
#include "objectmodel/MwEngine.h"
#include "platform/digest/Sha256.h"
#include "platform/process/Process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr size_t kFileSize = 50u * 1000u * 1000u;

// Serves GET requests on keep-alive connections, each answered with the whole buffer.
class CBenchServer
{
public:
    CBenchServer() : m_Body(kFileSize, '\0')
    {
        for (size_t i = 0; i < m_Body.size(); ++i)
            m_Body[i] = char(i % 251);
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_Listen, 16) != 0 ||
            getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::perror("bench server");
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Run(); });
    }
    ~CBenchServer()
    {
        m_Stop = true;
        shutdown(m_Listen, SHUT_RDWR);
        close(m_Listen);
        m_Thread.join();
    }

    u16 Port() const { return m_Port; }
    const std::string& Body() const { return m_Body; }

private:
    void Run()
    {
        while (!m_Stop)
        {
            const int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            std::thread([this, fd] { Serve(fd); }).detach();
        }
    }
    void Serve(int fd)
    {
        std::string request;
        char buffer[4096];
        for (;;)
        {
            const size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos)
            {
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
                continue;
            }
            request.erase(0, end + 4);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/binary\r\nContent-Length: " +
                                     std::to_string(m_Body.size()) + "\r\n\r\n";
            if (!SendAll(fd, head.data(), head.size()) || !SendAll(fd, m_Body.data(), m_Body.size()))
                break;
        }
        close(fd);
    }
    static bool SendAll(int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= size_t(sent);
        }
        return true;
    }

    std::string m_Body;
    int m_Listen = -1;
    u16 m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// The framework the client needs, the server and a scratch folder; made once.
struct CBenchHttp
{
    CBenchHttp()
    {
        RegisterFoundationClasses();
        RegisterNetClasses();
        MwStartFramework();
        m_Folder = (std::filesystem::temp_directory_path() / ("brask_bench_http." + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_Folder);
        m_Url = "http://127.0.0.1:" + std::to_string(m_Server.Port()) + "/update/file.bin";
        platform::Sha256Of(m_Server.Body().data(), m_Server.Body().size(), m_Digest);
    }
    ~CBenchHttp()
    {
        std::filesystem::remove_all(m_Folder);
        MwShutdownFramework();
    }
    CBenchServer m_Server;
    std::string m_Folder;
    std::string m_Url;
    platform::Sha256Digest m_Digest;
};

CBenchHttp& Bench()
{
    static CBenchHttp bench;
    return bench;
}

// Peak resident memory: the kernel's high-water mark, which writing 5 to clear_refs resets.
long ResidentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length + 1);
    return 0;
}
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One download: through the client alone, pumped by one-second waits until it ends; or through
// the download dialog's path, then saved and checked as the update does.
bool DownloadOnce(CBenchHttp& bench, bool asUpdate, const std::string& folder)
{
    if (!asUpdate)
    {
        CNetHttpClient client;
        if (!client.ConnectToServer(CClassicStringView("127.0.0.1"), s32(bench.m_Server.Port())))
            return false;
        CNetHttpResult* request = client.Get(CClassicStringView("update/file.bin"), false);
        request->AddRef();
        while (request->GetClient())
            client.WaitRequests(1000);
        const bool done = request->m_Status == kNetHttpDone && request->m_Body.Length() == kFileSize;
        request->Release();
        return done;
    }
    // The dialog connects to port 80, which the transport takes to the server's port, as the
    // update check routes the edition's download port.
    platform::HttpSettings settings = platform::GetHttpSettings();
    settings.connectTo = ":80::" + std::to_string(bench.m_Server.Port());
    platform::SetHttpSettings(settings);
    CDownloadDlg dialog(1);
    if (!dialog.StartDownload(CClassicStringView("127.0.0.1"), CClassicStringView("update/file.bin")))
        return false;
    while (dialog.m_Result->GetClient())
        dialog.m_DownloadClient.WaitRequests(100); // what each tick of the dialog's timer does
    const CClassicString& body = dialog.m_Result->m_Body;
    std::string path;
    return dialog.m_Result->m_Status == kNetHttpDone && body.Length() == kFileSize &&
           SaveVerifiedUpdate(folder, "file.bin", body.Text(), body.Length(), bench.m_Digest, path) == kUpdateSaved;
}

void Download(benchmark::State& state, bool asUpdate)
{
    CBenchHttp& bench = Bench();
    const std::string folder = bench.m_Folder + "/Download";
    long peakGrowthKb = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(folder + "/file.bin");
        ResetPeak();
        const long before = ResidentKb("VmRSS:");
        state.ResumeTiming();
        const bool done = DownloadOnce(bench, asUpdate, folder);
        state.PauseTiming();
        peakGrowthKb = std::max(peakGrowthKb, ResidentKb("VmHWM:") - before);
        state.ResumeTiming();
        if (!done)
        {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.counters["peak_growth_MB"] = double(peakGrowthKb) / 1024.0;
    state.counters["file_MB"] = double(kFileSize) / (1024.0 * 1024.0);
    state.SetBytesProcessed(s64(state.iterations()) * s64(kFileSize));
}

void Http_ClientDownload(benchmark::State& state) { Download(state, false); }
void Update_DownloadAndSave(benchmark::State& state) { Download(state, true); }

void Curl_Download(benchmark::State& state)
{
    CBenchHttp& bench = Bench();
    const std::string out = bench.m_Folder + "/curl.bin";
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(out); // a new file each time, as the update writes one
        state.ResumeTiming();
        platform::Process curl;
        if (!curl.Start("/usr/bin/curl", {"-s", "-o", out, bench.m_Url}, "") || curl.WaitForExit() != 0)
        {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(kFileSize));
}

} // namespace

BENCHMARK(Http_ClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Update_DownloadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Curl_Download)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static const BenchPair kPairs[] = {
    {"Http_ClientDownload/min_time:2.000/real_time", "Curl_Download/min_time:2.000/real_time",
     "50 MB over HTTP, client vs curl -o", 0},
    {"Update_DownloadAndSave/min_time:2.000/real_time", "Curl_Download/min_time:2.000/real_time",
     "50 MB fetched, saved, checked vs curl -o", 0.9},
};
BRASK_BENCH_MAIN(kPairs)
