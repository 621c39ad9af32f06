/*
 * Wraps the Linux IPv4 socket calls and getaddrinfo so that each operation answers with 0 or an
 * error number in the Windows numbering. A failing call hands its errno or lookup code to the
 * mapping tables, and Fail then keeps the result in a per-thread variable that SocketLastError
 * reads. A success leaves that variable as it was, so it means something only straight after a
 * failure. Addresses reach the system without conversion, because Ipv4SocketAddress already has
 * the layout of sockaddr_in.
 */
#include "platform/sockets/Sockets.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

namespace platform
{

// AsSockaddr's cast and the sizeof passed to bind, connect and sendto rest on this match. A moved
// or resized field stops the build here instead of sending wrong addresses.
static_assert(sizeof(sockaddr_in) == sizeof(Ipv4SocketAddress) &&
                  offsetof(sockaddr_in, sin_family) == offsetof(Ipv4SocketAddress, family) &&
                  offsetof(sockaddr_in, sin_port) == offsetof(Ipv4SocketAddress, port) &&
                  offsetof(sockaddr_in, sin_addr) == offsetof(Ipv4SocketAddress, address) && AF_INET == 2,
              "Ipv4SocketAddress has the layout of sockaddr_in");

namespace
{

// Written by Fail alone. The mapping functions can be called on their own without touching it.
thread_local std::uint32_t t_LastError = 0;

struct ErrnoRow
{
    int error;
    std::uint32_t socketError;
};
// SocketErrorFromErrno takes the first row that matches. Several errno values share one number
// (EACCES and EPERM both give 10013), so the mapping cannot be turned back into an errno.
const ErrnoRow kErrnoErrors[] = {
    {EINTR, SocketErrorInterrupted},
    {EBADF, SocketErrorBadHandle},
    {EACCES, SocketErrorAccess},
    {EPERM, SocketErrorAccess},
    {EFAULT, SocketErrorFault},
    {EINVAL, SocketErrorInvalid},
    {EMFILE, SocketErrorTooManyOpen},
    {ENFILE, SocketErrorTooManyOpen},
    {EAGAIN, SocketErrorWouldBlock}, // EWOULDBLOCK too: the same number on Linux
    {EINPROGRESS, SocketErrorInProgress},
    {EALREADY, SocketErrorAlready},
    {ENOTSOCK, SocketErrorNotSocket},
    {EDESTADDRREQ, SocketErrorDestinationRequired},
    {EMSGSIZE, SocketErrorMessageSize},
    {EPROTOTYPE, SocketErrorProtocolType},
    {ENOPROTOOPT, SocketErrorNoProtocolOption},
    {EPROTONOSUPPORT, SocketErrorProtocolNotSupported},
    {ESOCKTNOSUPPORT, SocketErrorTypeNotSupported},
    {EOPNOTSUPP, SocketErrorOperationNotSupported},
    {EPFNOSUPPORT, SocketErrorFamilyNotSupported},
    {EAFNOSUPPORT, SocketErrorAddressFamilyNotSupported},
    {EADDRINUSE, SocketErrorAddressInUse},
    {EADDRNOTAVAIL, SocketErrorAddressNotAvailable},
    {ENETDOWN, SocketErrorNetworkDown},
    {ENETUNREACH, SocketErrorNetworkUnreachable},
    {ENETRESET, SocketErrorNetworkReset},
    {ECONNABORTED, SocketErrorConnectionAborted},
    {ECONNRESET, SocketErrorConnectionReset},
    {ENOBUFS, SocketErrorNoBuffers},
    {ENOMEM, SocketErrorNoBuffers},
    {EISCONN, SocketErrorIsConnected},
    {ENOTCONN, SocketErrorNotConnected},
    {ESHUTDOWN, SocketErrorShutDown},
    {EPIPE, SocketErrorShutDown},
    {ETOOMANYREFS, SocketErrorTooManyReferences},
    {ETIMEDOUT, SocketErrorTimedOut},
    {ECONNREFUSED, SocketErrorConnectionRefused},
    {ELOOP, SocketErrorLoop},
    {ENAMETOOLONG, SocketErrorNameTooLong},
    {EHOSTDOWN, SocketErrorHostDown},
    {EHOSTUNREACH, SocketErrorHostUnreachable},
    {ENOTEMPTY, SocketErrorNotEmpty},
    {EUSERS, SocketErrorTooManyUsers},
    {EDQUOT, SocketErrorQuota},
    {ESTALE, SocketErrorStale},
    {EREMOTE, SocketErrorRemote},
};

struct LookupRow
{
    int lookupError;
    std::uint32_t socketError;
};
// EAI_SYSTEM has no row: SocketErrorFromLookup sends it to the errno table before searching here.
const LookupRow kLookupErrors[] = {
    {EAI_NONAME, SocketErrorHostNotFound},
    {EAI_AGAIN, SocketErrorTryAgain},
    {EAI_FAIL, SocketErrorNoRecovery},
    {EAI_NODATA, SocketErrorNoData},
    {EAI_ADDRFAMILY, SocketErrorNoData}, // the name exists, without an IPv4 address
    {EAI_MEMORY, SocketErrorNoBuffers},
    {EAI_FAMILY, SocketErrorAddressFamilyNotSupported},
    {EAI_SOCKTYPE, SocketErrorTypeNotSupported},
    {EAI_SERVICE, SocketErrorTypeNotSupported},
};

// Hands the number back so that a caller can record and return a failure in one statement.
std::uint32_t Fail(std::uint32_t error)
{
    t_LastError = error;
    return error;
}

// Must come right after the failed call, since another system or library call in between may
// change errno.
std::uint32_t FailErrno() { return Fail(SocketErrorFromErrno(errno)); }

const sockaddr* AsSockaddr(const Ipv4SocketAddress& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

} // namespace

std::uint32_t SocketErrorFromErrno(int error)
{
    for (const ErrnoRow& row : kErrnoErrors)
        if (row.error == error)
            return row.socketError;
    // ENOENT, for example, has no row and comes back as 2.
    return static_cast<std::uint32_t>(error);
}

// The error argument counts only with EAI_SYSTEM; for other lookup codes errno says nothing about
// the failure.
std::uint32_t SocketErrorFromLookup(int lookupError, int error)
{
    if (lookupError == EAI_SYSTEM)
        return SocketErrorFromErrno(error);
    for (const LookupRow& row : kLookupErrors)
        if (row.lookupError == lookupError)
            return row.socketError;
    // Any code without a row ends here, EAI_BADFLAGS for example. So would 0, which is why this is
    // called only after a failed lookup.
    return SocketErrorNoRecovery;
}

std::uint32_t SocketLastError() { return t_LastError; }

Ipv4SocketAddress MakeIpv4SocketAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                        std::uint16_t port)
{
    Ipv4SocketAddress address;
    // Port 80 is 0x0050 and is stored as 0x5000, which lies in memory as the bytes 00 50.
    address.port = HostToNet16(port);
    address.address = HostToNet32(static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
                                  static_cast<std::uint32_t>(c) << 8 | d);
    return address;
}

std::uint32_t SocketOpen(SocketKind kind, SocketHandle& r_socket)
{
    const int type = kind == SocketStream ? SOCK_STREAM : SOCK_DGRAM;
    // Close-on-exec is set in the same call, so a fork and exec on another thread cannot inherit
    // the descriptor in between.
    r_socket = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (r_socket >= 0)
        return SocketOk;
    r_socket = kNoSocket;
    return FailErrno();
}

std::uint32_t SocketBind(SocketHandle socket, const Ipv4SocketAddress& local)
{
    return bind(socket, AsSockaddr(local), sizeof local) == 0 ? SocketOk : FailErrno();
}

std::uint32_t SocketSetLinger(SocketHandle socket, bool on, std::uint16_t seconds)
{
    const linger value = {on ? 1 : 0, seconds};
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? SocketOk : FailErrno();
}

std::uint32_t SocketSetDebug(SocketHandle socket, std::uint32_t value)
{
    const int flag = static_cast<int>(value);
    return setsockopt(socket, SOL_SOCKET, SO_DEBUG, &flag, sizeof flag) == 0 ? SocketOk : FailErrno();
}

std::uint32_t SocketSetNonBlocking(SocketHandle socket, bool on)
{
    // F_SETFL replaces the status flags as a whole, so the current ones are read first and only
    // O_NONBLOCK is changed.
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0)
        return FailErrno();
    const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(socket, F_SETFL, wanted) == 0 ? SocketOk : FailErrno();
}

std::uint32_t SocketConnect(SocketHandle socket, const Ipv4SocketAddress& remote)
{
    if (connect(socket, AsSockaddr(remote), sizeof remote) == 0)
        return SocketOk;
    // The errno table would turn EINPROGRESS into 10036, but callers expect 10035 here, so this
    // case is picked out before the table is used.
    return errno == EINPROGRESS ? Fail(SocketErrorWouldBlock) : FailErrno();
}

std::uint32_t SocketSendTo(SocketHandle socket, const void* data, std::size_t size,
                           const Ipv4SocketAddress& remote, std::size_t& r_sent)
{
    // Cleared first, so that a failure leaves 0 here.
    r_sent = 0;
    ssize_t sent;
    // An interrupted send has taken no bytes, so repeating it cannot send data twice. MSG_NOSIGNAL
    // turns a SIGPIPE into EPIPE, which the table reports as SocketErrorShutDown.
    do
        sent = sendto(socket, data, size, MSG_NOSIGNAL, AsSockaddr(remote), sizeof remote);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return FailErrno();
    r_sent = static_cast<std::size_t>(sent);
    return SocketOk;
}

std::uint32_t SocketShutdownSend(SocketHandle socket)
{
    // Ends only the sending half; the descriptor stays open until SocketClose.
    return shutdown(socket, SHUT_WR) == 0 ? SocketOk : FailErrno();
}

std::uint32_t SocketClose(SocketHandle& socket)
{
    if (socket == kNoSocket)
        return SocketOk;
    // The descriptor is gone even when close reports an error (Linux never retries it).
    const int result = close(socket);
    // Cleared whatever close answered: the number may soon belong to another descriptor, and a
    // second close would hit that one.
    socket = kNoSocket;
    return result == 0 || errno == EINTR ? SocketOk : FailErrno();
}

// Only reads the list, which the caller still has to free. A null list gives an empty result.
std::vector<Ipv4SocketAddress> DistinctIpv4Addresses(const addrinfo* answer)
{
    std::vector<Ipv4SocketAddress> addresses;
    for (const addrinfo* entry = answer; entry; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET || entry->ai_addrlen != sizeof(sockaddr_in) || !entry->ai_addr)
            continue;
        Ipv4SocketAddress address;
        // Already in network byte order, so it is copied without a swap; the port keeps its
        // default of 0.
        address.address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        // Comparing the address is enough, as family and port are the same in every entry built
        // here.
        const bool seen = std::find_if(addresses.begin(), addresses.end(), [&](const Ipv4SocketAddress& a) {
                              return a.address == address.address;
                          }) != addresses.end();
        if (!seen)
            addresses.push_back(address);
    }
    return addresses;
}

std::uint32_t ResolveHostIpv4(const std::string& name, std::vector<Ipv4SocketAddress>& r_addresses)
{
    if (name.empty())
        return Fail(SocketErrorHostNotFound);
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    // errno is read at once because SocketErrorFromLookup needs it for EAI_SYSTEM.
    if (lookup != 0)
        return Fail(SocketErrorFromLookup(lookup, errno));
    std::vector<Ipv4SocketAddress> addresses = DistinctIpv4Addresses(found);
    // The addresses are copies, so the resolver's list can go before they are used.
    freeaddrinfo(found);
    // A lookup can succeed and still leave nothing after the filtering, which counts as a failure
    // with the caller's vector untouched.
    if (addresses.empty())
        return Fail(SocketErrorNoData);
    r_addresses = std::move(addresses);
    return SocketOk;
}

} // namespace platform
