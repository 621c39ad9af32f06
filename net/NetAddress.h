// CNetAddress: an IPv4 endpoint kept in the system's own socket-address form, so that it passes to
// the socket functions as it is; converted from and to "a.b.c.d:port" text and archived in six
// bytes.
#pragma once

#include "platform/sockets/Sockets.h"
#include "utilities/ClassicString.h"

class CClassicArchive;

// family 2 once set; port and address in network byte order (the first octet first in memory);
// eight zero bytes.
class CNetAddress : public platform::Ipv4SocketAddress
{
public:
    CNetAddress() = default;              // 0.0.0.0:0

    // "a.b.c.d" or "a.b.c.d:port" (C-scanner rules: blanks before a number and a '+' are taken,
    // text after the last number is ignored), each octet 0..255 and the port 0..65535. Any other
    // text is looked up as a host name (blocking until the resolver answers): its first address,
    // port 0; 0.0.0.0:0 when the lookup fails.
    void FromString(const CClassicStringView& text);
    // "a.b.c.d:port" when withPort is set and the port is not 0, else "a.b.c.d"; out's text.
    const char* ToString(CClassicString& out, bool withPort) const;
    // Four bytes, the last octet first, then the port in host order through the 16-bit operation.
    // Reading sets the family to 2 and the padding to zero; a short stream throws from the stream,
    // leaving the address as it was.
    void Archive(CClassicArchive& archive);

    void Set(u8 a, u8 b, u8 c, u8 d, u16 port);  // port in host order
    u8 GetOctet(u32 i) const;             // i = 0 is the first octet
    u16 GetPort() const;                  // host order

    bool operator==(const CNetAddress& other) const; // all 16 bytes
    bool operator!=(const CNetAddress& other) const { return !(*this == other); }
};
static_assert(sizeof(CNetAddress) == 16, "the system's IPv4 socket address");
