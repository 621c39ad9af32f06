// The socket layer on 127.0.0.1: error texts, binding past ports in use, non-blocking connects,
// datagrams and partial sends, and the exception of the layer.
#include "net/NetSystem.h"

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using platform::SocketHandle;

namespace
{

// Returns what the log holds and empties it. The text is copied before the clear because
// GetPrimaryText gives a reference. Tests call it once to drop earlier lines, then again to
// compare what their own steps wrote.
std::string TakeLog()
{
    const CClassicString& text = CClassicLog::GetPrimaryText();
    std::string seen(text.Text(), text.Length());
    CClassicLog::ClearPrimaryText();
    return seen;
}

// A POSIX socket of the test's own, closed at the end.
struct CPeer
{
    // -1 means there is no descriptor; the destructor then closes nothing.
    int fd = -1;
    explicit CPeer(int type) : fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    // The bool is not read. It separates this constructor from the one above, which would take a
    // lone int as a socket type and open a new socket.
    CPeer(int adopted, bool) : fd(adopted) {} // takes over a descriptor
    ~CPeer()
    {
        if (fd >= 0)
            close(fd);
    }
    // Two copies would close the same descriptor number twice.
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    // Binds to address:port (0: any free one); the bound port, or 0.
    u16 Bind(u32 address, u16 port)
    {
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(address);
        at.sin_port = htons(port);
        socklen_t size = sizeof at;
        // The same structure serves both calls: bind reads the wanted port, then getsockname
        // overwrites it with the bound one, so a request for port 0 yields the number the system
        // chose. A failure of either call gives 0, which no bound socket reports.
        if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return 0;
        return ntohs(at.sin_port);
    }
};

u16 LocalPort(int fd)
{
    sockaddr_in at = {};
    socklen_t size = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    return ntohs(at.sin_port);
}

CNetAddress Loopback(u16 port)
{
    CNetAddress address;
    address.Set(127, 0, 0, 1, port);
    return address;
}

CClassicMemoryBuffer& Fill(CClassicMemoryBuffer& buffer, const std::string& bytes)
{
    buffer.Clear();
    buffer.Write(bytes.data(), u32(bytes.size()));
    return buffer;
}

// Waits up to 10 seconds. A listener becomes readable when a connection waits to be accepted, and
// a stream also at its end; a timeout or a failed poll gives false.
bool WaitReadable(int fd)
{
    pollfd one = {fd, POLLIN, 0};
    return poll(&one, 1, 10000) == 1;
}

// A listener on 127.0.0.1, a socket of the layer connecting to it (with the given send buffer,
// 0: the system's), and the listener's end of the connection.
struct CConnection
{
    CPeer listener{SOCK_STREAM};
    // Initialized from listener, so it must stay declared after it.
    u16 listening = listener.Bind(INADDR_LOOPBACK, 0);
    CNetTcpConnectedSocket tcp;
    SocketHandle handle = -1;
    std::unique_ptr<CPeer> accepted;

    explicit CConnection(int sendBuffer = 0)
    {
        EXPECT_EQ(listen(listener.fd, 4), 0);
        u16 port = 0;
        EXPECT_EQ(tcp.Open(0, port), 1u);
        // Set between Open and Connect, so that the connection starts out with the small buffer.
        if (sendBuffer)
            setsockopt(tcp.m_Socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // Connect gives the descriptor twice, as its result and through handle. The listener's
        // backlog lets the system complete the connection before accept4 is called.
        EXPECT_EQ(tcp.Connect(handle, Loopback(listening)), tcp.m_Socket); // at once, before the peer accepts
        EXPECT_EQ(handle, tcp.m_Socket);
        // accept4 would block on this listener, so the poll bounds the wait. After a timeout
        // accepted stays null, which is why the tests assert it before using it.
        if (WaitReadable(listener.fd))
            accepted = std::make_unique<CPeer>(accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC), true);
        EXPECT_TRUE(accepted && accepted->fd >= 0);
    }
};

} // namespace

TEST(CNetSystem, error_texts_name_the_windows_socket_errors)
{
    struct Case
    {
        u32 code;
        const char* text;
    };
    // Unnamed codes are printed in lower-case hexadecimal: 10106 is 0x277a. The blank after \xB0
    // also ends the escape, which would otherwise take in the hex digits that follow.
    const Case cases[] = {
        {10093, "WinSock error WinSock not initilized\n"},
        {10054, "WinSock error WSAECONNRESET\n"},
        {10067, "WinSock error WSAEPROCLIM\n"},
        {10110, "WinSock error WSA_E_NO_MORE\n"},
        {11004, "WinSock error WSANO_DATA\n"},
        {11001, "WinSock error No such host.\n"},
        {10013, "WinSock error The requested address is a broadcast address, but the appropriate flag was not set\n"},
        {10035, "WinSock error The operation requested would block a non blocking socket\n"},
        {10106, "WinSock error Erreur WinSock inconnue n\xB0 277a\n"}, // not among the named codes
        {0x1234, "WinSock error Erreur WinSock inconnue n\xB0 1234\n"},
    };
    for (const Case& c : cases)
    {
        const CClassicString text = CNetSystem::GetErrorText(c.code);
        EXPECT_EQ(std::string(text.Text(), text.Length()), c.text) << c.code;
    }

    // 0: the calling thread's last error.
    TakeLog();
    // A socket never opened makes Connect fail on a bad descriptor, which sets the thread's last
    // error. The text for 0 has to be read right after that, before another call can change the
    // error.
    CNetTcpConnectedSocket none;
    SocketHandle handle = -1;
    EXPECT_THROW(none.Connect(handle, Loopback(1)), CNetSystem::CNetSystemError);
    EXPECT_STREQ(CNetSystem::GetErrorText(0).Text(), "WinSock error WSAEBADF\n");
    // The log line puts the method's name in front and ends in \r\n, where the error text itself
    // ends in \n.
    EXPECT_EQ(TakeLog(), "CNetTcpConnectedSocket::Connect: WinSock error WSAEBADF\r\n");
}

TEST(CNetTcpConnectedSocket, binds_the_next_free_port_and_keeps_it_for_the_next_open)
{
    CPeer holder(SOCK_STREAM);
    // Held on all local addresses, so the port conflicts whichever address the layer binds to.
    const u16 held = holder.Bind(INADDR_ANY, 0);
    ASSERT_NE(held, 0);
    // There must be at least one higher port for the search to move on to.
    ASSERT_LT(held, 0xFFFF);

    CNetTcpConnectedSocket tcp;
    // In and out: Open starts looking at this port and stores the one it got. With 40000 held it
    // stores 40001, or a later one if that is taken too.
    u16 port = held;
    ASSERT_EQ(tcp.Open(0, port), 1u);
    EXPECT_GT(port, held);
    EXPECT_EQ(LocalPort(tcp.m_Socket), port);
    linger value = {};
    socklen_t size = sizeof value;
    ASSERT_EQ(getsockopt(tcp.m_Socket, SOL_SOCKET, SO_LINGER, &value, &size), 0);
    // Lingering on with a time of 0 makes close drop unsent data and reset the connection instead
    // of waiting.
    EXPECT_EQ(value.l_onoff, 1);
    EXPECT_EQ(value.l_linger, 0);
    // Status flags and descriptor flags are separate sets, hence F_GETFL for the first and F_GETFD
    // for the second.
    EXPECT_TRUE(fcntl(tcp.m_Socket, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(tcp.m_Socket, F_GETFD) & FD_CLOEXEC);

    // Opening again lets go of the port held so far.
    const u16 first = port;
    u16 next = u16(first + 1);
    ASSERT_EQ(tcp.Open(0, next), 1u);
    // That a foreign socket can bind to the first port proves that the second Open closed the old
    // descriptor.
    CPeer taker(SOCK_STREAM);
    EXPECT_EQ(taker.Bind(INADDR_ANY, first), first);

    // A debug value other than 0 is asked for; where the system refuses it, that is only logged.
    CNetTcpConnectedSocket debug;
    u16 any = 0;
    EXPECT_EQ(debug.Open(1, any), 1u);
    TakeLog();

    tcp.Close();
    // Close resets the member to -1, which turns the repeated Close and the Shutdown below into
    // calls without effect.
    EXPECT_EQ(tcp.m_Socket, -1);
    tcp.Close();    // nothing for -1
    tcp.Shutdown(); // nothing for -1
}

TEST(CNetTcpConnectedSocket, stops_at_the_last_port_instead_of_wrapping)
{
    CPeer holder(SOCK_STREAM);
    holder.Bind(INADDR_ANY, 0xFFFF); // fails only when someone else holds it: in use either way
    TakeLog();
    CNetTcpConnectedSocket tcp;
    u16 port = 0xFFFF;
    // There is no port after 0xFFFF. Adding one in 16 bits would give 0, which asks the system for
    // a free port and would wrongly succeed.
    EXPECT_EQ(tcp.Open(0, port), 0u);
    EXPECT_EQ(port, 0xFFFF);
    EXPECT_NE(tcp.m_Socket, -1); // kept for Close
    EXPECT_EQ(TakeLog(), "CNetTcpConnectedSocket::Open: WinSock error WSAEADDRINUSE\r\n");
}

TEST(CNetTcpConnectedSocket, connects_without_waiting_and_throws_when_it_cannot_start)
{
    CConnection connection;
    ASSERT_TRUE(connection.accepted);
    CNetTcpConnectedSocket& tcp = connection.tcp;
    CPeer& accepted = *connection.accepted;
    SocketHandle handle = -1;
    // Shutdown ends the sending direction while the descriptor stays open. The peer sees this as
    // readable with a read of 0 bytes.
    tcp.Shutdown(); // the peer reads the end of the stream
    char byte;
    ASSERT_TRUE(WaitReadable(accepted.fd));
    EXPECT_EQ(read(accepted.fd, &byte, 1), 0);

    tcp.Close();
    try
    {
        // The socket was closed above, so the connect cannot start even though the listener still
        // exists.
        tcp.Connect(handle, Loopback(connection.listening));
        ADD_FAILURE() << "no exception";
    }
    catch (const CNetSystem::CNetSystemError& error)
    {
        // The checks go through a copy, so they also show that code and text survive copying. The
        // text is just the name of the method and the code is 0; the system's reason goes to the
        // log.
        const CNetSystem::CNetSystemError copy = error;
        EXPECT_EQ(copy.m_Code, 0u);
        EXPECT_STREQ(copy.m_Text.Text(), "CNetTcpConnectedSocket::Connect");
    }
    TakeLog();
}

TEST(CNetUDP, sends_whole_datagrams_and_throws_on_a_bad_handle)
{
    TakeLog();
    CPeer receiver(SOCK_DGRAM);
    const u16 port = receiver.Bind(INADDR_LOOPBACK, 0);
    SocketHandle udp = platform::kNoSocket;
    ASSERT_EQ(platform::SocketOpen(platform::SocketDatagram, udp), 0u);
    CClassicMemoryBuffer buffer;
    // The length is given because of the zero in the middle: 3 + 1 + 8 = 12 bytes. Without it the
    // string would end after "one".
    const std::string message("one\0datagram", 12);
    EXPECT_EQ(CNetUDP::SendTo(udp, Loopback(port), Fill(buffer, message)), 0u);
    ASSERT_TRUE(WaitReadable(receiver.fd));
    char got[64];
    EXPECT_EQ(recv(receiver.fd, got, sizeof got, 0), ssize_t(message.size()));
    EXPECT_EQ(std::string(got, message.size()), message);
    // An empty buffer sends no datagram and gives 2, the same result as a full send buffer,
    // without an exception.
    EXPECT_EQ(CNetUDP::SendTo(udp, Loopback(port), Fill(buffer, "")), 2u); // nothing went
    platform::SocketClose(udp);

    try
    {
        CNetUDP::SendTo(platform::kNoSocket, Loopback(port), Fill(buffer, "x"));
        ADD_FAILURE() << "no exception";
    }
    catch (const CNetSystem::CNetSystemError& error)
    {
        EXPECT_EQ(error.m_Code, 0u);
        EXPECT_STREQ(error.m_Text.Text(), "CNetUDP::SendTo");
    }
    // The log was emptied at the start, so this also shows that the successful and the empty send
    // wrote nothing.
    EXPECT_EQ(TakeLog(), "CNetUDP::SendTo: WinSock error WSAEBADF\r\n");
}

TEST(CNetUDP, a_full_send_buffer_gives_2_and_a_reset_peer_throws_without_a_signal)
{
    const int small = 4096;
    CConnection connection(small);
    ASSERT_TRUE(connection.accepted);
    CPeer& peer = *connection.accepted; // never reads
    const SocketHandle handle = connection.handle;
    const u16 listening = connection.listening;
    setsockopt(peer.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    pollfd writable = {handle, POLLOUT, 0};
    // The connect does not wait, so the socket has to become writable before the first send.
    ASSERT_EQ(poll(&writable, 1, 10000), 1);

    // A stream socket takes what fits; the address is not used.
    TakeLog();
    CClassicMemoryBuffer buffer;
    // One mebibyte is far more than the small buffers hold, so a single send cannot pass all of it
    // on. Since the peer never reads, the loop must meet a result other than 0 well before its 100
    // rounds are over.
    Fill(buffer, std::string(1 << 20, 'z'));
    u32 result = 0;
    for (int i = 0; i < 100 && result == 0; ++i)
        result = CNetUDP::SendTo(handle, Loopback(listening), buffer);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(CNetUDP::SendTo(handle, Loopback(listening), buffer), 2u); // full: nothing goes
    // A full buffer is an ordinary result and leaves no log line.
    EXPECT_EQ(TakeLog(), "");

    // The peer aborts the connection; sending on fails and the process lives on.
    const linger abort = {1, 0};
    // Lingering on with 0 seconds makes the close below send a reset instead of an orderly end.
    setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(peer.fd);
    // Keeps the destructor of CPeer from closing the number again, which by then may belong to
    // another descriptor.
    peer.fd = -1;
    bool thrown = false;
    // The reset may take a moment to arrive, so sending is retried every 10 ms, for about 5
    // seconds at most. A SIGPIPE raised by such a send would end the test program before the
    // check.
    for (int i = 0; i < 500 && !thrown; ++i)
    {
        try
        {
            CNetUDP::SendTo(handle, Loopback(listening), buffer);
            usleep(10000);
        }
        catch (const CNetSystem::CNetSystemError&)
        {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    TakeLog();
}

TEST(CNetSystem, resolves_localhost_and_leaves_the_list_on_a_failure)
{
    CFastBuffer<CNetAddress> found;
    ASSERT_EQ(CNetSystem::ResolveHost("localhost", found), 1u);
    ASSERT_GE(found.m_Count, 1u);
    CClassicString text;
    EXPECT_STREQ(found[0].ToString(text, true), "127.0.0.1");
    // 2 is the value of AF_INET.
    EXPECT_EQ(found[0].family, 2u);

    struct CRefuse
    {
        // A static member function has a plain function's address, which NetSetResolveFunction
        // takes.
        static u32 Resolve(const std::string&, std::vector<platform::Ipv4SocketAddress>&)
        {
            return platform::SocketErrorHostNotFound;
        }
    };
    NetSetResolveFunction(&CRefuse::Resolve);
    TakeLog();
    const u32 count = found.m_Count;
    EXPECT_EQ(CNetSystem::ResolveHost("nowhere", found), 0u);
    // Taken out again before the checks, so that later lookups do not go through CRefuse.
    NetSetResolveFunction(nullptr);
    EXPECT_EQ(found.m_Count, count);
    EXPECT_EQ(TakeLog(), "CNetSystem::ResolveHost: WinSock error No such host.\r\n");
}
