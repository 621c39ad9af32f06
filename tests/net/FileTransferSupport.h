// Helpers of the file transfer's tests: a scratch game folder whose file-id tree has a cache folder,
// a pack manager with hand-made packs whose files lie in it, a manager configured over both, a
// network client with a coded protocol, and a loopback listener that accepts its connections.
#pragma once

#include "tests/system/SysTestSupport.h"

#include "net/NetFileTransfer.h"
#include "net/NetForms.h"
#include "system/SystemFidFactory.h"
#include "system/SystemPack.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicHash.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace xfer_test
{

using sys_test::I;
using sys_test::W;

inline std::string Hex(const u8* bytes, size_t n)
{
    std::string out;
    char two[4];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf(two, sizeof two, i ? " %02x" : "%02x", bytes[i]);
        out += two;
    }
    return out;
}

inline std::string Hex(const std::string& bytes)
{
    return Hex(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
}

inline std::string Hex(const CClassicMemoryBuffer& buffer)
{
    return Hex(buffer.GetData(), buffer.GetSize());
}

inline CNetAddress Loopback(u16 port)
{
    CNetAddress address;
    address.Set(127, 0, 0, 1, port);
    return address;
}

// Binds fd to 127.0.0.1 and a free port: the port.
inline u16 BindLoopback(int fd)
{
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size), 0);
    return ntohs(at.sin_port);
}

// A listening TCP socket on 127.0.0.1 that accepts and reads what comes.
struct CListener
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    u16 port = BindLoopback(fd);
    std::vector<int> accepted;

    CListener() { EXPECT_EQ(listen(fd, 16), 0); }
    ~CListener()
    {
        for (int one : accepted)
            close(one);
        close(fd);
    }
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    int Accept()
    {
        pollfd one = {fd, POLLIN, 0};
        if (poll(&one, 1, 10000) != 1)
            return -1;
        accepted.push_back(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
        return accepted.back();
    }
};

// Reads from fd until n bytes came, end of file or ten seconds without data.
inline std::string ReadSome(int fd, size_t n, bool* sawEnd = nullptr)
{
    std::string got;
    char block[65536];
    while (got.size() < n)
    {
        pollfd one = {fd, POLLIN, 0};
        if (poll(&one, 1, 10000) != 1)
            break;
        const ssize_t r = read(fd, block, sizeof block);
        if (r <= 0)
        {
            if (sawEnd)
                *sawEnd = r == 0;
            break;
        }
        got.append(block, size_t(r));
    }
    return got;
}

// The coded protocol of the tests: the file-transfer form as code 0x21, plain, unsequenced;
// the server info as code 0x02, unreliable, datagram sequenced.
inline const CNetFormRow* TestFormTable()
{
    static const CNetFormRow rows[] = {
        {kNetClassId_CNetFileTransferForm, 0x21, 0, 0, 0, 0, 0, 0},
        {kNetClassId_CNetServerInfo, 0x02, 0, 1, 0, 0, 0, 0},
        {0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0},
    };
    return rows;
}

// A client that records what it is told.
class CTestClient : public CNetClient
{
public:
    CNetProtocolDesc m_Protocol;
    std::vector<std::string> m_Failures;
    u32 m_Disconnects = 0;

    CTestClient()
    {
        m_Protocol.m_Encoding = 2;
        m_Protocol.m_FormTable = TestFormTable();
        m_ProtocolDesc = &m_Protocol;
        m_Name1 = "player";
        m_Name2 = "machine";
    }
    void OnConnectFailed(CNetConnection*, const char* message) override { m_Failures.push_back(message); }
    void OnDisconnected(CNetConnection*) override { ++m_Disconnects; }
};

// The scratch game folder with GameData\Cache\, its tree, a pack manager over the cache folder
// and a manager configured with both.
class TransferFixture : public testing::Test
{
protected:
    sys_test::Scratch m_Scratch;
    std::unique_ptr<CSystemFidFactory> m_Factory;
    CSystemFidsFolder* m_Cache = nullptr;
    CSystemPackManager* m_Packs = nullptr;
    CNetFileTransfer* m_Transfer = nullptr;

    void SetUp() override
    {
        std::filesystem::create_directories(m_Scratch.N("GameData/Cache"));
        m_Factory = std::make_unique<CSystemFidFactory>(m_Scratch.P(u"GameData\\Dummy"), m_Scratch.P(u"Resource\\Media"));
        CSystemFids* root = m_Factory->GetRootFolder();
        ASSERT_TRUE(root);
        m_Cache = static_cast<CSystemFidsFolder*>(root->FindSubFolder(CClassicStringInt(u"Cache"), true));
        ASSERT_TRUE(m_Cache);
        m_Packs = new CSystemPackManager;
        m_Packs->AddRef();
        m_Packs->SetCacheFolder(m_Cache);
        SetSystemPackManager(m_Packs);
        m_Transfer = new CNetFileTransfer;
        m_Transfer->AddRef();
        m_Transfer->SetPackManager(m_Packs);
        m_Transfer->SetDiskCacheDir(m_Cache);
        CClassicLog::ClearPrimaryText();
    }
    void TearDown() override
    {
        if (m_Transfer)
            m_Transfer->Release();
        SetSystemPackManager(nullptr);
        m_Packs->Release();
        m_Factory.reset();
        CClassicLog::ClearPrimaryText();
    }

    std::string CacheNative(const std::string& name) const { return m_Scratch.N("GameData/Cache/" + name); }
    std::u16string CachePath(const std::u16string& name) const { return m_Scratch.m_Engine + u"GameData\\Cache\\" + name; }
    bool OnDisk(const std::string& name) const { return std::filesystem::exists(CacheNative(name)); }

    // A file of the cache folder with size bytes (of one value) and its fid.
    CSystemFidFile* MakeCached(const std::string& name, size_t size, char fill = 'p')
    {
        sys_test::WriteText(CacheNative(name), std::string(size, fill));
        CSystemFid* fid = m_Cache->FindFid(I(std::u16string(name.begin(), name.end())), true);
        EXPECT_TRUE(fid) << name;
        return fid ? fid->AsFile() : nullptr;
    }

    // A pack over a new cache file, dated day (of one month), with its real checksum.
    CSystemPackDesc* MakePack(const std::string& name, size_t size, u32 day, char fill = 'p')
    {
        CSystemFidFile* fid = MakeCached(name, size, fill);
        CSystemPackDesc* pack = new CSystemPackDesc;
        const std::string bytes(size, fill);
        pack->m_Checksum = Crc32(bytes.data(), bytes.size());
        pack->m_Name = I(std::u16string(name.begin(), name.end()));
        pack->m_Date.Set(2005, 3, 0, day, 10, 0, 0, 0);
        pack->SetFid(fid);
        m_Packs->AddPack(pack);
        return pack;
    }

    void SetTotal(u64 total, u32 limit)
    {
        m_Transfer->SetCacheTotal(total);
        m_Transfer->SetCacheLimit(limit);
    }
};

} // namespace xfer_test
