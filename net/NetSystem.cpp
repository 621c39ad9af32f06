/*
 * Wraps the platform's socket calls for sending: looking up a host, opening and connecting a TCP
 * socket, and sending UDP datagrams. ResolveHost supplies the addresses that Connect and SendTo
 * take, with the port left for the caller to fill in. A TCP socket goes through Open, Connect,
 * Shutdown and Close in that order, and can be opened again afterwards. Failures pass through
 * LogFailure, which gets its wording from GetErrorText.
 */
#include "net/NetSystem.h"

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

using namespace platform;

namespace
{

struct ErrorName
{
    u32 code;
    const char* name;
};

// Sorted by code; a code not listed (10106 among them) reads as unknown.
const ErrorName s_ErrorNames[] = {
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10013, "The requested address is a broadcast address, but the appropriate flag was not set"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "The operation requested would block a non blocking socket"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WinSock not initilized"},
    {10101, "WSAEDISCON"},
    {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"},
    {10105, "WSAEINVALIDPROVIDER"},
    {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"},
    {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"},
    {10112, "WSAEREFUSED"},
    {11001, "No such host."},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
};

// While null, ResolveHost uses the platform's own lookup.
NetResolveFunction s_Resolve = nullptr;

// "<operation>: WinSock error <name>" on the main flush.
void LogFailure(const char* operation, u32 code)
{
    CClassicString text = CNetSystem::GetErrorText(code);
    // GetErrorText ends its text with a newline, which would split the log line before its own
    // line end.
    text.TrimRight("\n");
    ClassicLogLine.Truncate(0);
    ClassicLogLine << operation << ": " << text << "\r\n";
    CClassicLog::Get().Flush();
}

} // namespace

// Code 0 is replaced by the thread's last socket error, so it has to be asked for before another
// socket call changes that.
CClassicString CNetSystem::GetErrorText(u32 code)
{
    if (code == 0)
        code = SocketLastError();
    CClassicString name;
    for (const ErrorName& row : s_ErrorNames)
        if (row.code == code)
            name = row.name;
    if (name.IsEmpty())
        name.Format("Erreur WinSock inconnue n\xB0 %x", code);
    CClassicString text;
    text.Format("WinSock error %s\n", name.Text());
    return text;
}

void NetSetResolveFunction(NetResolveFunction function)
{
    s_Resolve = function;
}

u32 CNetSystem::ResolveHost(const CClassicStringView& name, CFastBuffer<CNetAddress>& r_addresses)
{
    std::vector<Ipv4SocketAddress> found;
    // The view carries its own length and need not end in a zero, so the name is copied by length.
    const std::string text(name.m_Text, name.m_Length);
    const u32 error = s_Resolve ? s_Resolve(text, found) : ResolveHostIpv4(text, found);
    if (error != SocketOk)
    {
        LogFailure("CNetSystem::ResolveHost", error);
        return 0;
    }
    // Cleared only once the lookup has succeeded, so a failed one leaves the caller's earlier
    // addresses in place.
    r_addresses.m_Count = 0;
    for (const Ipv4SocketAddress& address : found)
    {
        CNetAddress entry;
        entry.address = address.address;
        r_addresses.Add(entry);
    }
    return r_addresses.m_Count ? 1 : 0;
}

// Each step runs only if the one before it succeeded, so error holds the first failure when the
// end is reached.
u32 CNetTcpConnectedSocket::Open(u32 debugValue, u16& ioPort)
{
    Close();
    u32 error = SocketOpen(SocketStream, m_Socket);
    if (error != SocketOk)
    {
        LogFailure("CNetTcpConnectedSocket::Open", error);
        return 0;
    }
    for (;;)
    {
        error = SocketBind(m_Socket, MakeIpv4SocketAddress(0, 0, 0, 0, ioPort));
        // Only a port in use moves the search on: if 2350 and 2351 are taken, 2352 is bound and
        // left in ioPort. Stopping at 0xFFFF keeps the u16 from wrapping to 0, which would ask the
        // system for an arbitrary port.
        if (error != SocketErrorAddressInUse || ioPort == 0xFFFF)
            break;
        ++ioPort; // the next open starts from the port that finally bound
    }
    if (error == SocketOk)
        error = SocketSetLinger(m_Socket, true, 0);
    if (error == SocketOk && debugValue != 0)
    {
        const u32 debug = SocketSetDebug(m_Socket, debugValue);
        // A refusal for lack of rights leaves error at SocketOk and Open goes on; any other
        // failure of the option makes Open fail.
        if (debug == SocketErrorAccess)
            LogFailure("CNetTcpConnectedSocket::Open", debug);
        else
            error = debug;
    }
    if (error == SocketOk)
        error = SocketSetNonBlocking(m_Socket, true);
    if (error != SocketOk)
    {
        LogFailure("CNetTcpConnectedSocket::Open", error);
        return 0;
    }
    return 1;
}

SocketHandle CNetTcpConnectedSocket::Connect(SocketHandle& r_socket, const CNetAddress& remote)
{
    const u32 error = SocketConnect(m_Socket, remote);
    // On a non-blocking socket, would-block means that the connection is under way, not that it
    // failed. A return from here therefore does not prove that the peer has answered.
    if (error != SocketOk && error != SocketErrorWouldBlock)
    {
        LogFailure("CNetTcpConnectedSocket::Connect", error);
        throw CNetSystem::CNetSystemError(0, "CNetTcpConnectedSocket::Connect");
    }
    // Set only when nothing was thrown. This object still owns the handle and closes it, so the
    // caller must not close it as well.
    r_socket = m_Socket;
    return r_socket;
}

// A failure is only logged, and the handle stays open either way until Close.
void CNetTcpConnectedSocket::Shutdown()
{
    if (m_Socket == kNoSocket)
        return;
    const u32 error = SocketShutdownSend(m_Socket);
    if (error != SocketOk)
        LogFailure("CNetTcpConnectedSocket::Shutdown", error);
}

// Open and the destructor come here too, so it also runs on objects that hold no handle.
void CNetTcpConnectedSocket::Close()
{
    SocketClose(m_Socket);
}

// With 512 bytes in the buffer, 512 sent gives 0, while 300 sent or a would-block answer gives 2.
// An empty buffer also gives 2, since sent has to be above zero.
u32 CNetUDP::SendTo(SocketHandle socket, const CNetAddress& remote, const CClassicMemoryBuffer& buffer)
{
    const u32 size = buffer.GetSize();
    std::size_t sent = 0;
    const u32 error = SocketSendTo(socket, buffer.GetData(), size, remote, sent);
    if (error == SocketOk)
        return sent == size && sent > 0 ? 0 : 2;
    if (error == SocketErrorWouldBlock)
        return 2;
    LogFailure("CNetUDP::SendTo", error);
    throw CNetSystem::CNetSystemError(0, "CNetUDP::SendTo");
}
