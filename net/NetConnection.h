// Connections to peers and the client that owns them. A connection sends network messages (forms)
// either as one datagram through the client's UDP socket or, length-prefixed, into its send queue,
// a priority queue that the embedding program drains over the connection's TCP socket:
//
//     u32 message length (without these 4 bytes), little-endian
//     the message as CNetNod::WriteForm writes it
//
// This system only sends: nothing here receives, and draining the queue, reading the peer's
// answers and the states 4 to 128 (set by the receiving side) belong to the embedding program.
// Main thread only.
#pragma once

#include "net/NetClassIds.h"
#include "net/NetSystem.h"
#include "objectmodel/MwNod.h"

class CClassicMemoryBuffer;
class CNetClient;
class CNetNod;
class CNetRateMeter;
class CNetServerInfo;
class CNetProtocolDesc;

// slot takes value with a reference, then drops the one it held (value may be the same node).
template <class T> void NetHoldNod(T*& slot, T* value)
{
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

// Called with the byte count of a message once it went (a datagram: at once; a queued message:
// when the embedding program has sent it).
typedef void (*NetSendCompletion)(u32 bytes);

// Connection states. The receiving side sets the values 4 to 128; see GetStateClass.
enum : u32
{
    kNetConnectionNew = 0,
    kNetConnectionClosed = 1,
    kNetConnectionConnecting = 2,
    kNetConnectionClosing = 0x100,        // the sending side shut down
};

// State classes.
enum : u32
{
    kNetStateNotConnected = 0,            // 0, 2, 4, 8, 16, 128
    kNetStateConnected = 1,               // 32, 64
    kNetStateEnded = 2,                   // every other value (1, 0x100, ...)
};

class CNetConnection : public CMwNod
{
    MW_DECLARE_CLASS(CNetConnection, CMwNod, kNetClassId_CNetConnection)

    struct CQueueEntry
    {
        CClassicMemoryBuffer* m_Buffer;   // owned
        u32 m_Priority;                   // smaller goes earlier
        NetSendCompletion m_Completion;
    };

    static constexpr u32 kQueueRoom = 16;

    // Made by its client only (CNetClient::CreateConnection).
    explicit CNetConnection(CNetClient* client);
    // Closes gracefully unless already ended, closes the socket, releases the peer description and
    // deletes the queued buffers and its own.
    ~CNetConnection() override;
    CNetConnection(const CNetConnection&) = delete;
    CNetConnection& operator=(const CNetConnection&) = delete;

    // Nothing once ended. An unreliable form goes as a datagram when it is a connection
    // administration form or datagrams are allowed; any other form is queued with its priority.
    // A form that writes no bytes (no row in the protocol's form table) is dropped, logged.
    // A datagram's socket error (CNetSystem::CNetSystemError) passes to the caller.
    void SendForm(CNetNod* form, NetSendCompletion completion);
    // The buffer's whole content to the peer's datagram address; the would-block flag keeps
    // whether it could go now. The size counts in the client's sent bytes and goes to the
    // completion. An empty buffer sends and counts nothing.
    void SendDatagram(CClassicMemoryBuffer& buffer, NetSendCompletion completion);
    // Takes the buffer (rewound). Every queued priority above 0 drops by 1; the buffer goes before
    // the first entry whose priority is then greater than its own, never before the head (which is
    // being sent), else last. An empty buffer is deleted and not queued.
    void Enqueue(CClassicMemoryBuffer* buffer, u32 priority, NetSendCompletion completion);
    // For the program that drains the queue: the head went whole; its completion hears its size,
    // then the buffer is deleted and the next entry becomes the head.
    void OnHeadSent();
    void Close();                         // connecting: CloseNow; else closing, sending side shut down
    void CloseNow();                      // closed, socket closed, byte counters 0
    u32 GetStateClass() const;

    u32 GetQueueCount() const { return m_Queue.m_Count; }
    const CQueueEntry& GetQueueEntry(u32 i) const { return m_Queue[i]; }
    CQueueEntry& GetQueueEntry(u32 i) { return m_Queue[i]; }
    u32 GetQueueCapacity() const { return m_Queue.m_Capacity; }
    CNetServerInfo* GetPeer() const { return m_Peer; }
    CNetClient* GetClient() const { return m_Client; }

    platform::SocketHandle m_UdpSocket = platform::kNoSocket; // the client's, not owned
    platform::SocketHandle m_TcpHandle = platform::kNoSocket; // lent by m_Tcp
    CNetTcpConnectedSocket m_Tcp;
    u32 m_State = kNetConnectionNew;
    CClassicString m_Name;
    u32 m_WouldBlock = 0;                 // the last datagram could not go (whole) at once
    CClassicMemoryBuffer* m_StreamBuffer = nullptr; // unless the protocol asks for none
    CClassicMemoryBuffer* m_DatagramBuffer = nullptr;
    u32 m_BytesSent = 0;
    u32 m_BytesReceived = 0;
    u32 m_MessagesSent = 0;
    u32 m_Value = 0;                      // the creator's
    u32 m_Data = 0;                       // the creator's
    u32 m_AllowDatagrams = 0;             // every unreliable form may go as a datagram
    void* m_SecondCallback = nullptr;     // the creator's
    u32 m_DatagramSequence = 0;           // u16 counters of CNetNod::WriteForm
    u32 m_QueueSequence = 0;
    u32 m_EndPending = 0;                 // ended while the client shut down: for the client to finish

private:
    friend class CNetClient;

    CFastBuffer<CQueueEntry> m_Queue;
    CNetClient* m_Client;                 // the owner, not referenced
    CNetServerInfo* m_Peer = nullptr;     // referenced
};

// The owner of connections. The embedding class supplies the protocol description, the UDP
// socket (when the protocol uses one) and the two notifications. No factory.
class CNetClient : public CMwNod
{
    MW_DECLARE_CLASS(CNetClient, CMwNod, kNetClassId_CNetClient)

    CNetClient();
    ~CNetClient() override;               // closes and releases every connection
    CNetClient(const CNetClient&) = delete;
    CNetClient& operator=(const CNetClient&) = delete;

    // A new connection to peer (referenced), listed with a reference, then Connect. The result
    // is the listed connection (its state tells whether connecting started), or null without a
    // peer or protocol description.
    CNetConnection* CreateConnection(CNetServerInfo* peer, const CClassicStringView& name, u32 value,
                                     u32 allowDatagrams, void* secondCallback, u32 data);
    // In states 0, 1 and 2 only: opens the TCP socket from the next local port and starts
    // connecting to the peer's stream address: 1. On failure the connection ends (notified): 0.
    // Null: the current connection.
    u32 Connect(CNetConnection* connection);
    // Null: the current connection. While shutting down, unless forced, the connection is only
    // marked. Otherwise a connected one is closed and reported (OnDisconnected); one not connected
    // yet is closed and, with notify, reported (OnConnectFailed, the message or "Server is
    // unreachable."). The current connection is forgotten when it was this one.
    void OnConnectionEnded(CNetConnection* connection, bool notify, const char* message, bool forced);

    virtual void OnConnectFailed(CNetConnection* connection, const char* message);
    virtual void OnDisconnected(CNetConnection* connection);

    u32 GetConnectionCount() const { return m_Connections.m_Count; }
    CNetConnection* GetConnection(u32 i) const { return m_Connections[i]; }
    CNetRateMeter& GetSentMeter() { return *m_SentMeter; }

    CNetProtocolDesc* m_ProtocolDesc = nullptr; // the embedding class's, not owned
    platform::SocketHandle m_UdpSocket = platform::kNoSocket; // the embedding class's, not owned
    u16 m_NextLocalPort = 0;              // where the next TCP socket starts binding
    CNetConnection* m_CurrentConnection = nullptr; // not referenced
    CClassicString m_Name1;               // the two names a peer learns of this client
    CClassicString m_Name2;
    u32 m_ShuttingDown = 0;

protected:
    // The client's own statistics of a connection that starts connecting: nothing here.
    virtual void ResetStatistics(CNetConnection* connection);

private:
    CFastBuffer<CNetConnection*> m_Connections; // referenced
    CNetRateMeter* m_SentMeter;
};
