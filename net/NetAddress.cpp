/*
 * Converts an IPv4 endpoint between text, octets, archive bytes and the socket structure. The
 * structure holds network byte order, so values pass through host order whenever they are shifted,
 * printed or archived. FromString tries the numeric scanner first and turns to the blocking host
 * lookup only when that text is incomplete or out of range.
 */
#include "net/NetAddress.h"

#include "net/NetSystem.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicArray.h"

#include <cstring>

namespace
{

using platform::HostToNet16;
using platform::HostToNet32;
using platform::NetToHost16;
using platform::NetToHost32;

constexpr s64 kScanLimit = s64(1) << 40; // larger numbers stay out of range without overflowing

bool IsScanBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One "%d" of the C scanner: blanks, an optional sign, at least one digit. Saturates instead of
// wrapping, so an overlong number can never come out in range.
bool ScanNumber(const char*& p, const char* end, s64& r_value)
{
    // Works on a copy: p and r_value change only once a number has been read, so a failed field
    // leaves both as they were.
    const char* q = p;
    while (q < end && IsScanBlank(*q))
        ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-'))
        negative = *q++ == '-';
    bool any = false;
    const s64 value = s64(ClassicReadDigits(q, end, 10, u64(kScanLimit), &any));
    if (!any)
        return false;
    r_value = negative ? -value : value;
    p = q;
    return true;
}

// Fields of "%d.%d.%d.%d:%d" that matched, as the C scanner counts them.
u32 ScanAddress(const CClassicStringView& text, s64 (&r_fields)[5])
{
    const char* p = text.m_Text;
    const char* end = p + text.m_Length;
    static const char kSeparators[5] = {0, '.', '.', '.', ':'};
    u32 count = 0;
    for (; count < 5; ++count)
    {
        if (count > 0)
        {
            if (p == end || *p != kSeparators[count])
                break;
            ++p;
        }
        if (!ScanNumber(p, end, r_fields[count]))
            break;
    }
    return count;
}

} // namespace

void CNetAddress::Set(u8 a, u8 b, u8 c, u8 d, u16 port)
{
    static_cast<platform::Ipv4SocketAddress&>(*this) = platform::MakeIpv4SocketAddress(a, b, c, d, port);
}

u8 CNetAddress::GetOctet(u32 i) const
{
    return u8(NetToHost32(address) >> (24 - 8 * (i & 3)));
}

u16 CNetAddress::GetPort() const
{
    return NetToHost16(port);
}

bool CNetAddress::operator==(const CNetAddress& other) const
{
    // The padding is compared too, so code that fills an address must leave those bytes zero.
    return std::memcmp(this, &other, sizeof *this) == 0;
}

void CNetAddress::FromString(const CClassicStringView& text)
{
    s64 fields[5] = {};
    const u32 count = ScanAddress(text, fields);
    bool numeric = count == 4 || count == 5;
    for (u32 i = 0; i < 4 && numeric; ++i)
        numeric = fields[i] >= 0 && fields[i] <= 255;
    if (numeric && count == 5)
        numeric = fields[4] >= 0 && fields[4] <= 0xFFFF;
    if (numeric)
    {
        Set(u8(fields[0]), u8(fields[1]), u8(fields[2]), u8(fields[3]), count == 5 ? u16(fields[4]) : 0);
        return;
    }
    CFastBuffer<CNetAddress> found;
    if (CNetSystem::ResolveHost(text, found))
        *this = found[0];
    else
        *this = CNetAddress();
}

const char* CNetAddress::ToString(CClassicString& out, bool withPort) const
{
    const u32 host = NetToHost32(address);
    // Zero is the same in both byte orders, so the raw port can be tested without converting it.
    if (withPort && port != 0)
        out.Format("%u.%u.%u.%u:%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF,
                   u32(GetPort()));
    else
        out.Format("%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
    return out.Text();
}

void CNetAddress::Archive(CClassicArchive& archive)
{
    u8 bytes[4];
    u16 hostPort = GetPort();
    const u32 host = NetToHost32(address);
    for (u32 i = 0; i < 4; ++i)
        bytes[i] = u8(host >> (8 * i)); // the low byte, the last octet, first
    archive.ArchiveU8s(bytes, 4);
    archive.ArchiveU16s(&hostPort);
    if (archive.m_IsWriting)
        return;
    *this = CNetAddress();
    address = HostToNet32(u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24);
    port = HostToNet16(hostPort);
}
