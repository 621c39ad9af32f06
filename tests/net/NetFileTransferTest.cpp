// The file transfer manager over a real cache folder: the purge, channels, finished downloads and
// their checksums, the pack queue's renames, written blocks, and the classes made by id.
#include "FileTransferSupport.h"

#include "net/NetHttpRateMeter.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "system/SystemFile.h"

#include <algorithm>

using namespace xfer_test;

namespace
{

// An object that asked for a pack and hears when it comes.
class CRequester : public CMwNod
{
public:
    // One entry per delivery, in order of arrival, as the pair that was asked for and the file
    // that came. Tests read the size to tell a single delivery from none or from a repeated one,
    // and compare the second half with the file of the pack.
    std::vector<std::pair<CSystemFid*, CSystemFid*>> m_Delivered;
    void OnFidDelivered(CSystemFid* requested, CSystemFid* pack) override { m_Delivered.push_back({requested, pack}); }
};

// Directory iteration has no defined order, so the names are sorted before they are returned. That
// lets two listings be compared with a plain vector equality, and a list made by filtering an
// earlier listing keeps the same order.
std::vector<std::string> CacheFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The member that the text path names from nod, or null.
template <class T> const T* ReadMember(CMwNod* nod, const char* text, CMwCmdValueHolder& held)
{
    CMwMemberPath path;
    // The three failures are chained so that each step runs only if the one before it worked: a
    // path that does not parse is never used to read, and a read that leaves no value in the
    // holder still ends as null. The caller passes the holder in because the result is obtained
    // through it, so the holder has to live for as long as the pointer is used.
    if (path.ParsePathText(0xFFFFFFFF, nod, CClassicString(text)) || nod->ParamGet(&path, &held) || !held.m_Value)
        return nullptr;
    return &held.As<T>();
}

// The value is copied out before the holder goes out of scope. A member that can't be read gives
// 0xDEADBEEF instead of 0, because several tests expect 0 and would otherwise pass on a misspelt
// member name.
u32 ReadNatural(CMwNod* nod, const char* text)
{
    CMwCmdValueHolder held;
    const u32* value = ReadMember<u32>(nod, text, held);
    return value ? *value : 0xDEADBEEF;
}

// Works as ReadNatural does, with "?" as the mark of a failed read, so that a missing member
// differs from an empty string.
std::string ReadString(CMwNod* nod, const char* text)
{
    CMwCmdValueHolder held;
    const CClassicString* value = ReadMember<CClassicString>(nod, text, held);
    return value ? sys_test::S(*value) : "?";
}

} // namespace

/*
================
The purge
================
*/

class PurgeDiskCache : public TransferFixture
{
protected:
    // The fixture has its own reference on this object and on m_Loaded. TearDown releases both
    // without clearing the pointers, so a test that calls TearDown itself must run Fill again
    // before the next TearDown.
    CRequester* m_Requester = nullptr;
    CMwNod* m_Loaded = nullptr;
    CNetFileTransferDownload* m_Writer = nullptr;

    // Seven files, 340 bytes the manager knows of: three packs of 100 (one in use), a stray of
    // 50, and three kept without pack: a download in progress (.tmp), the pack list, a file a
    // download writes to.
    void Fill()
    {
        // The last argument ranks the packs for the purge: the one made with 1 goes before the one
        // made with 20. The sizes matter as well, since the expected totals drop by 100 for each
        // deleted pack and by 50 for the stray.
        MakePack("00000001_old.Pack.Gbx", 100, 1);
        MakePack("00000002_new.Pack.Gbx", 100, 20);
        CSystemPackDesc* used = MakePack("00000003_used.Pack.Gbx", 100, 0);
        MakeCached("stray.txt", 50);
        // The upper-case extension is deliberate: the file must be recognised as a download in
        // progress whatever the case of its letters. The pack list is tested the same way, being
        // PackList.dat on disk and packlist.DAT in the manager.
        MakeCached("part.TMP", 70);
        MakeCached("PackList.dat", 10);
        MakeCached("writing.bin", 10);
        m_Packs->m_ListFileName = I(u"packlist.DAT");
        m_Writer = new CNetFileTransferDownload;
        // Neither the name nor the extension of writing.bin protects it. It survives only because
        // a registered download names its full path as the file being written, which is why the
        // download has to be added before the purge runs.
        m_Writer->m_TempFileName = I(CachePath(u"writing.bin"));
        m_Transfer->AddDownload(m_Writer);

        // In use: its file holds an object, and it is asked for.
        m_Loaded = new CMwNod;
        m_Loaded->AddRef();
        used->GetFid()->BindNod(m_Loaded);
        m_Requester = new CRequester;
        m_Requester->AddRef();
        used->m_Expected = 1;
        m_Packs->Resolve(used, CClassicString("used"), kMwClassId_CMwNod, used->GetFid(), m_Requester);
        // An ASSERT that fails inside a helper ends the helper, not the test that called it. The
        // failure is still reported, but the test body runs on with a half-built fixture, so look
        // at this line first when several later checks fail together.
        ASSERT_TRUE(used->IsAvailable());
    }
    // The null checks are needed because the purge test calls TearDown before its first Fill, when
    // neither object exists yet. The fixture's own references are given up before the base class
    // takes down the rest.
    void TearDown() override
    {
        if (m_Requester)
            m_Requester->Release();
        if (m_Loaded)
            m_Loaded->Release();
        TransferFixture::TearDown();
    }
};

TEST_F(PurgeDiskCache, deletes_strays_first_then_the_oldest_packs_not_in_use_until_below_the_limit)
{
    const std::vector<std::string> kept = {"PackList.dat", "part.TMP", "writing.bin"};
    struct Case
    {
        // The total is 64 bits wide and the limit 32, so a cache may hold more than any limit can
        // express. SetTotal puts both in by hand; the total is not summed from the files that Fill
        // writes.
        u64 total;
        u32 limit;
        bool uploadHoldsOld;
        std::vector<std::string> deleted;
        u64 totalAfter;
    };
    // The purge starts when the total is at or above the limit and stops once it is below. With
    // limit 250, the stray takes 340 to 290, still too much, and the old pack takes it to 190,
    // where it stops. With limit 100 the new pack goes too, leaving 90. With limit 1 the total is
    // still too high at 90, but the remaining pack is in use.
    const Case cases[] = {
        {340, 341, false, {}, 340},                                                    // below the limit
        {340, 340, false, {"stray.txt"}, 290},                                         // at it
        {340, 250, false, {"00000001_old.Pack.Gbx", "stray.txt"}, 190},                // the oldest pack next
        {340, 100, false, {"00000001_old.Pack.Gbx", "00000002_new.Pack.Gbx", "stray.txt"}, 90},
        {340, 1, false, {"00000001_old.Pack.Gbx", "00000002_new.Pack.Gbx", "stray.txt"}, 90}, // never the one in use
        {340, 250, true, {"00000002_new.Pack.Gbx", "stray.txt"}, 190},                 // nor one being uploaded
        // The manager was told less than the stray holds: the total stops at 0, no pack goes.
        {30, 30, false, {"stray.txt"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "total " << c.total << " limit " << c.limit);
        // A purge deletes files and packs, so each case needs a fresh cache. The framework has
        // already run SetUp once before the body, hence TearDown comes first; the fixture built
        // for the last case is taken down by the framework.
        TearDown();
        SetUp();
        Fill();
        CNetFileTransferUpload* upload = nullptr;
        if (c.uploadHoldsOld)
        {
            upload = new CNetFileTransferUpload;
            // Pack 0 is the old one, the first that Fill makes. Giving its file to a registered
            // upload is what puts it in use, so in this case the purge passes over it and deletes
            // the new pack instead: 340 - 50 - 100 = 190.
            upload->SetFile(m_Packs->FindByChecksum(&m_Packs->GetPack(0)->m_Checksum)->GetFid()->AsFile());
            m_Transfer->AddUpload(upload);
        }
        // The listing is taken before the purge, and the expected result is this listing without
        // the names the case deletes. A file deleted by mistake therefore shows up without each
        // case having to name the survivors.
        const std::vector<std::string> before = CacheFiles(m_Scratch.N("GameData/Cache"));
        SetTotal(c.total, c.limit);
        m_Transfer->PurgeDiskCache();

        std::vector<std::string> expected;
        for (const std::string& name : before)
            if (std::find(c.deleted.begin(), c.deleted.end(), name) == c.deleted.end())
                expected.push_back(name);
        EXPECT_EQ(CacheFiles(m_Scratch.N("GameData/Cache")), expected);
        EXPECT_EQ(m_Transfer->GetCacheTotal(), c.totalAfter);
        // Only names with ".Pack." in them belong to packs the manager knows. The stray has no
        // such part, so it must not lower the pack count.
        const size_t packsDeleted = size_t(std::count_if(c.deleted.begin(), c.deleted.end(), [](const std::string& name) {
            return name.find(".Pack.") != std::string::npos;
        }));
        EXPECT_EQ(m_Packs->GetPackCount(), 3 - packsDeleted) << "deleted packs leave the manager";
        // Checked by name as well as through the listing: had Fill failed to create one of these
        // files, it would be absent from both listings and the comparison would still pass.
        for (const std::string& name : kept)
            EXPECT_TRUE(OnDisk(name)) << name;
    }
}

TEST_F(PurgeDiskCache, counts_the_high_word_of_the_total)
{
    Fill();
    SetTotal(u64(1) << 32, 0xFFFFFFFF); // the low word alone, 0, would be below the limit
    m_Transfer->PurgeDiskCache();
    EXPECT_FALSE(OnDisk("stray.txt"));
    EXPECT_TRUE(OnDisk("00000001_old.Pack.Gbx"));
    // Taking 50 from 0x100000000 borrows from the high word and leaves 0xFFFFFFCE in the low one.
    // That is already below the limit of 0xFFFFFFFF, so the purge ends after the stray and the old
    // pack stays.
    EXPECT_EQ(ReadNatural(m_Transfer, "DiskCacheSize"), 0xFFFFFFCEu);
    EXPECT_EQ(m_Transfer->GetCacheTotal(), (u64(1) << 32) - 50);
}

/*
================
Channels
================
*/

TEST_F(TransferFixture, channels_given_back_never_pass_the_limit)
{
    struct Case
    {
        u32 limit, left, used, held, current;
        u32 leftAfter, usedAfter, currentAfter;
    };
    // The free count is capped at limit / 1000 and the used count stops at 0. In the first row 4 +
    // 3 gives 7 free of 10, and 6 - 3 leaves 3 used. In the second, 10 + 3 is cut back to 10. In
    // the last, 0 + 5 is cut to 3, and 1 - 5 ends at 0.
    const Case cases[] = {
        {10000, 4, 6, 3, 2, 7, 3, 1},
        {10000, 10, 3, 3, 1, 10, 0, 0}, // the free ones already at limit / 1000
        {10500, 8, 2, 2, 1, 10, 0, 0},  // a limit is counted in whole channels
        {3000, 0, 1, 5, 0, 3, 0, 0},    // more than used: nothing goes below 0
    };
    for (const Case& c : cases)
    {
        // Both directions get the same numbers, so one row checks the receiving and the sending
        // side against the same expectations.
        m_Transfer->m_ReceiveBandwidthLimit = m_Transfer->m_SendBandwidthLimit = c.limit;
        m_Transfer->m_NbReceiveChannelLeft = m_Transfer->m_NbSendChannelLeft = c.left;
        m_Transfer->m_NbReceiveChannelUsed = m_Transfer->m_NbSendChannelUsed = c.used;
        m_Transfer->m_NbOfCurrentDls = m_Transfer->m_NbOfCurrentUls = c.current;
        // One call ends one transfer: the count of current transfers falls by 1 however many
        // channels are handed back, as in the first row, where 3 channels return and the count
        // goes from 2 to 1.
        m_Transfer->GiveBackReceiveChannels(c.held);
        m_Transfer->GiveBackSendChannels(c.held);
        EXPECT_EQ(m_Transfer->m_NbReceiveChannelLeft, c.leftAfter) << c.limit << " " << c.left;
        EXPECT_EQ(m_Transfer->m_NbReceiveChannelUsed, c.usedAfter);
        EXPECT_EQ(m_Transfer->m_NbOfCurrentDls, c.currentAfter);
        EXPECT_EQ(m_Transfer->m_NbSendChannelLeft, c.leftAfter);
        EXPECT_EQ(m_Transfer->m_NbSendChannelUsed, c.usedAfter);
        EXPECT_EQ(m_Transfer->m_NbOfCurrentUls, c.currentAfter);
    }
}

/*
================
Finished downloads
================
*/

class FinishedDownload : public TransferFixture
{
protected:
    CRequester* m_Requester = nullptr;
    // The manager's pack list holds the pack, not the fixture. A test in which the pack may be
    // dropped takes a reference of its own before it looks at the pack afterwards.
    CSystemPackDesc* m_Pack = nullptr;
    CNetFileTransferDownload* m_Download = nullptr;
    CNetFileTransferUpload* m_Waiting = nullptr;
    // These 3008 bytes define the checksum that the pack, the download and the waiting upload
    // share in Prepare. What was actually received is passed separately and may differ.
    std::string m_Bytes = std::string(3000, 'a') + "the pack";

    // A small pack known by checksum only, asked for; its download with the file received; an
    // upload waiting for the same file.
    void Prepare(const std::string& received, bool fromUrl)
    {
        // Taken from m_Bytes and not from the received text, so a test makes a mismatch simply by
        // passing other bytes to Prepare.
        const u32 checksum = Crc32(m_Bytes.data(), m_Bytes.size());
        m_Pack = new CSystemPackDesc;
        m_Pack->m_Checksum = checksum;
        m_Pack->m_Expected = 1;
        m_Packs->AddPack(m_Pack);
        m_Requester = new CRequester;
        m_Requester->AddRef();
        // The request needs a file to stand for until the pack arrives. It is a one-byte file of
        // its own, so a delivery can be told apart by the file that comes with it.
        CSystemFid* placeholder = MakeCached("placeholder.txt", 1);
        m_Packs->Resolve(m_Pack, CClassicString("track"), kMwClassId_CMwNod, placeholder, m_Requester);
        ASSERT_EQ(m_Packs->GetRequestCount(), 1u);

        sys_test::WriteText(CacheNative("track.tmp"), received);
        m_Download = new CNetFileTransferDownload;
        m_Download->m_Checksum = checksum;
        m_Download->m_Name = I(u"Track.Pack.Gbx");
        m_Download->m_FileName = I(u"Track.Pack.Gbx");
        m_Download->m_Url = "http://127.0.0.1/track";
        m_Download->m_FromUrl = fromUrl;
        m_Download->m_TotalSize = u32(received.size());
        // An offset equal to the total size describes a download with nothing left to receive. The
        // file is attached directly, so these tests begin at the finished state without sending
        // any blocks.
        m_Download->m_CurrentOffset = u32(received.size());
        m_Download->SetFile(m_Cache->FindFid(I(u"track.tmp"), true)->AsFile());
        m_Transfer->AddDownload(m_Download);

        m_Waiting = new CNetFileTransferUpload;
        m_Waiting->m_Checksum = checksum;
        // The upload has the checksum but no file yet. It serves to show what a finished or failed
        // download does to others waiting for the same contents.
        m_Waiting->m_State = kUpload_WaitingOnQueue;
        m_Transfer->AddUpload(m_Waiting);
        // A total of 0 under the highest limit keeps the purge from deleting anything. A test that
        // wants a purge must call SetTotal again after Prepare.
        SetTotal(0, 0xFFFFFFFF);
    }
    void TearDown() override
    {
        if (m_Requester)
            m_Requester->Release();
        TransferFixture::TearDown();
    }
};

TEST_F(FinishedDownload, a_good_file_goes_to_its_pack_is_published_delivered_and_served)
{
    Prepare(m_Bytes, false);
    MakeCached("stray.txt", 5);
    SetTotal(100, 100); // the purge runs after the file is taken
    // The manager lets go of a finished download. This extra reference keeps the object alive for
    // the checks below, and the later count of exactly 1 shows that the manager's own reference is
    // gone.
    m_Download->AddRef();
    m_Transfer->OnDownloadFinished(m_Download);

    CSystemFid* file = m_Pack->GetFid();
    ASSERT_TRUE(file);
    // The file keeps the name it was received under, while the pack takes its name from the
    // download. Only a download from a URL is renamed on disk.
    EXPECT_EQ(W(*file->GetNamePtr()), u"track.tmp");
    EXPECT_EQ(W(m_Pack->m_Name), u"Track.Pack.Gbx");
    EXPECT_EQ(sys_test::S(m_Pack->m_Url), "http://127.0.0.1/track");
    EXPECT_EQ(m_Pack->m_Date.GetYear() >= 2024, true) << "stamped: priority below 200";
    ASSERT_EQ(m_Transfer->m_PublishedPackDesc.m_Count, 1u);
    EXPECT_EQ(m_Transfer->m_PublishedPackDesc[0], m_Pack);
    ASSERT_EQ(m_Requester->m_Delivered.size(), 1u);
    EXPECT_EQ(m_Requester->m_Delivered[0].second, file);
    // The waiting upload is given the file, a name and a deadline, but its state does not change:
    // it still has to take its turn in the queue.
    EXPECT_EQ(m_Waiting->GetFile(), file);
    EXPECT_EQ(m_Waiting->m_State, u32(kUpload_WaitingOnQueue));
    // The comparison is exact, so both sides have to be based on the same stored time and not on a
    // clock that runs on between the two readings.
    EXPECT_EQ(m_Waiting->m_Deadline, NetStoredTimeMs() + CNetFileTransfer::kServeDeadlineMs);
    EXPECT_EQ(W(m_Waiting->m_Name), u"Track.Pack.Gbx");
    EXPECT_FALSE(OnDisk("stray.txt")) << "purged";
    EXPECT_TRUE(OnDisk("track.tmp"));
    EXPECT_EQ(m_Transfer->m_Downloads.m_Count, 0u);
    EXPECT_EQ(m_Download->GetRefCount(), 1u) << "released by the manager";
    m_Download->Release();

    m_Transfer->PublishPack(m_Pack);
    EXPECT_EQ(m_Transfer->m_PublishedPackDesc.m_Count, 1u) << "published once";
}

TEST_F(FinishedDownload, a_file_that_fails_its_checksum_is_deleted_and_the_download_restarts)
{
    for (const bool askServer : {true, false})
    {
        SCOPED_TRACE(askServer);
        TearDown();
        SetUp();
        std::string corrupt = m_Bytes;
        // One byte changes and the length stays the same, so the checksum is the only thing that
        // can reveal the damage.
        corrupt[10] = 'b';
        Prepare(corrupt, false);
        m_Transfer->m_AllowMServerAsInfoSource = askServer;
        m_Transfer->OnDownloadFinished(m_Download);

        EXPECT_FALSE(m_Pack->GetFid());
        EXPECT_EQ(m_Transfer->m_PublishedPackDesc.m_Count, 0u);
        EXPECT_TRUE(m_Requester->m_Delivered.empty());
        EXPECT_FALSE(OnDisk("track.tmp"));
        // Both views of the cache are checked: the file must be gone from the disk and its entry
        // gone from the folder object as well, otherwise the restarted download could find the old
        // entry again.
        EXPECT_EQ(m_Cache->FindFid(I(u"track.tmp"), false), nullptr);
        ASSERT_EQ(m_Transfer->m_Downloads.m_Count, 1u) << "still wanted";
        // The download can be read here without a reference of its own because the manager still
        // lists it, as the line above asserts. It has lost its file and its offset is back at 0,
        // so it starts again from the first byte.
        EXPECT_FALSE(m_Download->GetFile());
        EXPECT_EQ(m_Download->m_CurrentOffset, 0u);
        if (askServer)
        {
            // With the server allowed as a source of information, the restart creates a new source
            // and makes it the active one at once. Without it there is nobody to ask, and the
            // download is left waiting for sources.
            ASSERT_EQ(m_Download->m_Sources.m_Count, 1u);
            CNetSource* source = m_Download->m_Sources[0];
            EXPECT_EQ(source->m_State, u32(kSource_WaitingInfo));
            EXPECT_EQ(source->m_IsSourceFromMS, 1u);
            EXPECT_EQ(m_Download->m_ActiveSource, source);
            EXPECT_EQ(m_Download->m_IsTransfering, 1u);
            EXPECT_EQ(m_Download->m_NbOfEffectiveSources, 1u);
            EXPECT_EQ(m_Download->m_State, u32(kDownload_Processing));
            EXPECT_EQ(m_Waiting->m_State, u32(kUpload_WaitingOnQueue)) << "still waits for the file";
        }
        else
        {
            EXPECT_EQ(m_Download->m_Sources.m_Count, 0u);
            EXPECT_EQ(m_Download->m_State, u32(kDownload_WaitingSources));
            EXPECT_EQ(m_Waiting->m_State, u32(kUpload_Error)) << "no file will come";
        }
    }
}

TEST_F(FinishedDownload, a_url_download_is_taken_under_the_checksum_of_what_came)
{
    const std::string other = "another file altogether";
    const u32 checksum = Crc32(other.data(), other.size());
    // The download still expects the checksum of m_Bytes while the file holds other text. An
    // ordinary download would be rejected for that; one from a URL is accepted, and its pack takes
    // the checksum of what came.
    Prepare(other, true);
    m_Transfer->OnDownloadFinished(m_Download);

    EXPECT_EQ(m_Pack->m_Checksum, checksum);
    char name[64];
    // The new file name starts with the checksum as eight lower-case hexadecimal digits, padded
    // with zeros, then an underscore and the download's name. With its terminator it needs 24
    // characters of the buffer.
    std::snprintf(name, sizeof name, "%.8x_Track.Pack.Gbx", checksum);
    EXPECT_TRUE(OnDisk(name));
    EXPECT_FALSE(OnDisk("track.tmp"));
    ASSERT_TRUE(m_Pack->GetFid());
    CClassicString fidName;
    fidName.AppendWide(*m_Pack->GetFid()->GetNamePtr());
    EXPECT_EQ(sys_test::S(fidName), name);
    EXPECT_EQ(m_Pack->m_ChecksumPending, 0u);
    ASSERT_EQ(m_Transfer->m_PublishedPackDesc.m_Count, 1u);
    EXPECT_EQ(m_Requester->m_Delivered.size(), 1u);
    EXPECT_EQ(m_Waiting->GetFile(), nullptr) << "the upload wants the file of the old checksum";
}

TEST_F(FinishedDownload, a_url_download_whose_new_name_is_taken_is_dropped)
{
    const std::string other = "another file altogether";
    const u32 checksum = Crc32(other.data(), other.size());
    struct Case
    {
        const char* what;
        bool packWithFile;
        bool fileOnDisk;
    };
    // Two separate obstacles lead to the same outcome. Each case sets up just one of them, so
    // either check failing in the manager is seen on its own.
    for (const Case c : {Case{"a pack holds the checksum", true, false}, Case{"the name is on disk", false, true}})
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        char name[64];
        std::snprintf(name, sizeof name, "%.8x_Track.Pack.Gbx", checksum);
        if (c.packWithFile)
        {
            CSystemPackDesc* holder = MakePack("holder.Pack.Gbx", 3, 1);
            // The pack's real contents don't matter here. It only has to claim the checksum that
            // the received file is about to get, and to have a file.
            holder->m_Checksum = checksum;
        }
        if (c.fileOnDisk)
            sys_test::WriteText(CacheNative(name), "kept");
        Prepare(other, true);
        // Dropping the download may also drop the pack from the manager. This reference keeps the
        // pack readable for the checks that follow and is given back at the end of the case.
        m_Pack->AddRef();
        m_Transfer->OnDownloadFinished(m_Download);

        EXPECT_FALSE(OnDisk("track.tmp")) << "the received file is deleted";
        EXPECT_FALSE(m_Pack->GetFid()) << "its pack has no file (and stays only while asked for)";
        EXPECT_EQ(m_Transfer->m_PublishedPackDesc.m_Count, 0u);
        EXPECT_TRUE(m_Requester->m_Delivered.empty());
        if (c.fileOnDisk)
        {
            EXPECT_EQ(sys_test::ReadText(CacheNative(name)), "kept");
        }
        m_Pack->Release();
    }
}

/*
================
Written blocks
================
*/

namespace
{

std::u16string PathOf(const CSystemFid* fid)
{
    CClassicStringInt path;
    fid->GetFullFileName(path);
    return W(path);
}

// Makes a block as the network would deliver it. The tests hand it straight to SetPendingBlock and
// do not release it themselves.
CClassicMemoryBuffer* Block(const std::string& bytes)
{
    CClassicMemoryBuffer* block = new CClassicMemoryBuffer;
    block->Write(bytes.data(), u32(bytes.size()));
    return block;
}

} // namespace

TEST_F(TransferFixture, received_blocks_are_written_in_order_and_complete_the_file_at_its_size)
{
    CNetFileTransferDownload* download = new CNetFileTransferDownload;
    m_Transfer->AddDownload(download);
    download->m_Name = I(u"..\\..\\evil name.Pack.Gbx"); // a peer's name: only the cache folder is written
    download->m_Checksum = 0x1A2B;
    download->m_TotalSize = 10;
    ASSERT_TRUE(m_Transfer->MakeTempFileName(download));
    // Backslashes become %5c and the space becomes +, so the name can't lead into another folder:
    // the dots remain, but as part of one plain file name. The checksum 0x1A2B is padded to
    // 00001a2b in front.
    EXPECT_EQ(W(download->m_TempFileName), CachePath(u"00001a2b_..%5c..%5cevil+name.Pack.Gbx.tmp"));
    CNetSource* source = new CNetSource;
    download->AddSource(source);

    // Starts as true so that the first check proves the call itself sets it to false. After two
    // pieces 8 of 10 bytes have come; the last two bring the offset to the total size and turn it
    // true.
    bool complete = true;
    for (const char* piece : {"0123", "4567"})
    {
        source->SetPendingBlock(Block(piece));
        m_Transfer->WriteReceivedBlock(download, source, complete);
        EXPECT_FALSE(complete);
    }
    source->SetPendingBlock(Block("89"));
    m_Transfer->WriteReceivedBlock(download, source, complete);
    EXPECT_TRUE(complete);
    // Complete means that all bytes were accepted, not that they are on disk. The pending writes
    // have to be pumped and reaped, and the stream closed, before the file is read back.
    CSystemFileBuffer::PumpAsyncIo();
    EXPECT_TRUE(download->ReapWrites());
    download->CloseStream();
    EXPECT_EQ(sys_test::ReadText(CacheNative("00001a2b_..%5c..%5cevil+name.Pack.Gbx.tmp")), "0123456789");
    EXPECT_EQ(source->m_State, u32(kSource_WaitingConnection));
}

TEST_F(TransferFixture, a_download_finished_through_its_blocks_is_checked_from_its_temporary_file)
{
    CSystemPackDesc* pack = new CSystemPackDesc;
    pack->m_Checksum = Crc32("0123456789", 10);
    m_Packs->AddPack(pack);
    SetTotal(0, 1000);
    CNetFileTransferDownload* download = new CNetFileTransferDownload;
    m_Transfer->AddDownload(download);
    download->m_Name = I(u"Blocks.Pack.Gbx");
    download->m_Checksum = pack->m_Checksum;
    download->m_TotalSize = 10;
    ASSERT_TRUE(m_Transfer->MakeTempFileName(download));
    CNetSource* source = new CNetSource;
    download->AddSource(source);
    bool complete = false;
    for (const char* piece : {"01234", "56789"})
    {
        source->SetPendingBlock(Block(piece));
        m_Transfer->WriteReceivedBlock(download, source, complete);
    }
    ASSERT_TRUE(complete);
    // Copied beforehand because the manager releases the download when it finishes, and the test
    // holds no reference that would keep the object alive.
    const std::u16string written = W(download->m_TempFileName);
    // Nothing pumps the writes before this call, so it must bring them to an end itself before it
    // computes the checksum; otherwise it would judge an incomplete file.
    m_Transfer->OnDownloadFinished(download); // the writes are still pending
    ASSERT_TRUE(pack->GetFid());
    EXPECT_EQ(PathOf(pack->GetFid()), written);
    EXPECT_EQ(m_Transfer->m_PublishedPackDesc.m_Count, 1u);
    EXPECT_EQ(m_Transfer->m_Downloads.m_Count, 0u);
}

TEST_F(TransferFixture, a_block_past_the_size_or_a_file_outside_the_cache_stops_the_source)
{
    struct Case
    {
        const char* what;
        u32 offset;
        std::u16string tempName;
    };
    // In the first row 8 + 4 = 12 goes past the size of 10. In the others 0 + 4 fits, so only the
    // path can be the reason to refuse. The last path begins with the cache folder and leaves it
    // through "..", which a plain comparison of the beginning would miss.
    const Case cases[] = {
        {"past the size", 8, u"GameData\\Cache\\part.tmp"},
        {"outside the cache", 0, u"GameData\\outside.tmp"},
        {"through a parent", 0, u"GameData\\Cache\\..\\outside.tmp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CNetFileTransferDownload* download = new CNetFileTransferDownload;
        m_Transfer->AddDownload(download);
        download->m_TotalSize = 10;
        download->m_CurrentOffset = c.offset;
        download->m_TempFileName = I(m_Scratch.m_Engine + c.tempName);
        CNetSource* source = new CNetSource;
        download->AddSource(source);
        source->m_State = kSource_Transfer;
        source->m_ReceiveChannels = 2;
        // The counters are set as if this source were the one running transfer with two channels.
        // The refusal must give everything back, so both counters are expected at 0 afterwards.
        m_Transfer->m_NbOfCurrentDls = 1;
        m_Transfer->m_NbReceiveChannelUsed = 2;
        source->SetPendingBlock(Block("abcd"));
        bool complete = true;
        m_Transfer->WriteReceivedBlock(download, source, complete);
        EXPECT_FALSE(complete);
        // A refused block must not move the offset, or the download would count bytes that were
        // never stored.
        EXPECT_EQ(download->m_CurrentOffset, c.offset);
        EXPECT_EQ(source->m_State, u32(kSource_Error));
        EXPECT_EQ(m_Transfer->m_NbOfCurrentDls, 0u);
        EXPECT_EQ(m_Transfer->m_NbReceiveChannelUsed, 0u);
        EXPECT_FALSE(std::filesystem::exists(m_Scratch.N("GameData/outside.tmp")));
        EXPECT_FALSE(OnDisk("part.tmp"));
        // The cases share one manager, so each download is removed before the next one is added.
        m_Transfer->RemoveDownload(download);
    }
}

TEST_F(TransferFixture, removing_a_download_deletes_its_partial_file)
{
    CNetFileTransferDownload* download = new CNetFileTransferDownload;
    m_Transfer->AddDownload(download);
    download->m_Name = I(u"Part.Pack.Gbx");
    download->m_Checksum = 7;
    download->m_TotalSize = 8;
    ASSERT_TRUE(m_Transfer->MakeTempFileName(download));
    CNetSource* source = new CNetSource;
    download->AddSource(source);
    source->SetPendingBlock(Block("abc"));
    bool complete = false;
    m_Transfer->WriteReceivedBlock(download, source, complete);
    // The write is carried out first, and the next line makes sure that the file exists. Without
    // this, the later check for its absence would pass even if removing a download deleted
    // nothing.
    CSystemFileBuffer::PumpAsyncIo();
    ASSERT_TRUE(OnDisk("00000007_Part.Pack.Gbx.tmp"));
    m_Transfer->RemoveDownload(download);
    EXPECT_FALSE(OnDisk("00000007_Part.Pack.Gbx.tmp"));
    EXPECT_EQ(m_Transfer->m_Downloads.m_Count, 0u);
}

/*
================
Objects, members and ids
================
*/

TEST(CNetFileTransferClasses, are_made_by_class_id_with_their_defaults)
{
    for (const u32 id : {kNetClassId_CNetFileTransfer, kNetClassId_CNetFileTransferDownload,
                         kNetClassId_CNetFileTransferUpload, kNetClassId_CNetSource})
    {
        CMwNod* nod = CreateNodByClassId(id);
        ASSERT_TRUE(nod) << std::hex << id;
        EXPECT_EQ(nod->GetClassId(), id);
        // A new object starts without references, so taking one and giving it back destroys it.
        nod->AddRef();
        nod->Release();
    }
    EXPECT_EQ(CreateNodByClassId(kNetClassId_CNetFileTransferNod), nullptr) << "abstract";
    EXPECT_EQ(CreateNodByClassId(kNetClassId_CNetConnection), nullptr) << "made by its client";
    EXPECT_EQ(CreateNodByClassId(kNetClassId_CNetClient), nullptr);
    // These three can't be created by id, but their class information must still be registered.
    EXPECT_TRUE(GetClassInfoById(kNetClassId_CNetConnection));
    EXPECT_TRUE(GetClassInfoById(kNetClassId_CNetClient));
    EXPECT_TRUE(GetClassInfoById(kNetClassId_CNetFileTransferNod));

    CNetFileTransferDownload* download = new CNetFileTransferDownload;
    download->AddRef();
    download->m_Checksum = 0x1A2B;
    download->m_PriorityLevel = 200;
    // The member shows the checksum as text with upper-case digits and no padding, unlike the
    // temporary file name, where the same value appears as 00001a2b.
    EXPECT_EQ(ReadString(download, "Checksum"), "0x1A2B");
    EXPECT_EQ(ReadNatural(download, "DownloadState"), u32(kDownload_WaitingSources));
    EXPECT_EQ(ReadNatural(download, "IsActive"), 1u);
    EXPECT_EQ(ReadNatural(download, "PriorityLevel"), 200u);
    download->Release();

    CNetFileTransfer* transfer = static_cast<CNetFileTransfer*>(CreateNodByClassId(kNetClassId_CNetFileTransfer));
    transfer->AddRef();
    // Creating the manager makes it the one that Get returns, and the static calls below depend on
    // that. Its last release clears Get again, as the end of the test checks.
    EXPECT_EQ(CNetFileTransfer::Get(), transfer);
    EXPECT_EQ(ReadNatural(transfer, "AllowDownload"), 1u);
    EXPECT_EQ(ReadNatural(transfer, "AllowMServerAsInfoSource"), 1u);
    CNetFileTransfer::OnFormSent(14);
    CNetFileTransfer::OnFormSent(6);
    // The two sent forms add up, 14 + 6 = 20, and leave the receiving side at 0.
    EXPECT_EQ(ReadNatural(transfer, "TotalSendingSize"), 20u);
    EXPECT_EQ(ReadNatural(transfer, "TotalReceivingSize"), 0u);
    u32* now = CMwCmdBufferCore::Get()->GetTimer().GetTimePtr();
    // The timer is shared by the whole program, so its value is saved, moved forward for a single
    // purge of the meters and put back right after, before other code can see the shifted time.
    const u32 saved = *now;
    *now = saved + 5000; // the samples are now 5 s old
    transfer->PurgeRateMeters();
    *now = saved;
    EXPECT_EQ(ReadNatural(transfer, "TotalSendingSize"), 0u);
    transfer->Release();
    EXPECT_EQ(CNetFileTransfer::Get(), nullptr);
}

TEST(CNetFileTransferClasses, uploads_and_sources_take_ids_from_their_own_counters_skipping_0)
{
    CNetFileTransferUpload* a = new CNetFileTransferUpload;
    CNetFileTransferUpload* b = new CNetFileTransferUpload;
    CNetSource* s = new CNetSource;
    CNetSource* t = new CNetSource;
    EXPECT_NE(a->m_IdUpload, 0u);
    // Uploads number themselves in m_IdUpload and sources in m_IdDownload, each from its own
    // counter. The other id stays 0 because a peer supplies it. The cast back to 16 bits is needed
    // because the subtraction is done in int.
    EXPECT_EQ(u16(b->m_IdUpload - a->m_IdUpload), 1u);
    EXPECT_EQ(u16(t->m_IdDownload - s->m_IdDownload), 1u);
    EXPECT_EQ(a->m_IdDownload, 0u);
    EXPECT_EQ(s->m_IdUpload, 0u);
    EXPECT_EQ(ReadNatural(b, "IdUpload"), b->m_IdUpload);
    EXPECT_EQ(ReadNatural(t, "IdDownload"), t->m_IdDownload);
    for (CMwNod* nod : std::initializer_list<CMwNod*>{a, b, s, t})
    {
        nod->AddRef();
        nod->Release();
    }
    // Starts just below the end of the range: the first call gives 0xFFFF, and the next would wrap
    // to 0 but moves on to 1.
    u16 counter = 0xFFFE;
    EXPECT_EQ(CNetSource::NextId(counter), 0xFFFFu);
    EXPECT_EQ(CNetSource::NextId(counter), 1u) << "0 means unknown to the peers";
}
