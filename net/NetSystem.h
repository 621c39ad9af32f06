// The socket layer: host-name lookup into IPv4 socket addresses, a TCP socket that binds the first
// free local port from a start value and connects without blocking, a UDP send and the names of
// the Windows socket error numbers. Only the sending side exists; nothing here receives.
//
// Connect and SendTo throw CNetSystem::CNetSystemError, carrying the operation's name; every
// other operation reports by its result. Each failed call logs its operation and error text (main
// flush). Main thread only; the sockets never block (the lookup does, until the resolver answers).
#pragma once

#include "net/NetAddress.h"
#include "platform/sockets/Sockets.h"
#include "utilities/ClassicArray.h"

#include <string>
#include <vector>

class CClassicMemoryBuffer;

class CNetSystem
{
public:
    // The one exception of the layer: code 0 and the name of the failing operation.
    class CNetSystemError
    {
    public:
        CNetSystemError(u32 code, const char* text) : m_Code(code), m_Text(text) {}

        u32 m_Code;
        CClassicString m_Text;
    };

    // "WinSock error " and the code's name, then "\n"; code 0: the calling thread's last error.
    static CClassicString GetErrorText(u32 code);
    // 1 with r_addresses replaced by the name's addresses (port 0, the resolver's order); 0, the
    // array unchanged, when the name does not resolve.
    static u32 ResolveHost(const CClassicStringView& name, CFastBuffer<CNetAddress>& r_addresses);
};

// Test seam: the lookup behind ResolveHost (platform::ResolveHostIpv4 when null). A replacement
// answers like it: 0 and the addresses, or a socket error number.
typedef u32 (*NetResolveFunction)(const std::string& name, std::vector<platform::Ipv4SocketAddress>& r_addresses);
void NetSetResolveFunction(NetResolveFunction function);

// A TCP socket of the sending side. Holds its handle (-1 for none) until Close or destruction;
// Connect lends the same handle to the caller.
class CNetTcpConnectedSocket
{
public:
    CNetTcpConnectedSocket() = default;
    ~CNetTcpConnectedSocket() { Close(); }
    CNetTcpConnectedSocket(const CNetTcpConnectedSocket&) = delete;
    CNetTcpConnectedSocket& operator=(const CNetTcpConnectedSocket&) = delete;

    // A non-blocking stream socket bound to 0.0.0.0 at ioPort, or at the next port up while ports
    // are in use (ioPort keeps the one bound; 65535 in use fails), lingering 0 s on close (closing
    // aborts the connection), with the debug option set when debugValue is not 0 (a refusal of it
    // is only logged: Linux allows it to privileged processes alone). Closes the handle held
    // before. 1, or 0 with the failed step logged; a handle made so far stays for Close.
    u32 Open(u32 debugValue, u16& ioPort);
    // Starts connecting; the handle goes to r_socket and is returned. Throws when the connection
    // cannot even start.
    platform::SocketHandle Connect(platform::SocketHandle& r_socket, const CNetAddress& remote);
    void Shutdown();                      // ends the sending direction; nothing for -1
    void Close();                         // the handle becomes -1; nothing for -1

    platform::SocketHandle m_Socket = platform::kNoSocket;
};

class CNetUDP
{
public:
    // The buffer's whole content as one datagram: 0 when all of it went, 2 when only part or
    // nothing could go now. Throws on any other failure.
    static u32 SendTo(platform::SocketHandle socket, const CNetAddress& remote, const CClassicMemoryBuffer& buffer);
};
