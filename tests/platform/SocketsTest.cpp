#include "platform/sockets/Sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace
{

// A handle of the service, closed at the end of the scope.
struct Owned
{
    // Stays kNoSocket until SocketOpen fills it. SocketClose puts kNoSocket back and accepts it,
    // so a test may close early and the destructor then has nothing to do.
    SocketHandle fd = kNoSocket;
    ~Owned() { SocketClose(fd); }
};

// The receiving side, which the service does not have: a plain socket of the test on 127.0.0.1
// and a free port; a stream one listens. Reads give up after 10 s.
class Peer
{
public:
    explicit Peer(int type)
    {
        m_Fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        const timeval limit = {10, 0};
        // On a listening socket the limit holds for accept as well, so a connection that never
        // comes fails the test instead of hanging it.
        setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // Port 0 in the zeroed address lets the system choose a free port, and getsockname, which
        // has to come after bind, tells which one. If either call fails, m_Port stays 0.
        if (bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_Port = ntohs(address.sin_port);
        // The system completes connections for a listening socket by itself, so a test can connect
        // first and call Accept() afterwards in the same thread.
        if (type == SOCK_STREAM)
            listen(m_Fd, 4);
    }
    ~Peer()
    {
        if (m_Accepted >= 0)
            close(m_Accepted);
        close(m_Fd);
    }

    std::uint16_t Port() const { return m_Port; }
    Ipv4SocketAddress Address() const { return MakeIpv4SocketAddress(127, 0, 0, 1, m_Port); }
    // Returns the connection's descriptor, negative on failure or timeout. Peer keeps and closes
    // it, so callers must not; there is room for one, which means one call per Peer.
    int Accept()
    {
        m_Accepted = accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC);
        const timeval limit = {10, 0};
        setsockopt(m_Accepted, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return m_Accepted;
    }
    int Fd() const { return m_Fd; }

private:
    int m_Fd = -1;
    int m_Accepted = -1;
    std::uint16_t m_Port = 0;
};

bool IsCloseOnExec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Waits until a connect under way has finished.
bool Writable(int fd)
{
    // A connect that ends makes the socket writable, whether it succeeded or not. After 10000 ms
    // poll returns 0, which reads as false.
    pollfd entry = {fd, POLLOUT, 0};
    return poll(&entry, 1, 10000) == 1 && (entry.revents & POLLOUT);
}

} // namespace

TEST(Sockets, an_address_has_the_system_layout_in_network_byte_order)
{
    const Ipv4SocketAddress address = MakeIpv4SocketAddress(192, 168, 0, 1, 2350);
    // The family 2 is in the machine's own order, low byte first here; the port follows with its
    // high byte first, 2350 being 0x092E, then the four parts of the address. The eight bytes not
    // listed are zero and are compared too.
    const unsigned char bytes[16] = {2, 0, 0x09, 0x2E, 192, 168, 0, 1};
    EXPECT_EQ(std::memcmp(&address, bytes, sizeof bytes), 0);
    sockaddr_in system = {};
    system.sin_family = AF_INET;
    system.sin_port = htons(2350);
    inet_pton(AF_INET, "192.168.0.1", &system.sin_addr);
    EXPECT_EQ(std::memcmp(&address, &system, sizeof system), 0);
    EXPECT_EQ(NetToHost16(address.port), 2350);
    EXPECT_EQ(NetToHost32(address.address), 0xC0A80001u);
    EXPECT_EQ(HostToNet16(0x0102), htons(0x0102));
    EXPECT_EQ(HostToNet32(0x01020304u), htonl(0x01020304u));
}

TEST(Sockets, a_datagram_reaches_a_local_receiver_byte_exact_from_the_bound_port)
{
    Peer receiver(SOCK_DGRAM);
    Owned sender;
    ASSERT_EQ(SocketOpen(SocketDatagram, sender.fd), SocketOk);
    EXPECT_TRUE(IsCloseOnExec(sender.fd));
    // Port 0 again: the system picks the sender's port, which is read back below and compared with
    // the one the receiver saw.
    ASSERT_EQ(SocketBind(sender.fd, MakeIpv4SocketAddress(127, 0, 0, 1, 0)), SocketOk);

    // The length is given because the text holds a zero byte: 3 + 1 + 8 + 1 = 13.
    const std::string data("one\0datagram\xff", 13);
    std::size_t sent = 0;
    ASSERT_EQ(SocketSendTo(sender.fd, data.data(), data.size(), receiver.Address(), sent), SocketOk);
    EXPECT_EQ(sent, data.size());

    char received[64];
    sockaddr_in from = {};
    socklen_t fromSize = sizeof from;
    const ssize_t got = recvfrom(receiver.Fd(), received, sizeof received, 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    ASSERT_EQ(got, static_cast<ssize_t>(data.size()));
    EXPECT_EQ(std::string(received, static_cast<std::size_t>(got)), data);
    sockaddr_in bound = {};
    socklen_t boundSize = sizeof bound;
    getsockname(sender.fd, reinterpret_cast<sockaddr*>(&bound), &boundSize);
    EXPECT_EQ(from.sin_port, bound.sin_port);
}

TEST(Sockets, a_port_in_use_is_refused_as_address_in_use)
{
    Peer holder(SOCK_STREAM);
    Owned socket;
    ASSERT_EQ(SocketOpen(SocketStream, socket.fd), SocketOk);
    EXPECT_EQ(SocketBind(socket.fd, MakeIpv4SocketAddress(0, 0, 0, 0, holder.Port())), SocketErrorAddressInUse);
    EXPECT_EQ(SocketLastError(), SocketErrorAddressInUse);
    EXPECT_EQ(SocketBind(socket.fd, MakeIpv4SocketAddress(0, 0, 0, 0, 0)), SocketOk); // the socket is still usable
}

TEST(Sockets, a_stream_socket_connects_without_blocking_sends_and_shuts_its_sending_side)
{
    Peer listener(SOCK_STREAM);
    Owned socket;
    ASSERT_EQ(SocketOpen(SocketStream, socket.fd), SocketOk);
    EXPECT_TRUE(IsCloseOnExec(socket.fd));
    // Linger on with 0 seconds makes a close drop unsent data and reset the connection. The peer
    // has read everything before the close below, so nothing is lost here.
    ASSERT_EQ(SocketSetLinger(socket.fd, true, 0), SocketOk);
    ASSERT_EQ(SocketSetDebug(socket.fd, 0), SocketOk);
    ASSERT_EQ(SocketSetNonBlocking(socket.fd, true), SocketOk);
    linger value = {};
    socklen_t size = sizeof value;
    getsockopt(socket.fd, SOL_SOCKET, SO_LINGER, &value, &size);
    EXPECT_EQ(value.l_onoff, 1);
    EXPECT_EQ(value.l_linger, 0);
    EXPECT_TRUE(fcntl(socket.fd, F_GETFL) & O_NONBLOCK);

    const std::uint32_t connected = SocketConnect(socket.fd, listener.Address());
    // On the loopback the connect may be finished already. One still under way is reported as
    // SocketErrorWouldBlock, although SocketErrorFromErrno gives EINPROGRESS a number of its own.
    EXPECT_TRUE(connected == SocketOk || connected == SocketErrorWouldBlock) << connected;
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(Writable(socket.fd));

    const std::string data = "over the stream";
    std::size_t sent = 0;
    ASSERT_EQ(SocketSendTo(socket.fd, data.data(), data.size(), listener.Address(), sent), SocketOk);
    EXPECT_EQ(sent, data.size());
    ASSERT_EQ(SocketShutdownSend(socket.fd), SocketOk);
    std::string received;
    char buffer[64];
    ssize_t got;
    // Only the end of the stream makes read return 0. Without SocketShutdownSend the loop would
    // wait out the 10 s limit and end with -1.
    while ((got = read(peer, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(got, 0); // the end of the stream, not a timeout
    EXPECT_EQ(received, data);

    EXPECT_EQ(SocketClose(socket.fd), SocketOk);
    EXPECT_EQ(socket.fd, kNoSocket);
    EXPECT_EQ(SocketClose(socket.fd), SocketOk); // nothing to close
}

TEST(Sockets, a_blocking_connect_to_a_closed_port_is_refused)
{
    // Stream and datagram ports are counted separately, so this takes a port number without
    // opening a stream port.
    Peer closed(SOCK_DGRAM); // holds a port where no stream listens
    Owned socket;
    ASSERT_EQ(SocketOpen(SocketStream, socket.fd), SocketOk);
    EXPECT_EQ(SocketConnect(socket.fd, closed.Address()), SocketErrorConnectionRefused);
}

TEST(Sockets, a_send_the_system_cannot_take_now_is_short_or_would_block)
{
    Peer listener(SOCK_STREAM);
    Owned socket;
    ASSERT_EQ(SocketOpen(SocketStream, socket.fd), SocketOk);
    const int small = 4096;
    setsockopt(socket.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // Set on the listening socket before the connect, because the accepted socket takes its buffer
    // size from there. Small buffers on both sides fill up after a few chunks.
    setsockopt(listener.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(SocketSetNonBlocking(socket.fd, true), SocketOk);
    const std::uint32_t connected = SocketConnect(socket.fd, listener.Address());
    ASSERT_TRUE(connected == SocketOk || connected == SocketErrorWouldBlock);
    ASSERT_GE(listener.Accept(), 0); // and never reads
    ASSERT_TRUE(Writable(socket.fd));

    const std::vector<char> chunk(65536, 'x');
    bool shortSend = false, wouldBlock = false;
    // Runs until the buffers are full, for at most 1000 chunks or 65,536,000 bytes. While there is
    // room for part of a chunk the send is short; with no room left it would block.
    for (int i = 0; i < 1000 && !wouldBlock; ++i)
    {
        std::size_t sent = 0;
        const std::uint32_t result = SocketSendTo(socket.fd, chunk.data(), chunk.size(), listener.Address(), sent);
        if (result == SocketErrorWouldBlock)
        {
            EXPECT_EQ(sent, 0u);
            wouldBlock = true;
        }
        else
        {
            ASSERT_EQ(result, SocketOk);
            shortSend |= sent < chunk.size();
        }
    }
    EXPECT_TRUE(shortSend);
    EXPECT_TRUE(wouldBlock);
}

TEST(Sockets, sending_after_the_peer_reset_fails_without_a_signal)
{
    Peer listener(SOCK_STREAM);
    Owned socket;
    ASSERT_EQ(SocketOpen(SocketStream, socket.fd), SocketOk);
    ASSERT_EQ(SocketConnect(socket.fd, listener.Address()), SocketOk);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    const linger abort = {1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(peer, SHUT_RDWR);

    // SIGPIPE's default would end the test process here.
    std::uint32_t result = SocketOk;
    // The first sends may still succeed, since the reset only comes back as the peer's answer to
    // one of them. The pause of 1 ms gives it time to arrive, and a later send then reports it.
    for (int i = 0; i < 1000 && result == SocketOk; ++i)
    {
        std::size_t sent = 0;
        result = SocketSendTo(socket.fd, "x", 1, listener.Address(), sent);
        usleep(1000);
    }
    EXPECT_TRUE(result == SocketErrorConnectionReset || result == SocketErrorShutDown) << result;
}

TEST(Sockets, calls_on_a_bad_handle_or_with_bad_sizes_fail_with_the_windows_numbers)
{
    // Starts at 99 so that the 0 checked below has to be written by the failing call.
    std::size_t sent = 99;
    EXPECT_EQ(SocketSendTo(kNoSocket, "x", 1, MakeIpv4SocketAddress(127, 0, 0, 1, 9), sent), SocketErrorBadHandle);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(SocketLastError(), SocketErrorBadHandle);
    EXPECT_EQ(SocketBind(kNoSocket, Ipv4SocketAddress()), SocketErrorBadHandle);
    EXPECT_EQ(SocketShutdownSend(kNoSocket), SocketErrorBadHandle);
    EXPECT_EQ(SocketSetNonBlocking(kNoSocket, true), SocketErrorBadHandle);

    Peer receiver(SOCK_DGRAM);
    Owned datagram;
    ASSERT_EQ(SocketOpen(SocketDatagram, datagram.fd), SocketOk);
    // A datagram over IPv4 carries at most 65507 bytes of data, so 70000 cannot go out.
    const std::vector<char> tooLarge(70000, 'x');
    EXPECT_EQ(SocketSendTo(datagram.fd, tooLarge.data(), tooLarge.size(), receiver.Address(), sent),
              SocketErrorMessageSize);
    EXPECT_EQ(SocketShutdownSend(datagram.fd), SocketErrorNotConnected);

    // The last error is the calling thread's own.
    std::uint32_t other = 1;
    // The new thread has made no failing call and reads 0; as other starts at 1, that 0 has to
    // come from it. This thread afterwards still finds the error of its own last failure.
    std::thread([&] { other = SocketLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(SocketLastError(), SocketErrorNotConnected);
}

TEST(Sockets, host_names_resolve_to_ipv4_addresses_each_once)
{
    std::vector<Ipv4SocketAddress> addresses;
    ASSERT_EQ(ResolveHostIpv4("localhost", addresses), SocketOk);
    const Ipv4SocketAddress loopback = MakeIpv4SocketAddress(127, 0, 0, 1, 0);
    // Searched for rather than expected in first place, since the number and order of the answers
    // depend on the machine's hosts file.
    EXPECT_NE(std::find_if(addresses.begin(), addresses.end(),
                           [&](const Ipv4SocketAddress& a) { return std::memcmp(&a, &loopback, 16) == 0; }),
              addresses.end());
    for (std::size_t i = 0; i < addresses.size(); ++i)
    {
        EXPECT_EQ(addresses[i].family, 2);
        EXPECT_EQ(addresses[i].port, 0);
        for (std::size_t j = i + 1; j < addresses.size(); ++j)
            EXPECT_NE(addresses[i].address, addresses[j].address);
    }

    ASSERT_EQ(ResolveHostIpv4("10.1.2.3", addresses), SocketOk); // numeric: no lookup
    // One entry: a successful call replaces what the list held, here the answers for localhost.
    ASSERT_EQ(addresses.size(), 1u);
    const Ipv4SocketAddress numeric = MakeIpv4SocketAddress(10, 1, 2, 3, 0);
    EXPECT_EQ(std::memcmp(&addresses[0], &numeric, 16), 0);

    EXPECT_EQ(ResolveHostIpv4("", addresses), SocketErrorHostNotFound);
    EXPECT_EQ(addresses.size(), 1u); // left as it was

    // What the resolver answers for "localhost" under Debian's standard hosts file (127.0.0.1
    // and ::1 both named localhost), whatever this machine's own file says: 127.0.0.1 twice, here
    // with an IPv6 entry and another address between.
    sockaddr_in v4[3] = {};
    const std::uint32_t hosts[3] = {0x7F000001, 0x7F000001, 0x0A010203};
    sockaddr_in6 v6 = {};
    v6.sin6_family = AF_INET6;
    addrinfo answer[4] = {};
    for (int i = 0; i < 3; ++i)
    {
        v4[i].sin_family = AF_INET;
        v4[i].sin_addr.s_addr = htonl(hosts[i]);
    }
    // The list is chained by hand through the last member, in the order IPv4, IPv6, IPv4, IPv4. It
    // lives in local arrays, so it must not go to freeaddrinfo.
    answer[0] = {0, AF_INET, SOCK_STREAM, 0, sizeof v4[0], reinterpret_cast<sockaddr*>(&v4[0]), nullptr, &answer[1]};
    answer[1] = {0, AF_INET6, SOCK_STREAM, 0, sizeof v6, reinterpret_cast<sockaddr*>(&v6), nullptr, &answer[2]};
    answer[2] = {0, AF_INET, SOCK_STREAM, 0, sizeof v4[1], reinterpret_cast<sockaddr*>(&v4[1]), nullptr, &answer[3]};
    answer[3] = {0, AF_INET, SOCK_STREAM, 0, sizeof v4[2], reinterpret_cast<sockaddr*>(&v4[2]), nullptr, nullptr};
    const std::vector<Ipv4SocketAddress> distinct = DistinctIpv4Addresses(answer);
    ASSERT_EQ(distinct.size(), 2u);
    EXPECT_EQ(std::memcmp(&distinct[0], &loopback, 16), 0);
    EXPECT_EQ(std::memcmp(&distinct[1], &numeric, 16), 0);
}

TEST(Sockets, errno_and_lookup_results_map_to_the_windows_numbers)
{
    // EPIPE becomes 10058, the number for a socket that was shut down, while ECONNRESET becomes
    // 10054. Sending to a peer that is gone can end in either, which is why the reset test accepts
    // both.
    const std::pair<int, std::uint32_t> errnos[] = {
        {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {EACCES, 10013}, {EADDRINUSE, 10048},
        {ECONNRESET, 10054},  {EPIPE, 10058},       {ECONNREFUSED, 10061}, {ENOMEM, 10055},
        {EHOSTUNREACH, 10065}, {EIO, EIO}, // no counterpart: unchanged
    };
    for (const auto& [error, expected] : errnos)
        EXPECT_EQ(SocketErrorFromErrno(error), expected) << error;
    const std::pair<int, std::uint32_t> lookups[] = {
        {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_NODATA, 11004},
    };
    for (const auto& [error, expected] : lookups)
        EXPECT_EQ(SocketErrorFromLookup(error, 0), expected) << error;
    // EAI_SYSTEM means that the cause is in errno, so here the second argument is mapped instead:
    // ECONNREFUSED gives 10061, as in the first table.
    EXPECT_EQ(SocketErrorFromLookup(EAI_SYSTEM, ECONNREFUSED), 10061u);
}
