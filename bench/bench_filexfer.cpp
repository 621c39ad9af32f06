// The file transfer's two heavy paths, each against the plain system calls of the same work:
//   sending     64 MiB of file blocks (10 240 bytes each, the upload's block) as transfer forms
//               of kind 6 through a connection's queue, drained over its TCP socket to a loopback
//               reader, against plain send() of the same blocks to the same kind of reader:
//               the framing, queue and bookkeeping overhead
//   the purge   PurgeDiskCache over a cache folder of 10 000 files (9 000 packs no object uses,
//               1 000 downloads in progress) that deletes one stray file, against one
//               readdir + fstatat pass over the same folder
#include "bench/BenchFolder.h"
#include "bench/BenchMain.h"
#include "net/NetClasses.h"
#include "net/NetFileTransfer.h"
#include "net/NetForms.h"
#include "objectmodel/MwEngine.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "system/SystemFidFactory.h"
#include "system/SystemPack.h"
#include "utilities/ClassicBuffer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr u32 kBlockBytes = 10240;
constexpr u64 kTotalBytes = 64ull << 20;
constexpr int kCachedFiles = 10000;

/*
================
Sending
================
*/

// A loopback listener whose one accepted connection a thread reads to its end.
class CReader
{
public:
    CReader()
    {
        m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        bind(m_Listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&at), &size);
        listen(m_Listener, 1);
        m_Port = ntohs(at.sin_port);
        m_Thread = std::thread([this] {
            const int fd = accept(m_Listener, nullptr, nullptr);
            std::vector<char> block(1 << 20);
            ssize_t n;
            while ((n = read(fd, block.data(), block.size())) > 0)
                m_Read += u64(n);
            close(fd);
        });
    }
    ~CReader()
    {
        m_Thread.join();
        close(m_Listener);
    }
    u16 Port() const { return m_Port; }
    u64 Read() { m_Thread.join(); m_Thread = std::thread([] {}); return m_Read; }

private:
    int m_Listener = -1;
    u16 m_Port = 0;
    std::thread m_Thread;
    u64 m_Read = 0;
};

std::vector<u8> FileBlock()
{
    std::vector<u8> block(kBlockBytes);
    for (u32 i = 0; i < kBlockBytes; ++i)
        block[i] = u8(i * 31);
    return block;
}

// Writes all of data to a non-blocking socket, waiting while it is full.
bool SendAll(int fd, const u8* data, size_t n)
{
    while (n)
    {
        const ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
        if (sent > 0)
        {
            data += sent;
            n -= size_t(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd one = {fd, POLLOUT, 0};
        poll(&one, 1, 1000);
    }
    return true;
}

const CNetFormRow s_Rows[] = {
    {kNetClassId_CNetFileTransferForm, 0x21, 0, 0, 0, 0, 0, 0},
    {kNetFormTableEnd, 0, 0, 0, 0, 0, 0, 0},
};

class CBenchClient : public CNetClient
{
public:
    CNetProtocolDesc m_Protocol;
    CBenchClient()
    {
        m_Protocol.m_Encoding = kNetEncodingCoded;
        m_Protocol.m_FormTable = s_Rows;
        m_ProtocolDesc = &m_Protocol;
    }
};

void Ours_SendFormsThroughQueue(benchmark::State& state)
{
    const std::vector<u8> file = FileBlock();
    for (auto _ : state)
    {
        CReader reader;
        CBenchClient* client = new CBenchClient;
        client->AddRef();
        CNetServerInfo* peer = new CNetServerInfo;
        peer->m_Address4.Set(127, 0, 0, 1, reader.Port());
        CNetConnection* connection = client->CreateConnection(peer, CClassicStringView("", 0), 0, 0, nullptr, 1);
        connection->m_State = 32;
        CNetFileTransferForm* form = new CNetFileTransferForm(6);
        form->AddRef();
        form->m_Data = new CClassicMemoryBuffer;
        form->m_Data->Write(file.data(), kBlockBytes);
        bool ok = true;
        for (u64 offset = 0; offset < kTotalBytes && ok; offset += kBlockBytes)
        {
            form->m_Offset = u32(offset);
            connection->SendForm(form, &CNetFileTransfer::OnFormSent);
            // The embedding program's drain: the head goes whole, then leaves the queue.
            CNetConnection::CQueueEntry& head = connection->GetQueueEntry(0);
            ok = SendAll(connection->m_TcpHandle, head.m_Buffer->GetData(), head.m_Buffer->GetSize());
            connection->OnHeadSent();
        }
        connection->Close(); // the sending side ends: the reader sees the end of the stream
        const u64 read = reader.Read(); // before the socket goes: it lingers 0 s, so closing aborts
        form->Release();
        client->Release();
        if (!ok || read < kTotalBytes)
            state.SkipWithError("the reader got less");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotalBytes));
}

void Posix_SendBlocks(benchmark::State& state)
{
    const std::vector<u8> file = FileBlock();
    for (auto _ : state)
    {
        CReader reader;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(reader.Port());
        connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        bool ok = true;
        for (u64 offset = 0; offset < kTotalBytes && ok; offset += kBlockBytes)
            ok = SendAll(fd, file.data(), kBlockBytes);
        shutdown(fd, SHUT_WR);
        const u64 read = reader.Read();
        close(fd);
        if (!ok || read < kTotalBytes)
            state.SkipWithError("the reader got less");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotalBytes));
}

/*
================
The purge
================
*/

const CBenchFolder& Cache()
{
    static const CBenchFolder folder("filexfer", "/GameData/Cache", kCachedFiles, [](int i) {
        char name[64];
        std::snprintf(name, sizeof name, i % 10 ? "/GameData/Cache/%.8x_Pack%05d.Pack.Gbx" : "/GameData/Cache/%.8x_Part%05d.tmp",
                      i + 1, i);
        return std::string(name);
    });
    return folder;
}

void Ours_PurgeDiskCache(benchmark::State& state)
{
    CSystemFidFactory* factory = new CSystemFidFactory(Cache().Engine("/GameData/Dummy"), Cache().Engine("/Resource/Media"));
    CSystemFids* root = factory->GetRootFolder();
    CSystemFidsFolder* cache = static_cast<CSystemFidsFolder*>(root->FindSubFolder(CClassicStringInt(u"Cache"), true));
    cache->Rescan(false);
    CSystemPackManager* packs = new CSystemPackManager;
    packs->AddRef();
    SetSystemPackManager(packs);
    for (u32 i = 0; i < cache->GetLeafCount(); ++i)
    {
        CSystemFid* fid = cache->GetLeaf(i);
        if (fid->GetNamePtr()->Length() < 4 || fid->GetNamePtr()->Text()[fid->GetNamePtr()->Length() - 1] == u'p')
            continue; // ".tmp"
        CSystemPackDesc* pack = new CSystemPackDesc;
        pack->m_Checksum = i + 1;
        pack->m_Date.Set(2005, 1 + i % 12, 0, 1 + i % 28, 0, 0, 0, 0);
        pack->SetFid(fid);
        packs->AddPack(pack);
    }
    CNetFileTransfer* transfer = new CNetFileTransfer;
    transfer->AddRef();
    transfer->SetPackManager(packs);
    transfer->SetDiskCacheDir(cache);
    transfer->SetCacheLimit(1000000);
    const std::string stray = Cache().Native() + "/stray.txt";
    for (auto _ : state)
    {
        state.PauseTiming();
        std::ofstream(stray) << "x";
        transfer->SetCacheTotal(1000000); // at the limit: the stray is enough
        state.ResumeTiming();
        transfer->PurgeDiskCache();
    }
    if (std::filesystem::exists(stray) || packs->GetPackCount() != 9000)
        state.SkipWithError("the purge deleted the wrong files");
    transfer->Release();
    SetSystemPackManager(nullptr);
    packs->Release();
    delete factory;
}

void Posix_ReaddirFstatat(benchmark::State& state)
{
    BenchListFolderLoop(state, Cache().Native(), size_t(kCachedFiles));
}

BENCHMARK(Ours_SendFormsThroughQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Posix_SendBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_PurgeDiskCache)->Unit(benchmark::kMillisecond);
BENCHMARK(Posix_ReaddirFstatat)->Unit(benchmark::kMillisecond);

const BenchPair kPairs[] = {
    {"Ours_SendFormsThroughQueue/real_time", "Posix_SendBlocks/real_time", "64 MiB as queued forms vs send()", 0.5},
    {"Ours_PurgeDiskCache", "Posix_ReaddirFstatat", "purge of 10 000 cached files vs readdir+fstatat", 0.2},
};

} // namespace

int main(int argc, char** argv)
{
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    if (!MwStartFramework())
        return 1;
    const int result = BenchRunAndCompare(argc, argv, kPairs, sizeof kPairs / sizeof kPairs[0]);
    MwShutdownFramework();
    return result;
}
