// The sending side of IPv4 sockets, in the shape of the Windows socket functions that the engine's
// socket layer is written against: stream and datagram sockets, bind, connect, send-to, linger, the
// debug option, non-blocking mode, shutdown, close, host-name lookup and byte order. There is no
// receiving call, and nothing to start up or clean up.
//
// Every call returns 0 or a Windows socket error number (below), which the engine's error texts
// name; the calling thread's last failure is also kept (SocketLastError), as Windows keeps it.
// Every socket is close-on-exec, and no send raises SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct addrinfo;

namespace platform
{

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// The Windows socket error numbers. An errno value without a counterpart comes back unchanged
// (always below 10000).
enum SocketError : std::uint32_t
{
    SocketOk = 0,
    SocketErrorInterrupted = 10004,
    SocketErrorBadHandle = 10009,
    SocketErrorAccess = 10013,             // also a privileged option, or a broadcast without the flag
    SocketErrorFault = 10014,
    SocketErrorInvalid = 10022,
    SocketErrorTooManyOpen = 10024,
    SocketErrorWouldBlock = 10035,         // also a non-blocking connect under way
    SocketErrorInProgress = 10036,
    SocketErrorAlready = 10037,
    SocketErrorNotSocket = 10038,
    SocketErrorDestinationRequired = 10039,
    SocketErrorMessageSize = 10040,
    SocketErrorProtocolType = 10041,
    SocketErrorNoProtocolOption = 10042,
    SocketErrorProtocolNotSupported = 10043,
    SocketErrorTypeNotSupported = 10044,
    SocketErrorOperationNotSupported = 10045,
    SocketErrorFamilyNotSupported = 10046,
    SocketErrorAddressFamilyNotSupported = 10047,
    SocketErrorAddressInUse = 10048,
    SocketErrorAddressNotAvailable = 10049,
    SocketErrorNetworkDown = 10050,
    SocketErrorNetworkUnreachable = 10051,
    SocketErrorNetworkReset = 10052,
    SocketErrorConnectionAborted = 10053,
    SocketErrorConnectionReset = 10054,
    SocketErrorNoBuffers = 10055,          // also out of memory
    SocketErrorIsConnected = 10056,
    SocketErrorNotConnected = 10057,
    SocketErrorShutDown = 10058,           // also a send after the sending side closed
    SocketErrorTooManyReferences = 10059,
    SocketErrorTimedOut = 10060,
    SocketErrorConnectionRefused = 10061,
    SocketErrorLoop = 10062,
    SocketErrorNameTooLong = 10063,
    SocketErrorHostDown = 10064,
    SocketErrorHostUnreachable = 10065,
    SocketErrorNotEmpty = 10066,
    SocketErrorTooManyUsers = 10068,
    SocketErrorQuota = 10069,
    SocketErrorStale = 10070,
    SocketErrorRemote = 10071,
    SocketErrorHostNotFound = 11001,
    SocketErrorTryAgain = 11002,
    SocketErrorNoRecovery = 11003,
    SocketErrorNoData = 11004,
};

// Network byte order is big-endian; this machine is little-endian (x86-64).
constexpr std::uint16_t HostToNet16(std::uint16_t value)
{
    return static_cast<std::uint16_t>(value << 8 | value >> 8);
}
constexpr std::uint32_t HostToNet32(std::uint32_t value)
{
    return static_cast<std::uint32_t>(HostToNet16(static_cast<std::uint16_t>(value))) << 16 |
           HostToNet16(static_cast<std::uint16_t>(value >> 16));
}
constexpr std::uint16_t NetToHost16(std::uint16_t value) { return HostToNet16(value); }
constexpr std::uint32_t NetToHost32(std::uint32_t value) { return HostToNet32(value); }
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte-order helpers swap");

// An IPv4 socket address in the system's own 16-byte form, which the engine's address value keeps
// so that it passes as it is.
struct Ipv4SocketAddress
{
    std::uint16_t family = 2;  // AF_INET
    std::uint16_t port = 0;    // network byte order
    std::uint32_t address = 0; // network byte order: the first octet first in memory
    std::uint8_t zero[8] = {};
};
static_assert(sizeof(Ipv4SocketAddress) == 16, "the system's IPv4 socket address");

// a.b.c.d:port, the port in host order.
Ipv4SocketAddress MakeIpv4SocketAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                        std::uint16_t port);

enum SocketKind
{
    SocketStream,   // TCP
    SocketDatagram, // UDP
};

// A new IPv4 socket in r_socket (kNoSocket on failure).
std::uint32_t SocketOpen(SocketKind kind, SocketHandle& r_socket);
std::uint32_t SocketBind(SocketHandle socket, const Ipv4SocketAddress& local);
// Linger on with 0 seconds makes closing abort the connection at once.
std::uint32_t SocketSetLinger(SocketHandle socket, bool on, std::uint16_t seconds);
// The debug option (Windows' socket option 1). Linux lets only privileged processes set a
// non-zero value: others get SocketErrorAccess.
std::uint32_t SocketSetDebug(SocketHandle socket, std::uint32_t value);
std::uint32_t SocketSetNonBlocking(SocketHandle socket, bool on);
// On a non-blocking socket a connection under way answers SocketErrorWouldBlock, as on Windows.
std::uint32_t SocketConnect(SocketHandle socket, const Ipv4SocketAddress& remote);
// Sends one datagram (or, on a connected stream socket, bytes; the address is then ignored).
// r_sent: the bytes accepted, possibly fewer than size on a stream socket; 0 on failure, and
// SocketErrorWouldBlock when none could be taken now.
std::uint32_t SocketSendTo(SocketHandle socket, const void* data, std::size_t size,
                           const Ipv4SocketAddress& remote, std::size_t& r_sent);
std::uint32_t SocketShutdownSend(SocketHandle socket);
// Closes and sets the handle to kNoSocket; kNoSocket itself is left alone.
std::uint32_t SocketClose(SocketHandle& socket);

// The IPv4 addresses of a host name or numeric address, in the resolver's order, each once, with
// port 0. r_addresses is replaced only when the lookup succeeds. Blocks until the resolver answers.
std::uint32_t ResolveHostIpv4(const std::string& name, std::vector<Ipv4SocketAddress>& r_addresses);
// The IPv4 entries of a resolver answer (a getaddrinfo list), in its order, each address once:
// a hosts file listing a name for both 127.0.0.1 and ::1 answers 127.0.0.1 twice for IPv4.
std::vector<Ipv4SocketAddress> DistinctIpv4Addresses(const ::addrinfo* answer);

std::uint32_t SocketLastError(); // of the calling thread; 0 before any failure

// The mappings behind the calls: from errno, and from a getaddrinfo result (with errno for
// EAI_SYSTEM).
std::uint32_t SocketErrorFromErrno(int error);
std::uint32_t SocketErrorFromLookup(int lookupError, int error);

} // namespace platform
