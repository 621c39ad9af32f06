// Stopping, pausing, resetting and restarting transfers: final states, counters and channels,
// connections, and the cancel forms as the peer would read them from the connection's queue.
#include "FileTransferSupport.h"

#include "net/NetHttpRateMeter.h"

using namespace xfer_test;

namespace
{

// Source and Upload read these values in two steps: all but kNone give the transfer a peer's
// address, and the last two also give it a connection.
enum EConnection
{
    kNone,         // no connection, no peer
    kToPeer,       // no connection; a peer listening
    kConnected,    // a connection the receiving side calls connected
    kConnecting,   // a connection under way
};

// The download and the uploads share it, so the manager can match them. CancelMessage spells it
// out byte by byte, low byte first, and has to change with it.
constexpr u32 kChecksum = 0xC0FFEE01;

// A manager with one download and counters set as if two transfers ran in each direction. Five
// channels are in use and none left, three of them belonging to the transfer under test. A stop
// that gives everything back therefore shows 2 - 1 = 1 transfer, 5 - 3 = 2 channels used and 0 + 3
// = 3 left.
class TransferStop : public TransferFixture
{
protected:
    CTestClient* m_Client = nullptr;
    CListener m_Listener;
    CNetFileTransferDownload* m_Download = nullptr;

    void SetUp() override
    {
        // Comes first because the lines below already use m_Transfer.
        TransferFixture::SetUp();
        m_Client = new CTestClient;
        m_Transfer->SetNetworkClient(m_Client);
        m_Download = new CNetFileTransferDownload;
        m_Download->m_Checksum = kChecksum;
        // Starts at 1 so that a stop which clears it can be told from one that leaves it alone.
        m_Download->m_IsTransfering = 1;
        m_Transfer->AddDownload(m_Download);
        m_Transfer->m_ReceiveBandwidthLimit = m_Transfer->m_SendBandwidthLimit = 10000;
        m_Transfer->m_NbOfCurrentDls = m_Transfer->m_NbOfCurrentUls = 2;
        m_Transfer->m_NbReceiveChannelUsed = m_Transfer->m_NbSendChannelUsed = 5; // 3 held by the test's
        m_Transfer->m_NbReceiveChannelLeft = m_Transfer->m_NbSendChannelLeft = 0;
    }

    CNetServerInfo* PeerInfo()
    {
        CNetServerInfo* peer = new CNetServerInfo;
        // All four addresses lead to the listener, so it does not matter which of them the manager
        // picks.
        peer->m_Address1 = peer->m_Address2 = peer->m_Address3 = peer->m_Address4 = Loopback(m_Listener.port);
        return peer;
    }
    CNetConnection* Open(EConnection kind)
    {
        // Without a connection of the test's own, the manager has to make one or give up.
        if (kind != kConnected && kind != kConnecting)
            return nullptr;
        CNetConnection* connection = m_Transfer->CreateConnectionTo(Loopback(m_Listener.port));
        EXPECT_TRUE(connection);
        if (kind == kConnected)
            connection->m_State = 32;
        // This reference stands for the m_Connection field that the caller stores the pointer in.
        connection->AddRef();
        return connection;
    }
    CNetSource* Source(u32 state, u16 idUpload, EConnection kind)
    {
        CNetSource* source = new CNetSource;
        m_Download->AddSource(source);
        // The source made last becomes the active one, so the order of calls matters in tests with
        // two sources.
        m_Download->m_ActiveSource = source;
        source->m_State = state;
        source->m_IdUpload = idUpload;
        source->m_ReceiveChannels = 3;
        if (kind != kNone)
            source->SetPeer(PeerInfo());
        // Stored directly, not through the manager, so it does not enter m_ConnectionCount. The
        // tests can thus tell it from a connection the manager attached itself.
        source->m_Connection = Open(kind);
        return source;
    }
    CNetFileTransferUpload* Upload(u32 state, u16 idDownload, EConnection kind, bool canConnect)
    {
        CNetFileTransferUpload* upload = new CNetFileTransferUpload;
        m_Transfer->AddUpload(upload);
        upload->m_Checksum = kChecksum;
        upload->m_State = state;
        upload->m_IdDownload = idDownload;
        upload->m_SendChannels = 3;
        // Decides whether a stop may open a connection to tell the peer; without it an upload that
        // has just an address ends in an error state.
        upload->m_CanConnectClient = canConnect;
        if (kind != kNone)
            upload->SetPeer(PeerInfo());
        upload->m_Connection = Open(kind);
        return upload;
    }
};

// The cancel form of kind 9 or 10 as the connection queued it.
std::string CancelMessage(u32 kind, u16 idUpload, u16 idDownload)
{
    // Both ids are written low byte first, the upload's before the download's, whichever side
    // sends: an idUpload of 7 becomes 07 00.
    const u8 bytes[] = {0x0e, 0, 0, 0, 0x80, 0x21, u8(kind), 0, 0, 0, 0x01, 0xee, 0xff, 0xc0,
                        u8(idUpload), u8(idUpload >> 8), u8(idDownload), u8(idDownload >> 8)};
    return Hex(bytes, sizeof bytes);
}

std::string Queued(const CNetConnection* connection)
{
    std::string all;
    // A null connection gives an empty text, so cases without one compare equal to "nothing sent".
    // Forms are joined with a bar, so a second, unexpected form would make the comparison fail.
    for (u32 i = 0; connection && i < connection->GetQueueCount(); ++i)
        all += (i ? " | " : "") + Hex(*connection->GetQueueEntry(i).m_Buffer);
    return all;
}

} // namespace

TEST_F(TransferStop, stopping_and_pausing_sources)
{
    struct Case
    {
        const char* what;
        bool pause;
        u32 state;
        bool notify;
        u16 idUpload;
        EConnection connection;
        u32 finalState;
        u32 dls, used, left;      // afterwards
        bool transfering;         // the download, afterwards
        u32 onTransaction;
        bool sent;                // a kind-9 form queued
        bool attached;            // a new counted connection to the peer
    };
    // The numbers 1, 2, 3 mean that one transfer and its three channels were given back; 2, 5, 0
    // mean that the source's state held none, so the counters stay. Telling the peer needs notify,
    // an upload id other than 0 and a way to reach it. A connected peer gets the form at once;
    // otherwise the source waits in a connecting state, on transaction, until the form can go out.
    const Case cases[] = {
        {"receiving, quietly", false, kSource_Transfer, false, 7, kConnected, kSource_Error, 1, 2, 3, false, 0, false, false},
        {"no id: never told", false, kSource_Transfer, true, 0, kConnected, kSource_Error, 1, 2, 3, false, 0, false, false},
        {"told on its connection", false, kSource_Transfer, true, 7, kConnected, kSource_Error, 1, 2, 3, false, 0, true, false},
        {"its connection still connecting", false, kSource_ConnectingForDownload, true, 7, kConnecting,
         kSource_ConnectingForCancel, 1, 2, 3, false, 1, false, false},
        {"a connection made to tell it", false, kSource_TransferFromUrl, true, 7, kToPeer, kSource_ConnectingForCancel, 1,
         2, 3, false, 1, false, true},
        {"nobody to tell", false, kSource_Transfer, true, 7, kNone, kSource_Error, 1, 2, 3, false, 0, false, false},
        {"asking for information", false, kSource_WaitingInfo, false, 0, kNone, kSource_Error, 2, 5, 0, false, 0, false, false},
        {"on a queue", false, kSource_OnQueue, false, 0, kNone, kSource_Error, 2, 5, 0, true, 0, false, false},
        {"paused, told", true, kSource_Transfer, true, 7, kConnected, kSource_Paused, 1, 2, 3, false, 0, true, false},
        {"paused, a connection made", true, kSource_Transfer, true, 7, kToPeer, kSource_ConnectingForPause, 1, 2, 3,
         false, 1, false, true},
        {"pausing one waiting on an error", true, kSource_WaitingOnError, true, 7, kConnected, kSource_WaitingOnError, 2, 5,
         0, true, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row gets a new manager, listener state and counters. The pair stays balanced with
        // the framework's own calls: this TearDown ends the previous SetUp, and the last SetUp is
        // ended after the test.
        TearDown();
        SetUp();
        CNetSource* source = Source(c.state, c.idUpload, c.connection);
        CNetConnection* before = source->m_Connection;
        // The stop may release the source's reference, yet the queue is read afterwards. Released
        // at the end of the row.
        if (before)
            before->AddRef(); // the test's own, past the detach
        if (c.pause)
            m_Transfer->PauseSource(source, m_Download, c.notify);
        else
            m_Transfer->StopSource(source, m_Download, c.notify);

        EXPECT_EQ(source->m_State, c.finalState);
        EXPECT_EQ(m_Transfer->m_NbOfCurrentDls, c.dls);
        EXPECT_EQ(m_Transfer->m_NbReceiveChannelUsed, c.used);
        EXPECT_EQ(m_Transfer->m_NbReceiveChannelLeft, c.left);
        EXPECT_EQ(m_Download->m_IsTransfering, u32(c.transfering));
        EXPECT_EQ(source->m_IsOnTransaction, c.onTransaction);
        // The upload id is 7 in the rows that send; the download id is read from the source
        // because the test does not set it.
        EXPECT_EQ(Queued(before), c.sent ? CancelMessage(9, 7, source->m_IdDownload) : "");
        if (c.attached)
        {
            ASSERT_TRUE(source->m_Connection);
            EXPECT_EQ(source->m_CountedConnection, 1u);
            EXPECT_EQ(m_Transfer->m_ConnectionCount, 1u);
            // An exact comparison works because both sides use the stored time, which is not
            // refreshed between the stop and this line.
            EXPECT_EQ(source->m_Deadline, NetStoredTimeMs() + CNetFileTransfer::kNotifyDeadlineMs);
            EXPECT_GE(m_Listener.Accept(), 0) << "the peer sees the connect";
        }
        else
        {
            EXPECT_EQ(m_Transfer->m_ConnectionCount, 0u);
        }
        // Rows that sent a form are left out, since this check covers just the sources that ended
        // without telling their peer.
        if (c.finalState == kSource_Error && !c.sent)
        {
            EXPECT_FALSE(source->m_Connection) << "detached";
        }
        if (before)
            before->Release();
    }
}

TEST_F(TransferStop, a_source_whose_last_block_cannot_be_written_is_stopped_once)
{
    // The temporary file cannot be opened: writing the pending block fails inside the stop.
    CNetSource* source = Source(kSource_Transfer, 0, kNone);
    // The directory does not exist, so opening the file fails. The upload id of 0 and the missing
    // peer keep notification out of this test, although notify is true.
    m_Download->m_TempFileName = I(m_Scratch.m_Engine + u"GameData\\Cache\\missing\\part.tmp");
    m_Download->m_TotalSize = 100;
    CClassicMemoryBuffer* block = new CClassicMemoryBuffer;
    block->Write("data", 4);
    source->SetPendingBlock(block);
    m_Transfer->StopSource(source, m_Download, true);
    EXPECT_EQ(source->m_State, u32(kSource_Error));
    // If the failed write stopped the source a second time, the count would be 2 - 1 - 1 = 0 and
    // the channels would be given back twice.
    EXPECT_EQ(m_Transfer->m_NbOfCurrentDls, 1u) << "one of the two transfers stopped, once";
    EXPECT_EQ(m_Transfer->m_NbReceiveChannelUsed, 2u);
    EXPECT_EQ(m_Transfer->m_NbReceiveChannelLeft, 3u);
    // None of the block's 4 bytes counts as received, and the block is gone from the source all
    // the same.
    EXPECT_EQ(m_Download->m_CurrentOffset, 0u);
    EXPECT_FALSE(source->TakePendingBlock());
    CClassicLog::ClearPrimaryText();
}

TEST_F(TransferStop, stopping_uploads)
{
    struct Case
    {
        const char* what;
        u32 state;
        bool notify;
        u16 idDownload;
        EConnection connection;
        bool canConnect;
        u32 finalState;
        u32 uls, used, left;
        u32 onTransaction;
        bool sent;                // a kind-10 form queued
        bool attached;
        bool deadline;            // now + 60 s
    };
    // Counters follow the same pattern as for sources: 1, 2, 3 after giving back, 2, 5, 0 for an
    // upload that was merely waiting. A deadline belongs to both ways of still connecting, with
    // the old connection or a new one, while attached is true just for the new one.
    const Case cases[] = {
        {"sending, quietly", kUpload_Transfer, false, 5, kConnected, true, kUpload_Error, 1, 2, 3, 0, false, false, false},
        {"told on its connection", kUpload_Transfer, true, 5, kConnected, true, kUpload_Error, 1, 2, 3, 0, true, false, false},
        {"the peer's id unknown", kUpload_Ready, true, 0, kConnected, true, kUpload_Error, 1, 2, 3, 0, false, false, false},
        {"its connection still connecting", kUpload_WaitingEndDownload, true, 5, kConnecting, true,
         kUpload_ConnectingForCancel, 1, 2, 3, 1, false, false, true},
        {"may not connect", kUpload_RequestingUpload, true, 5, kToPeer, false, kUpload_Error, 1, 2, 3, 0, false, false, false},
        {"a connection made to tell it", kUpload_ConnectingForRequest, true, 5, kToPeer, true, kUpload_ConnectingForCancel,
         1, 2, 3, 1, false, true, true},
        {"waiting: holds no channels", kUpload_Waiting, false, 5, kNone, true, kUpload_Error, 2, 5, 0, 0, false, false, false},
        {"nobody to tell", kUpload_Transfer, true, 5, kNone, true, kUpload_Error, 1, 2, 3, 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CNetFileTransferUpload* upload = Upload(c.state, c.idDownload, c.connection, c.canConnect);
        // Gives the buffer some content, so that the size of 0 checked below shows that the stop
        // emptied it.
        upload->m_ReadBuffer->Write("abc", 3);
        CNetConnection* before = upload->m_Connection;
        if (before)
            before->AddRef(); // the test's own, past the detach
        m_Transfer->StopUpload(upload, c.notify);

        EXPECT_EQ(upload->m_State, c.finalState);
        EXPECT_EQ(m_Transfer->m_NbOfCurrentUls, c.uls);
        EXPECT_EQ(m_Transfer->m_NbSendChannelUsed, c.used);
        EXPECT_EQ(m_Transfer->m_NbSendChannelLeft, c.left);
        EXPECT_EQ(upload->m_IsOnTransaction, c.onTransaction);
        EXPECT_EQ(upload->m_ReadBuffer->GetSize(), 0u);
        // Here the download id is the known 5 and the upload id is taken from the object.
        EXPECT_EQ(Queued(before), c.sent ? CancelMessage(10, upload->m_IdUpload, 5) : "");
        EXPECT_EQ(upload->m_Deadline, c.deadline ? NetStoredTimeMs() + CNetFileTransfer::kNotifyDeadlineMs : 0u);
        // A connection that existed before was never counted, so the count is 1 in the attached
        // row and 0 elsewhere.
        EXPECT_EQ(m_Transfer->m_ConnectionCount, u32(c.attached));
        if (c.attached)
        {
            EXPECT_GE(m_Listener.Accept(), 0);
        }
        if (before)
            before->Release();
    }
}

TEST_F(TransferStop, restarting_a_download_asks_the_master_server_once)
{
    CNetSource* peer = Source(kSource_Transfer, 7, kConnected);
    CNetConnection* connection = peer->m_Connection;
    // Keeps the queue readable after the restart has paused this source.
    connection->AddRef();
    m_Download->m_AlreadyAskedMServer = 0;
    m_Transfer->RestartDownload(m_Download);
    // The peer source stays in the list and one new source is added behind it.
    ASSERT_EQ(m_Download->m_Sources.m_Count, 2u);
    CNetSource* server = m_Download->m_Sources[1];
    EXPECT_EQ(server->m_State, u32(kSource_WaitingInfo));
    EXPECT_EQ(server->m_IsSourceFromMS, 1u);
    EXPECT_EQ(m_Download->m_ActiveSource, server);
    EXPECT_EQ(peer->m_State, u32(kSource_Paused)) << "the other source paused, told";
    EXPECT_EQ(Queued(connection), CancelMessage(9, 7, peer->m_IdDownload));
    EXPECT_EQ(m_Download->m_State, u32(kDownload_Processing));
    connection->Release();

    // Asked already: the uploads waiting for the file are stopped, since none will come.
    CNetFileTransferUpload* waiting = Upload(kUpload_WaitingOnQueue, 5, kNone, false);
    m_Download->m_AlreadyAskedMServer = 1;
    m_Transfer->RestartDownload(m_Download);
    // Still two: the flag prevents a second request to the master server.
    EXPECT_EQ(m_Download->m_Sources.m_Count, 2u);
    EXPECT_EQ(waiting->m_State, u32(kUpload_Error));
}

TEST_F(TransferStop, resetting_a_url_source_resumes_the_paused_ones)
{
    CNetSource* paused = Source(kSource_Paused, 7, kNone);
    // Made after the paused one and therefore the active source, as a running URL transfer would
    // be.
    CNetSource* url = Source(kSource_TransferFromUrl, 0, kConnecting);
    url->m_Text = "http://127.0.0.1/x";
    m_Download->m_FromUrl = 1;
    // Resetting the URL source takes the download out of its URL mode as a whole. The address text
    // and connection are dropped, no source stays active, and the source that was paused goes back
    // to waiting for a connection.
    m_Transfer->ResetSource(url);
    EXPECT_EQ(url->m_State, u32(kSource_WaitingConnection));
    EXPECT_FALSE(url->m_Connection);
    EXPECT_TRUE(url->m_Text.IsEmpty());
    EXPECT_EQ(url->m_IsFresh, 0u);
    EXPECT_EQ(paused->m_State, u32(kSource_WaitingConnection));
    EXPECT_EQ(m_Download->m_FromUrl, 0u);
    EXPECT_EQ(m_Download->m_IsTransfering, 0u);
    EXPECT_EQ(m_Download->m_ActiveSource, nullptr);

    // A source that is merely on a queue is the counterexample: the reset must leave its state
    // untouched.
    CNetSource* other = Source(kSource_OnQueue, 0, kNone);
    m_Transfer->ResetSource(other);
    EXPECT_EQ(other->m_State, u32(kSource_OnQueue)) << "only URL transfers and finished sources reset";
}

TEST_F(TransferStop, stop_all_and_the_end_of_the_manager)
{
    Upload(kUpload_Transfer, 5, kConnected, true);
    Source(kSource_Transfer, 7, kConnected);
    // Some callback has to be set, or the null checked at the end would prove nothing.
    m_Packs->m_OnRemoved = [](CSystemPackDesc*) {};
    m_Transfer->StopAll();
    EXPECT_EQ(m_Transfer->m_Uploads.m_Count, 0u);
    EXPECT_EQ(m_Transfer->m_Downloads.m_Count, 0u);
    // The sum of unsigned counters is 0 only if each is, short of a wrap. Subtracting the two
    // transfers alone would leave 1 + 1 + 2 + 2 = 6, so StopAll has to clear the counters
    // themselves.
    EXPECT_EQ(m_Transfer->m_NbOfCurrentDls + m_Transfer->m_NbOfCurrentUls + m_Transfer->m_NbReceiveChannelUsed +
                  m_Transfer->m_NbSendChannelUsed + m_Transfer->m_ConnectionCount,
              0u);
    m_Transfer->Release();
    // The pointer is cleared because the manager is gone after Release, as the null from Get
    // confirms.
    m_Transfer = nullptr;
    EXPECT_EQ(CNetFileTransfer::Get(), nullptr);
    EXPECT_EQ(m_Packs->m_OnRemoved, nullptr);
}
