// Connections on 127.0.0.1: the send queue's order, forms as datagrams and queued messages read
// byte for byte by loopback peers, connecting, refusals and closes as the peer sees them.
#include "FileTransferSupport.h"

#include "net/NetHttpRateMeter.h"

#include <fcntl.h>

using namespace xfer_test;

namespace
{

// A UDP socket on 127.0.0.1 that reads datagrams.
struct CDatagramPeer
{
    // The initialisers run in order of declaration, so fd has to stay above port: BindLoopback
    // needs the open socket.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    u16 port = BindLoopback(fd);

    CDatagramPeer() = default;
    ~CDatagramPeer() { close(fd); }
    CDatagramPeer(const CDatagramPeer&) = delete;
    CDatagramPeer& operator=(const CDatagramPeer&) = delete;

    // Waits up to timeoutMs for one datagram and returns its bytes. The empty string stands for
    // silence, but a failed recv and a datagram without payload give it as well. Tests that expect
    // nothing pass a short wait of 200 ms, since they always sit it out.
    std::string Receive(int timeoutMs = 5000)
    {
        pollfd one = {fd, POLLIN, 0};
        if (poll(&one, 1, timeoutMs) != 1)
            return "";
        char block[2048];
        const ssize_t n = recv(fd, block, sizeof block, 0);
        return n > 0 ? std::string(block, size_t(n)) : "";
    }
};

// A completion is a plain function pointer with no room for context, so the byte count lands in
// this global. It adds up over all completions of a test, and SetUp puts it back to 0.
u32 s_Completed = 0;
void CountCompletion(u32 bytes)
{
    s_Completed += bytes;
}

class Connection : public testing::Test
{
protected:
    CTestClient* m_Client = new CTestClient;
    CListener m_Listener;
    CDatagramPeer m_Datagrams;
    // Non-blocking, unlike the sockets of the two peers, which wait through poll.
    int m_UdpSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    void SetUp() override
    {
        m_Client->AddRef();
        m_Client->m_UdpSocket = m_UdpSocket;
        m_Client->m_Protocol.m_UseUdp = 1;
        s_Completed = 0;
    }
    void TearDown() override
    {
        // The client still holds the number of the UDP socket, so the fixture drops its reference
        // first and closes the descriptor last.
        m_Client->Release();
        close(m_UdpSocket);
    }

    // A peer whose stream address is the listener and whose datagram address the UDP peer.
    CNetServerInfo* Peer(u16 streamPort)
    {
        CNetServerInfo* peer = new CNetServerInfo;
        peer->m_Address1 = peer->m_Address2 = peer->m_Address4 = Loopback(streamPort);
        // Stream and datagram addresses lead to different sockets, so a test can tell by which way
        // a form travelled.
        peer->m_Address3 = Loopback(m_Datagrams.port);
        return peer;
    }
    // With allowDatagrams left at 0 even an unreliable form goes into the queue, although SetUp
    // turns on m_UseUdp in the protocol.
    CNetConnection* Connect(u32 allowDatagrams = 0)
    {
        return m_Client->CreateConnection(Peer(m_Listener.port), CClassicString("peer"), 0, allowDatagrams, nullptr, 0);
    }
};

// A four-byte message whose content is its tag, so that a test can recognise it again at any place
// in the queue.
CClassicMemoryBuffer* Message(u32 tag)
{
    CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer;
    buffer->Write(&tag, 4);
    return buffer;
}

} // namespace

// A new entry goes before the first entry of greater priority, but not before the head, and each
// entry already waiting loses one without falling below 0. For {0, 3, 6, 9} and a new 4, the old
// ones become 0, 2, 5, 8 and the 4 lands between 2 and 5, at index 2.
TEST_F(Connection, the_queue_ages_its_entries_and_never_displaces_the_head)
{
    struct Case
    {
        const char* what;
        std::vector<u32> queued;
        u32 priority;
        std::vector<u32> priorities; // afterwards
        u32 index;                   // of the new entry
    };
    const Case cases[] = {
        {"empty", {}, 5, {5}, 0},
        {"before the first greater", {0, 32, 32}, 0, {0, 0, 31, 31}, 1},
        {"behind equals", {0, 0}, 32, {0, 0, 32}, 2},
        {"head greater: second place", {40, 40}, 1, {39, 1, 39}, 1},
        {"aged into the middle", {0, 3, 6, 9}, 4, {0, 2, 4, 5, 8}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CNetConnection* connection = Connect();
        for (u32 i = 0; i < c.queued.size(); ++i)
            connection->Enqueue(Message(100 + i), 0, nullptr); // all 0: appended in order
        // The starting priorities are written straight into the entries. Given to Enqueue they
        // would age while the queue is being filled: the 3 of {0, 3, 6, 9} would be down to 1
        // after two more messages.
        for (u32 i = 0; i < c.queued.size(); ++i)
            connection->GetQueueEntry(i).m_Priority = c.queued[i];
        connection->Enqueue(Message(7), c.priority, &CountCompletion);
        std::vector<u32> after;
        for (u32 i = 0; i < connection->GetQueueCount(); ++i)
            after.push_back(connection->GetQueueEntry(i).m_Priority);
        EXPECT_EQ(after, c.priorities);
        // The priorities alone can't show where the new message went when it has equals, as in {0,
        // 0, 31, 31}. Tag 7 can, because the earlier tags start at 100.
        EXPECT_EQ(*reinterpret_cast<const u32*>(connection->GetQueueEntry(c.index).m_Buffer->GetData()), 7u);
        EXPECT_EQ(connection->GetQueueEntry(c.index).m_Completion, &CountCompletion);
        connection->CloseNow();
    }
}

TEST_F(Connection, the_queue_grows_by_half_and_takes_no_empty_message)
{
    CNetConnection* connection = Connect();
    EXPECT_EQ(connection->GetQueueCapacity(), 16u);
    // One message more than the capacity of 16 forces a single growth, to 16 + 8 = 24.
    for (u32 i = 0; i < 17; ++i)
        connection->Enqueue(Message(i), 0, nullptr);
    EXPECT_EQ(connection->GetQueueCount(), 17u);
    EXPECT_EQ(connection->GetQueueCapacity(), 24u);
    connection->Enqueue(new CClassicMemoryBuffer, 0, nullptr);
    EXPECT_EQ(connection->GetQueueCount(), 17u);
    // Growing must keep both the entries and their order, so tag i is still expected at place i.
    for (u32 i = 0; i < 17; ++i)
        EXPECT_EQ(*reinterpret_cast<const u32*>(connection->GetQueueEntry(i).m_Buffer->GetData()), i);

    // The drain takes the head; its completion hears the size.
    connection->GetQueueEntry(0).m_Completion = &CountCompletion;
    connection->OnHeadSent();
    // Four bytes is the size of one Message, and only the head was given a completion.
    EXPECT_EQ(s_Completed, 4u);
    EXPECT_EQ(connection->GetQueueCount(), 16u);
    EXPECT_EQ(*reinterpret_cast<const u32*>(connection->GetQueueEntry(0).m_Buffer->GetData()), 1u);
}

TEST_F(Connection, forms_go_as_datagrams_or_length_prefixed_into_the_queue_byte_for_byte)
{
    CNetConnection* connection = Connect(1);
    CNetServerInfo* info = new CNetServerInfo; // unreliable, sequenced in the test protocol
    info->AddRef();
    info->m_Text1 = "hi";
    // The highest 16-bit value: the datagram still carries ff ff, and the counter is expected to
    // wrap to 0 afterwards.
    connection->m_DatagramSequence = 0xFFFF;
    connection->SendForm(info, &CountCompletion);
    CClassicMemoryBuffer expected;
    // The expected bytes are written with a variable of the test's own, so the connection's
    // counter shows only what SendForm did to it.
    u32 sequence = 0xFFFF;
    info->WriteForm(expected, m_Client->m_Protocol, sequence);
    const std::string datagram = m_Datagrams.Receive();
    EXPECT_EQ(Hex(datagram), Hex(expected));
    // Eleven characters are four bytes in Hex: eight digits and three blanks. The 02 is the server
    // info's code in TestFormTable, and ff ff is the sequence number.
    EXPECT_EQ(Hex(datagram).substr(0, 11), "84 02 ff ff");
    EXPECT_EQ(connection->m_DatagramSequence, 0u);
    // Datagrams and queued messages are counted apart, so this counter has not moved.
    EXPECT_EQ(connection->m_QueueSequence, 0u);
    EXPECT_EQ(s_Completed, datagram.size());
    EXPECT_EQ(m_Client->GetSentMeter().GetTotal(), datagram.size());
    EXPECT_EQ(connection->GetQueueCount(), 0u);

    CNetFileTransferForm* form = new CNetFileTransferForm(9);
    form->AddRef();
    form->m_Checksum = 0x11223344;
    form->m_IdUpload = 0x0102;
    form->m_IdDownload = 0x0304;
    connection->SendForm(form, &CountCompletion);
    ASSERT_EQ(connection->GetQueueCount(), 1u);
    const CClassicMemoryBuffer& queued = *connection->GetQueueEntry(0).m_Buffer;
    // The first four bytes are the length of what follows, lowest byte first: 0x0e = 14, made of 2
    // bytes 80 21, 4 for the 9, 4 for the checksum and 2 for each id. With the prefix the message
    // has 18 bytes.
    EXPECT_EQ(Hex(queued), "0e 00 00 00 80 21 09 00 00 00 44 33 22 11 02 01 04 03");
    EXPECT_EQ(queued.GetPosition(), 0u) << "rewound for the sender";
    // Drained as the embedding program would: the peer reads the same bytes off the stream.
    const int accepted = m_Listener.Accept();
    ASSERT_GE(accepted, 0);
    // This must come before OnHeadSent, which takes the head out of the queue; the reference to
    // its buffer is not used after that.
    ASSERT_EQ(send(connection->m_TcpHandle, queued.GetData(), queued.GetSize(), MSG_NOSIGNAL), 18);
    connection->OnHeadSent();
    EXPECT_EQ(Hex(ReadSome(accepted, 18)), "0e 00 00 00 80 21 09 00 00 00 44 33 22 11 02 01 04 03");
    EXPECT_EQ(s_Completed, datagram.size() + 18);

    // Without datagrams, the unreliable form is queued too.
    CNetConnection* plain = Connect(0);
    plain->SendForm(info, nullptr);
    ASSERT_EQ(plain->GetQueueCount(), 1u);
    CClassicMemoryBuffer message;
    // A new connection numbers its queued messages from 0, so the expected message is written with
    // 0 and the counter stands at 1 after the send.
    sequence = 0;
    info->WriteForm(message, m_Client->m_Protocol, sequence);
    // Only the lowest length byte is filled in, which is enough while the message stays below 256
    // bytes.
    const u8 prefix[4] = {u8(message.GetSize()), 0, 0, 0};
    EXPECT_EQ(Hex(*plain->GetQueueEntry(0).m_Buffer), Hex(prefix, 4) + " " + Hex(message));
    EXPECT_EQ(plain->m_QueueSequence, 1u);
    EXPECT_EQ(m_Datagrams.Receive(200), "");
    form->Release();
    info->Release();
}

TEST_F(Connection, a_form_without_message_or_an_ended_connection_sends_nothing)
{
    CNetConnection* connection = Connect(1);
    // The table is read up to its 0xFFFFFFFF row, so a pointer further in hides the rows before
    // it: + 1 leaves the server info, + 2 only the end row.
    m_Client->m_Protocol.m_FormTable = TestFormTable() + 1; // no row for the transfer form
    CNetFileTransferForm* form = new CNetFileTransferForm(9);
    form->AddRef();
    connection->SendForm(form, &CountCompletion);
    EXPECT_EQ(connection->GetQueueCount(), 0u);
    EXPECT_NE(sys_test::S(CClassicLog::GetPrimaryText()).find("nothing sent"), std::string::npos);
    m_Client->m_Protocol.m_FormTable = TestFormTable() + 2; // none for the server info either
    CNetServerInfo* info = new CNetServerInfo;
    info->AddRef();
    connection->SendForm(info, &CountCompletion);
    EXPECT_EQ(m_Datagrams.Receive(200), "");
    EXPECT_EQ(s_Completed, 0u);
    EXPECT_EQ(m_Client->GetSentMeter().GetTotal(), 0u);

    // With the full table back, the closed connection is the only reason left for sending nothing.
    m_Client->m_Protocol.m_FormTable = TestFormTable();
    connection->CloseNow();
    connection->SendForm(form, &CountCompletion);
    connection->SendForm(info, &CountCompletion);
    EXPECT_EQ(connection->GetQueueCount(), 0u);
    EXPECT_EQ(m_Datagrams.Receive(200), "");
    form->Release();
    info->Release();
    CClassicLog::ClearPrimaryText();
}

TEST_F(Connection, state_classes)
{
    CNetConnection* connection = Connect();
    // The whole value decides, not single bits: 32 and 64 alone give 1, but 256 + 32 gives 2
    // although it contains 32. Values outside the listed single states, such as 3, give 2 too.
    const std::pair<u32, u32> cases[] = {{0, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}, {128, 0}, {32, 1},
                                         {64, 1}, {1, 2}, {0x100, 2}, {3, 2}, {256 + 32, 2}};
    for (const auto& [state, stateClass] : cases)
    {
        connection->m_State = state;
        EXPECT_EQ(connection->GetStateClass(), stateClass) << state;
    }
    // The loop leaves 288 in m_State, so a real state is put back before TearDown releases the
    // client.
    connection->m_State = kNetConnectionClosed;
}

TEST_F(Connection, connects_to_a_listener_and_a_close_reaches_it_as_end_of_file)
{
    m_Client->m_NextLocalPort = 20000;
    CNetConnection* connection = Connect();
    EXPECT_EQ(connection->m_State, u32(kNetConnectionConnecting));
    EXPECT_EQ(m_Client->GetConnectionCount(), 1u);
    EXPECT_EQ(connection->GetRefCount(), 1u) << "the client's reference";
    EXPECT_EQ(connection->m_UdpSocket, m_UdpSocket);
    // Not an exact match, because port 20000 may be taken on the machine and a later one used.
    EXPECT_GE(m_Client->m_NextLocalPort, 20000u);
    const int accepted = m_Listener.Accept();
    ASSERT_GE(accepted, 0);
    sockaddr_in from = {};
    socklen_t size = sizeof from;
    getpeername(accepted, reinterpret_cast<sockaddr*>(&from), &size);
    EXPECT_EQ(ntohs(from.sin_port), m_Client->m_NextLocalPort) << "bound from the client's next port";

    connection->m_State = 32; // connected, as the receiving side would say
    m_Client->m_CurrentConnection = connection;
    // Without a connection given, the call ends the client's current one, which is why
    // m_CurrentConnection is set first.
    m_Client->OnConnectionEnded(nullptr, true, nullptr, false);
    EXPECT_EQ(connection->m_State, u32(kNetConnectionClosing));
    EXPECT_EQ(m_Client->m_Disconnects, 1u);
    EXPECT_EQ(m_Client->m_CurrentConnection, nullptr);
    // ReadSome returns an empty string after a timeout or an error too; sawEnd is true only when
    // read returned 0, the orderly end of the stream.
    bool sawEnd = false;
    EXPECT_EQ(ReadSome(accepted, 1, &sawEnd), "");
    EXPECT_TRUE(sawEnd);

    connection->CloseNow();
    EXPECT_EQ(connection->m_State, u32(kNetConnectionClosed));
    EXPECT_EQ(connection->m_Tcp.m_Socket, platform::kNoSocket);
}

TEST_F(Connection, a_refused_or_impossible_connection_is_reported_unreachable)
{
    // Refused: the connect starts at once; the refusal comes back to the receiving side, which
    // ends the connection.
    u16 closedPort = 0;
    {
        // Leaving the block closes the listener, so the port was free a moment ago and nobody
        // listens on it.
        CListener gone;
        closedPort = gone.port;
    }
    CNetConnection* refused = m_Client->CreateConnection(Peer(closedPort), CClassicString(""), 0, 0, nullptr, 0);
    EXPECT_EQ(refused->m_State, u32(kNetConnectionConnecting));
    // A pending connect reports its end as writable, whether it succeeded or not; SO_ERROR then
    // tells which.
    pollfd one = {refused->m_TcpHandle, POLLOUT, 0};
    ASSERT_EQ(poll(&one, 1, 5000), 1);
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(refused->m_TcpHandle, SOL_SOCKET, SO_ERROR, &error, &size);
    EXPECT_EQ(error, ECONNREFUSED);
    m_Client->OnConnectionEnded(refused, true, nullptr, false);
    EXPECT_EQ(refused->m_State, u32(kNetConnectionClosed));
    // No message was passed, so the client hears the default text.
    EXPECT_EQ(m_Client->m_Failures, std::vector<std::string>{"Server is unreachable."});
    m_Client->OnConnectionEnded(refused, true, "again", false);
    EXPECT_EQ(m_Client->m_Failures.size(), 1u) << "an ended connection is not reported twice";

    // Impossible: no local port is left to bind.
    m_Client->m_NextLocalPort = 65535;
    int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(65535);
    // If another program has the port, held is false and the checks below are skipped, because the
    // reason for the failure would not be the test's own.
    const bool held = bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(holder, 1) == 0;
    CNetConnection* impossible = Connect();
    if (held)
    {
        EXPECT_EQ(impossible->m_State, u32(kNetConnectionClosed));
        // The first of the two is the refused connection from above.
        EXPECT_EQ(m_Client->m_Failures.size(), 2u);
        EXPECT_EQ(m_Client->m_Failures.back(), "Server is unreachable.");
        EXPECT_EQ(m_Client->Connect(impossible), 0u);
    }
    close(holder);
    CClassicLog::ClearPrimaryText();
}

TEST_F(Connection, while_shutting_down_an_ended_connection_is_only_marked)
{
    CNetConnection* connection = Connect();
    m_Client->m_ShuttingDown = 1;
    m_Client->OnConnectionEnded(connection, true, "bye", false);
    EXPECT_EQ(connection->m_State, u32(kNetConnectionConnecting));
    EXPECT_EQ(connection->m_EndPending, 1u);
    EXPECT_TRUE(m_Client->m_Failures.empty());
    // The last argument carries out the end in spite of the shutdown, with the state change and
    // the report that the first call left out.
    m_Client->OnConnectionEnded(connection, true, "bye", true);
    EXPECT_EQ(connection->m_State, u32(kNetConnectionClosed));
    EXPECT_EQ(m_Client->m_Failures, std::vector<std::string>{"bye"});
}
