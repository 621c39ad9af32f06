// The IPv4 address value: text both ways, host-name fallback through the resolver seam (no lookup
// leaves the machine), and the six-byte archived form.
#include "net/NetAddress.h"

#include "net/NetSystem.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A resolver that answers "game.example" with two addresses and fails for anything else,
// remembering every name asked.
struct CFakeResolver
{
    static inline std::vector<std::string> s_Asked;

    static u32 Resolve(const std::string& name, std::vector<platform::Ipv4SocketAddress>& r_addresses)
    {
        s_Asked.push_back(name);
        if (name != "game.example")
            return platform::SocketErrorHostNotFound;
        r_addresses = {platform::MakeIpv4SocketAddress(10, 1, 2, 3, 0), platform::MakeIpv4SocketAddress(10, 1, 2, 4, 0)};
        return platform::SocketOk;
    }
};

class NetAddress : public testing::Test
{
protected:
    NetAddress()
    {
        CFakeResolver::s_Asked.clear();
        NetSetResolveFunction(&CFakeResolver::Resolve);
    }
    ~NetAddress() override
    {
        NetSetResolveFunction(nullptr);
        CClassicLog::ClearPrimaryText(); // the failed lookups' lines
    }
};

std::string Text(const CNetAddress& address, bool withPort)
{
    CClassicString out;
    return address.ToString(out, withPort);
}

std::string Bytes(const CClassicMemoryBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Archives address into a new buffer in the given form.
std::string Write(CNetAddress address, bool text)
{
    CClassicArchive archive;
    archive.SetStream(new CClassicMemoryBuffer);
    archive.m_IsWriting = 1;
    archive.m_IsText = text;
    address.Archive(archive);
    return Bytes(*static_cast<CClassicMemoryBuffer*>(archive.GetStream()));
}

void Read(CNetAddress& address, const std::string& bytes, bool text)
{
    CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer;
    buffer->Write(bytes.data(), u32(bytes.size()));
    buffer->Rewind();
    CClassicArchive archive;
    archive.SetStream(buffer);
    archive.m_IsText = text;
    address.Archive(archive);
}

} // namespace

TEST_F(NetAddress, numeric_text_becomes_the_socket_address_as_it_is)
{
    struct Case
    {
        const char* text;
        const char* withPort;
        const char* withoutPort;
    };
    const Case cases[] = {
        {"192.168.0.1", "192.168.0.1", "192.168.0.1"}, // no port, even with the flag
        {"10.0.0.1:2350", "10.0.0.1:2350", "10.0.0.1"},
        {"0.0.0.0:0", "0.0.0.0", "0.0.0.0"},
        {"255.255.255.255:65535", "255.255.255.255:65535", "255.255.255.255"},
        {"1.2.3.4abc", "1.2.3.4", "1.2.3.4"},     // what follows the numbers is ignored
        {"1.2.3.4:80x", "1.2.3.4:80", "1.2.3.4"},
        {"1.2.3.4:", "1.2.3.4", "1.2.3.4"},
        {" 1.+2.3. 4:\t8", "1.2.3.4:8", "1.2.3.4"}, // blanks and '+' before a number, as the C scanner
    };
    for (const Case& c : cases)
    {
        CNetAddress address;
        address.Set(9, 9, 9, 9, 9);
        address.FromString(c.text);
        EXPECT_EQ(Text(address, true), c.withPort) << c.text;
        EXPECT_EQ(Text(address, false), c.withoutPort) << c.text;
    }
    EXPECT_TRUE(CFakeResolver::s_Asked.empty());

    CNetAddress address;
    address.FromString("192.168.0.1:2350");
    const u8 expected[16] = {2, 0, 0x09, 0x2E, 192, 168, 0, 1}; // family, port and octets in network order
    EXPECT_EQ(std::memcmp(&address, expected, 16), 0);
    EXPECT_EQ(address.GetPort(), 2350u);
    EXPECT_EQ(address.GetOctet(0), 192u);
    EXPECT_EQ(address.GetOctet(3), 1u);
}

TEST_F(NetAddress, other_text_is_looked_up_and_a_failed_lookup_gives_zero)
{
    // Out of range (a negative port and a number past 32 bits included): looked up as names.
    for (const char* text : {"10.0.0.1:70000", "256.1.1.1", "-1.2.3.4", "1.2.3.4:-1", "4294967297.1.1.1", "1.2.3", ""})
    {
        CNetAddress address;
        address.Set(9, 9, 9, 9, 9);
        address.FromString(text);
        EXPECT_EQ(address, CNetAddress()) << text; // 0.0.0.0:0, family 2
        EXPECT_EQ(address.family, 2u);
        ASSERT_FALSE(CFakeResolver::s_Asked.empty());
        EXPECT_EQ(CFakeResolver::s_Asked.back(), text);
    }

    CNetAddress named;
    named.FromString("game.example");
    EXPECT_EQ(Text(named, true), "10.1.2.3"); // the first address, port 0

    // The real resolver, for the one name a test may look up.
    NetSetResolveFunction(nullptr);
    CNetAddress local;
    local.FromString("localhost");
    EXPECT_EQ(Text(local, true), "127.0.0.1");
}

TEST_F(NetAddress, archives_in_six_bytes_the_last_octet_first)
{
    CNetAddress address;
    address.FromString("192.168.0.1:2350");
    const std::string binary = Write(address, false);
    EXPECT_EQ(binary, std::string("\x01\x00\xA8\xC0\x2E\x09", 6));
    const std::string text = Write(address, true);
    EXPECT_EQ(text, "1\r\n0\r\n168\r\n192\r\n2350\r\n");

    for (bool isText : {false, true})
    {
        CNetAddress back;
        std::memset(static_cast<void*>(&back), 0xAB, sizeof back); // family and padding are set by the read
        Read(back, isText ? text : binary, isText);
        EXPECT_EQ(back, address) << (isText ? "text" : "binary");
    }

    // A short stream throws from the buffer and the value stays as it was.
    CNetAddress kept;
    kept.FromString("10.0.0.1:80");
    EXPECT_THROW(Read(kept, binary.substr(0, 5), false), CClassicBufferException);
    EXPECT_EQ(Text(kept, true), "10.0.0.1:80");
}
