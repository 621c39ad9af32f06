/*
 * Sends messages to peers and takes each connection from opening to closing.
 * CNetClient::CreateConnection makes a connection, lists it and starts the TCP connect; SendForm
 * then serializes a message and either sends it at once as a datagram or passes it to Enqueue, and
 * whoever drains the queue calls OnHeadSent after each whole message. The state value steers the
 * rest: GetStateClass folds it into three classes, which decide whether SendForm does anything and
 * how OnConnectionEnded closes.
 */
#include "net/NetConnection.h"

#include "net/NetForms.h"
#include "net/NetHttpRateMeter.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include <cstring>

namespace
{

constexpr u32 kSentMeterSamples = 100;
constexpr u32 kLengthPrefix = 4;

void LogDropped(const CNetNod& form)
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "CNetConnection: no message for form " << form.GetClassInfo()->m_Name << ", nothing sent\r\n";
    CClassicLog::Get().Flush();
}

} // namespace

MW_DEFINE_CLASS(CNetConnection, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CNetClient, kMwNoFactory, nullptr);

/*
================
CNetConnection
================
*/

CNetConnection::CNetConnection(CNetClient* client) : m_DatagramBuffer(new CClassicMemoryBuffer), m_Client(client)
{
    m_Queue.Reserve(kQueueRoom);
}

// Close comes first so that a connection not yet ended shuts down its sending side before the
// socket goes. Messages still queued are deleted without a call to their completions.
CNetConnection::~CNetConnection()
{
    if (GetStateClass() != kNetStateEnded)
        Close();
    m_Tcp.Close();
    if (m_Peer)
        m_Peer->Release();
    for (u32 i = 0; i < m_Queue.m_Count; ++i)
        delete m_Queue[i].m_Buffer;
    delete m_StreamBuffer;
    delete m_DatagramBuffer;
}

// Exact values count, not ranges or single bits: 64 is connected, 128 is not connected yet, and 3
// or 0x100 fall to the default and are ended.
u32 CNetConnection::GetStateClass() const
{
    switch (m_State)
    {
    case 0: case 2: case 4: case 8: case 16: case 128:
        return kNetStateNotConnected;
    case 32: case 64:
        return kNetStateConnected;
    default:
        return kNetStateEnded;
    }
}

void CNetConnection::SendForm(CNetNod* form, NetSendCompletion completion)
{
    if (!form || GetStateClass() == kNetStateEnded || !m_Client || !m_Client->m_ProtocolDesc)
        return;
    const CNetProtocolDesc& protocol = *m_Client->m_ProtocolDesc;
    // One buffer serves all datagrams of the connection, so it is cleared before each form is
    // written. The two routes pass different sequence variables, which keeps their numbering
    // apart.
    if (!form->IsReliable() && (form->IsKindOf(kNetClassId_CNetFormConnectionAdmin) || m_AllowDatagrams))
    {
        m_DatagramBuffer->Clear();
        if (!form->WriteForm(*m_DatagramBuffer, protocol, m_DatagramSequence) || m_DatagramBuffer->GetSize() == 0)
            return LogDropped(*form);
        SendDatagram(*m_DatagramBuffer, completion);
        return;
    }
    CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer;
    // Four zero bytes hold the room for the length, which is known only once the form is written.
    // A message of 300 bytes makes a buffer of 304, and the prefix becomes 2C 01 00 00.
    const u32 zero = 0;
    buffer->Write(&zero, kLengthPrefix);
    const bool written = form->WriteForm(*buffer, protocol, m_QueueSequence);
    const u32 length = buffer->GetSize() - kLengthPrefix;
    if (!written || length == 0)
    {
        delete buffer;
        return LogDropped(*form);
    }
    const u8 prefix[kLengthPrefix] = {u8(length), u8(length >> 8), u8(length >> 16), u8(length >> 24)};
    std::memcpy(buffer->GetData(), prefix, kLengthPrefix);
    Enqueue(buffer, form->GetSendPriority(), completion);
}

void CNetConnection::SendDatagram(CClassicMemoryBuffer& buffer, NetSendCompletion completion)
{
    const u32 size = buffer.GetSize();
    if (size == 0)
        return;
    const CNetAddress to = m_Peer ? m_Peer->m_Address3 : CNetAddress();
    // If this throws, the would-block flag keeps its old value and neither the meter nor the
    // completion hears of the datagram. A would-block result does not throw, so its size is still
    // counted and reported.
    const u32 result = CNetUDP::SendTo(m_UdpSocket, to, buffer); // throws past here
    m_WouldBlock = result == 2;
    if (m_Client)
        m_Client->GetSentMeter().Add(size, NetStoredTimeMs());
    if (completion)
        completion(size);
}

void CNetConnection::Enqueue(CClassicMemoryBuffer* buffer, u32 priority, NetSendCompletion completion)
{
    if (!buffer)
        return;
    if (buffer->GetSize() == 0)
    {
        delete buffer;
        return;
    }
    buffer->Rewind();
    u32 at = m_Queue.m_Count;
    // Lowering the waiting priorities at each call keeps urgent newcomers from holding back an old
    // entry forever. Queued 0, 3, 5 become 0, 2, 4, and a new 3 goes in before the 4, at index 2.
    // Queued 5, 5 become 4, 4, and a new 1 goes to index 1, behind the head.
    if (m_Queue.m_Count)
    {
        for (u32 i = 0; i < m_Queue.m_Count; ++i)
            if (m_Queue[i].m_Priority > 0)
                --m_Queue[i].m_Priority;
        for (u32 i = 0; i < m_Queue.m_Count; ++i)
            if (m_Queue[i].m_Priority > priority)
            {
                at = i == 0 ? 1 : i;
                break;
            }
    }
    if (m_Queue.m_Count == m_Queue.m_Capacity)
        m_Queue.Reserve(m_Queue.m_Capacity + m_Queue.m_Capacity / 2);
    // Added at the end first, so that the list counts it; then the tail moves up one place. The
    // copy in entry is needed because that move overwrites the last slot.
    m_Queue.Add(CQueueEntry{buffer, priority, completion});
    CQueueEntry* items = m_Queue.m_Items;
    const CQueueEntry entry = items[m_Queue.m_Count - 1];
    std::memmove(items + at + 1, items + at, (m_Queue.m_Count - 1 - at) * sizeof *items);
    items[at] = entry;
}

void CNetConnection::OnHeadSent()
{
    if (!m_Queue.m_Count)
        return;
    // The entry leaves the queue before its completion runs, so a completion that queues another
    // message finds the list in order. The buffer is deleted only afterwards, as its size is
    // reported.
    const CQueueEntry head = m_Queue[0];
    std::memmove(m_Queue.m_Items, m_Queue.m_Items + 1, (m_Queue.m_Count - 1) * sizeof head);
    --m_Queue.m_Count;
    if (head.m_Completion)
        head.m_Completion(head.m_Buffer->GetSize());
    delete head.m_Buffer;
}

void CNetConnection::Close()
{
    if (m_State == kNetConnectionConnecting)
    {
        CloseNow();
        return;
    }
    m_State = kNetConnectionClosing;
    m_Tcp.Shutdown();
}

void CNetConnection::CloseNow()
{
    m_State = kNetConnectionClosed;
    m_Tcp.Close();
    m_TcpHandle = platform::kNoSocket;
    m_BytesSent = 0;
    m_BytesReceived = 0;
}

/*
================
CNetClient
================
*/

CNetClient::CNetClient() : m_SentMeter(new CNetRateMeter(kSentMeterSamples)) {}

CNetClient::~CNetClient()
{
    // The back pointer is cleared before the release: a connection that someone else still
    // references lives on, and its SendForm then does nothing instead of reaching a deleted
    // client.
    for (u32 i = m_Connections.m_Count; i-- > 0;)
    {
        CNetConnection* connection = m_Connections[i];
        connection->m_Client = nullptr;
        connection->Release();
    }
    m_Connections.Free();
    delete m_SentMeter;
}

CNetConnection* CNetClient::CreateConnection(CNetServerInfo* peer, const CClassicStringView& name, u32 value,
                                             u32 allowDatagrams, void* secondCallback, u32 data)
{
    if (!peer || !m_ProtocolDesc)
        return nullptr;
    CNetConnection* connection = new CNetConnection(this);
    peer->AddRef();
    connection->m_Peer = peer;
    connection->AddRef();
    m_Connections.Add(connection);
    connection->m_Name = name;
    connection->m_Value = value;
    connection->m_AllowDatagrams = allowDatagrams;
    connection->m_SecondCallback = secondCallback;
    connection->m_Data = data;
    if (!m_ProtocolDesc->m_NoStreamBuffer)
        connection->m_StreamBuffer = new CClassicMemoryBuffer;
    if (m_ProtocolDesc->m_UseUdp)
        connection->m_UdpSocket = m_UdpSocket;
    Connect(connection);
    return connection;
}

u32 CNetClient::Connect(CNetConnection* connection)
{
    if (!connection)
        connection = m_CurrentConnection;
    if (!connection || connection->m_State > kNetConnectionConnecting)
        return 0;
    bool started = false;
    if (connection->m_Tcp.Open(m_ProtocolDesc ? m_ProtocolDesc->m_DebugOption : 0, m_NextLocalPort))
    {
        try
        {
            connection->m_Tcp.Connect(connection->m_TcpHandle, connection->m_Peer->m_Address4);
            started = true;
        }
        catch (const CNetSystem::CNetSystemError&)
        {
            // logged by the socket layer
        }
    }
    if (!started)
    {
        // Only the not-connected class is reported through OnConnectFailed; a retry from state 1
        // would otherwise count as ended and pass unnoticed.
        connection->m_State = kNetConnectionConnecting; // an open that failed was connecting
        OnConnectionEnded(connection, true, nullptr, false);
        return 0;
    }
    connection->m_State = kNetConnectionConnecting;
    connection->m_BytesSent = 0;
    connection->m_BytesReceived = 0;
    connection->m_MessagesSent = 0;
    ResetStatistics(connection);
    return 1;
}

void CNetClient::OnConnectionEnded(CNetConnection* connection, bool notify, const char* message, bool forced)
{
    if (!connection)
        connection = m_CurrentConnection;
    if (!connection)
        return;
    if (m_ShuttingDown && !forced)
    {
        connection->m_EndPending = 1;
        return;
    }
    const u32 stateClass = connection->GetStateClass();
    if (stateClass == kNetStateConnected)
    {
        connection->Close();
        OnDisconnected(connection);
    }
    else if (stateClass == kNetStateNotConnected)
    {
        connection->CloseNow();
        if (notify)
            OnConnectFailed(connection, message ? message : "Server is unreachable.");
    }
    if (m_CurrentConnection == connection)
        m_CurrentConnection = nullptr;
}

void CNetClient::OnConnectFailed(CNetConnection*, const char*) {}

void CNetClient::OnDisconnected(CNetConnection*) {}

void CNetClient::ResetStatistics(CNetConnection*) {}
