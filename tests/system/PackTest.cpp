// Packs: small-pack delivery with counted callbacks (and callbacks that change the requests),
// the checksum lookup, cache file names, date order, requesters that die with requests pending,
// Resolve over fake pack contents, removal and checksums of real files.
#include "KvnTestTree.h"

#include "system/SystemPack.h"
#include "utilities/ClassicHash.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

struct CPackEvents
{
    std::vector<CSystemPackDesc*> m_Removed, m_Dropped, m_Missing;
};
// The lambdas that SetUp installs capture nothing and reach the running test's record through this
// pointer. It must be set for as long as the manager can call them, which is why TearDown clears
// it only after releasing the manager.
CPackEvents* g_Events = nullptr;

// Counts deliveries; may run an action from its callback.
class CRequester : public CMwNod
{
public:
    u32 m_Delivered = 0;
    CSystemFid* m_LastPack = nullptr;
    std::function<void()> m_OnDelivered;
    void OnFidDelivered(CSystemFid*, CSystemFid* pack) override
    {
        ++m_Delivered;
        m_LastPack = pack;
        if (m_OnDelivered)
            m_OnDelivered();
    }
};

// A descriptor whose contents are a given fid.
class CFakePack : public CSystemPackDesc
{
public:
    CSystemFid* m_Contents = nullptr;
    void GetPackContents(CSystemFids*& folder, CSystemFid*& fid) override
    {
        folder = nullptr;
        fid = m_Contents;
    }
};

class Packs : public KvnFiles
{
protected:
    CSystemPackManager* m_Manager = nullptr;
    CPackEvents m_Events;

    void SetUp() override
    {
        KvnFiles::SetUp();
        m_Manager = new CSystemPackManager;
        m_Manager->AddRef();
        SetSystemPackManager(m_Manager);
        g_Events = &m_Events;
        m_Manager->m_OnRemoved = [](CSystemPackDesc* d) { g_Events->m_Removed.push_back(d); };
        m_Manager->m_OnRequestDropped = [](CSystemPackDesc* d) { g_Events->m_Dropped.push_back(d); };
        m_Manager->m_OnMissing = [](CSystemPackDesc* d, CSystemFid*) { g_Events->m_Missing.push_back(d); };
    }
    void TearDown() override
    {
        m_Manager->Release();
        EXPECT_EQ(GetSystemPackManager(), nullptr) << "the manager clears the pointer when it goes";
        g_Events = nullptr;
        KvnFiles::TearDown();
    }

    // A pack of the manager whose file holds size bytes.
    CSystemPackDesc* FilePack(const std::string& name, size_t size)
    {
        // The file is written before the descriptor gets its fid because the size is taken along
        // the way: the first test reads m_Size straight after this helper and expects the byte
        // count given here.
        sys_test::WriteText(Native(name), std::string(size, 'p'));
        CSystemPackDesc* desc = new CSystemPackDesc;
        m_Manager->AddPack(desc);
        // Widens char by char, which is right for plain ASCII names only, and turns slashes into
        // the backslashes of engine paths: Cache/c.pak is looked up as Cache\c.pak, while Native
        // above takes the name with its slash.
        std::u16string relative(name.begin(), name.end());
        std::replace(relative.begin(), relative.end(), u'/', u'\\');
        desc->SetFid(m_Services->FindFidByFullPath(Path(relative), true));
        // Marks the pack as one that may still arrive. For a pack without contents, Resolve files
        // a request only when this is set, as two rows of the table further down show, so Request
        // would otherwise leave nothing pending.
        desc->m_Expected = 1;
        return desc;
    }
    // A request of requester for desc (it can still come, so the default fid is handed out).
    void Request(CSystemPackDesc* desc, CMwNod* requester, CSystemFid* handedOut)
    {
        EXPECT_EQ(m_Manager->Resolve(desc, "x", kKvnTestClassId_Node, handedOut, requester), handedOut);
    }
};

} // namespace

TEST_F(Packs, a_small_pack_answers_its_requests_and_a_larger_one_waits)
{
    // The two sizes sit on either side of the limit for small packs: 20480 bytes is still
    // delivered, 20481 is not. Four requests follow, three for the small pack and one for the
    // large, so delivering the small one must leave exactly one.
    CSystemPackDesc* small = FilePack("small.pak", 20480);
    CSystemPackDesc* large = FilePack("large.pak", 20481);
    EXPECT_EQ(small->m_Size, 20480u);
    CKvnNodRef dflt(new CSystemFidFile);
    CSystemFid* handedOut = static_cast<CSystemFid*>(dflt.m_Nod);
    CKvnNodRef a(new CRequester), b(new CRequester);
    Request(small, a.m_Nod, handedOut);
    Request(small, a.m_Nod, handedOut);
    Request(large, b.m_Nod, handedOut);
    Request(small, b.m_Nod, handedOut);
    EXPECT_EQ(a.m_Nod->GetDependantCount(), 2u) << "the manager once per request";

    // The descriptor comes back even when nothing is delivered, so the result says that the pack
    // still exists, not that requesters were called; the request count tells the two apart.
    EXPECT_EQ(m_Manager->DeliverSmallPack(large), large);
    EXPECT_EQ(m_Manager->GetRequestCount(), 4u) << "larger packs are left to the file transfer";
    EXPECT_EQ(m_Manager->DeliverSmallPack(small), small);
    const CRequester* ra = static_cast<CRequester*>(a.m_Nod);
    EXPECT_EQ(ra->m_Delivered, 2u);
    EXPECT_EQ(ra->m_LastPack, small->GetFid());
    EXPECT_EQ(static_cast<CRequester*>(b.m_Nod)->m_Delivered, 1u);
    EXPECT_EQ(a.m_Nod->GetDependantCount(), 0u);
    EXPECT_EQ(b.m_Nod->GetDependantCount(), 1u);
    ASSERT_EQ(m_Manager->GetRequestCount(), 1u);
    EXPECT_EQ(m_Manager->GetRequest(0).m_Desc, large);
    EXPECT_NE(small->m_Date.GetYear(), 0u) << "the date was updated";
    m_Manager->ClearRequests();
    EXPECT_EQ(m_Events.m_Dropped, std::vector<CSystemPackDesc*>{large});
    EXPECT_EQ(b.m_Nod->GetDependantCount(), 0u);
}

TEST_F(Packs, delivery_survives_callbacks_that_change_the_requests)
{
    CSystemPackDesc* pack = FilePack("p.pak", 10);
    CKvnNodRef dflt(new CSystemFidFile);
    CSystemFid* handedOut = static_cast<CSystemFid*>(dflt.m_Nod);
    CKvnNodRef first(new CRequester), second(new CRequester), third(new CRequester);
    CRequester* r1 = static_cast<CRequester*>(first.m_Nod);
    CRequester* r3 = static_cast<CRequester*>(third.m_Nod);
    // The first asks again for the same pack and makes the second's request go.
    r1->m_OnDelivered = [&] {
        // OnFidDelivered counts before it runs the action, so this holds in the first delivery
        // only. The new request is made while DeliverSmallPack is still at work on the old ones;
        // if the same pass served it, r1 would reach 2.
        if (r1->m_Delivered == 1)
            Request(pack, r1, handedOut);
        second.m_Nod->Release(); // the second dies with its request pending
        // Release gave up the only reference by hand, so the pointer is cleared to keep the
        // destructor of second from releasing a dead object.
        second.m_Nod = nullptr;
    };
    Request(pack, first.m_Nod, handedOut);
    Request(pack, second.m_Nod, handedOut);
    Request(pack, third.m_Nod, handedOut);
    EXPECT_EQ(m_Manager->DeliverSmallPack(pack), pack);
    EXPECT_EQ(r1->m_Delivered, 1u) << "the request made meanwhile waits for the next delivery";
    EXPECT_EQ(r3->m_Delivered, 1u);
    EXPECT_EQ(m_Events.m_Dropped.size(), 1u) << "the dead requester's request was dropped";
    ASSERT_EQ(m_Manager->GetRequestCount(), 1u);
    EXPECT_EQ(m_Manager->GetRequest(0).m_Requester, first.m_Nod);

    // A callback that removes the pack: the delivery ends without it.
    r1->m_OnDelivered = [&] { EXPECT_TRUE(m_Manager->RemovePack(pack)); };
    // The one request left is the first's. Its callback removes the pack, so null comes back: a
    // caller must go on with the returned pointer and not with the one it passed in.
    EXPECT_EQ(m_Manager->DeliverSmallPack(pack), nullptr);
    EXPECT_EQ(m_Manager->GetPackCount(), 0u);
}

TEST_F(Packs, a_dying_or_released_requester_drops_each_of_its_requests)
{
    CSystemPackDesc* pack = FilePack("p.pak", 10);
    CKvnNodRef dflt(new CSystemFidFile);
    CSystemFid* handedOut = static_cast<CSystemFid*>(dflt.m_Nod);
    CRequester* dying = new CRequester;
    // Two requests are pending when this one reference goes, and the requester still dies, so a
    // request registers as a dependant but holds no reference. The manager's entry must therefore
    // go with the requester, or it would dangle.
    dying->AddRef();
    Request(pack, dying, handedOut);
    Request(pack, dying, handedOut);
    CKvnNodRef other(new CRequester);
    Request(pack, other.m_Nod, handedOut);
    dying->Release(); // released to 0: each dependant entry hears of it, and it dies
    EXPECT_EQ(m_Events.m_Dropped.size(), 2u);
    ASSERT_EQ(m_Manager->GetRequestCount(), 1u);
    EXPECT_EQ(m_Manager->GetRequest(0).m_Requester, other.m_Nod);

    CRequester* deleted = new CRequester;
    Request(pack, deleted, handedOut);
    Request(pack, deleted, handedOut);
    delete deleted;
    EXPECT_EQ(m_Events.m_Dropped.size(), 4u);
    EXPECT_EQ(m_Manager->GetRequestCount(), 1u);
}

TEST_F(Packs, lookups_by_checksum_prefer_packs_outside_the_cache)
{
    const auto pack = [&](u32 checksum, bool withFid, bool inCache) {
        CSystemPackDesc* desc = new CSystemPackDesc;
        m_Manager->AddPack(desc);
        if (withFid)
        {
            CSystemFid* fid = new CSystemFidFile;
            desc->SetFid(fid);
        }
        // Checksum and flag are written after SetFid because SetFid works out m_InCache itself, as
        // the last test shows; the other order could lose the value the caller asked for.
        desc->m_Checksum = checksum;
        desc->m_InCache = inCache;
        return desc;
    };
    CSystemPackDesc* zero = pack(0, true, false);
    // Packs with checksum 5 are added in an order that a first-match search would get wrong: the
    // one without a fid comes first, then the cached one, and the preferred one outside the cache
    // last.
    CSystemPackDesc* bare = pack(5, false, false);
    CSystemPackDesc* cached = pack(5, true, true);
    const u32 five = 5, zeroSum = 0, none = 9;
    EXPECT_EQ(m_Manager->FindByChecksum(&zeroSum), nullptr) << "even though a pack has checksum 0";
    EXPECT_EQ(m_Manager->FindByChecksum(nullptr), nullptr);
    EXPECT_EQ(m_Manager->FindByChecksum(&none), nullptr);
    EXPECT_EQ(m_Manager->FindByChecksum(&five), cached) << "one with a fid before one without";
    CSystemPackDesc* outside = pack(5, true, false);
    EXPECT_EQ(m_Manager->FindByChecksum(&five), outside) << "outside the cache wins at once";
    EXPECT_EQ(m_Manager->IndexOf(bare), 1);
    EXPECT_EQ(m_Manager->FindByFid(cached->GetFid()), cached);
    EXPECT_EQ(m_Manager->IndexOfFid(nullptr), -1);
    (void)zero;
}

TEST(PackNames, cache_file_names_and_date_order)
{
    // The name is the checksum as eight lower-case hex digits with leading zeros, an underscore
    // and the escaped pack name. A space becomes a plus, a slash or question mark a percent code,
    // so x/y?.pak stays a single file name instead of a path. An empty name leaves the underscore
    // at the end.
    const struct
    {
        const char16_t* name;
        u32 checksum;
        const char16_t* expected;
    } names[] = {
        {u"a b", 0x1A2B, u"00001a2b_a+b"},
        {u"x/y?.pak", 0xDEADBEEF, u"deadbeef_x%2fy%3f.pak"},
        {u"", 0, u"00000000_"},
    };
    for (const auto& n : names)
    {
        CClassicStringInt out;
        CSystemPackManager::MakeCacheFileName(out, CClassicStringIntView(n.name), n.checksum);
        EXPECT_EQ(sys_test::W(out), n.expected);
    }

    CSystemPackDesc march, february, late, later;
    // The third argument is the weekday with Sunday as 0, the fourth the day: 1 March 2005 was a
    // Tuesday, 2. February 28 has the larger day but the smaller month, so the month must weigh
    // before the day. The last two dates differ by one millisecond.
    march.m_Date.Set(2005, 3, 2, 1, 10, 0, 0, 0);
    february.m_Date.Set(2005, 2, 1, 28, 23, 59, 59, 999);
    late.m_Date.Set(9999, 12, 5, 31, 23, 59, 59, 998);
    later.m_Date.Set(9999, 12, 5, 31, 23, 59, 59, 999);
    std::vector<CSystemPackDesc*> order = {&later, &march, &late, &february};
    std::sort(order.begin(), order.end(),
              [](const CSystemPackDesc* a, const CSystemPackDesc* b) { return ComparePackDates(a, b) < 0; });
    EXPECT_EQ(order, (std::vector<CSystemPackDesc*>{&february, &march, &late, &later}));
    EXPECT_EQ(ComparePackDates(&late, &late), 0);
}

TEST_F(Packs, resolve_takes_the_pack_the_linked_pack_or_the_default_file)
{
    CKvnNodRef contentsRef(new CSystemFidFile), linkedRef(new CSystemFidFile), dfltRef(new CSystemFidFile);
    CSystemFid* contents = static_cast<CSystemFid*>(contentsRef.m_Nod);
    CSystemFid* linkedContents = static_cast<CSystemFid*>(linkedRef.m_Nod);
    CSystemFid* dflt = static_cast<CSystemFid*>(dfltRef.m_Nod);
    contents->SetMainClassId(kKvnTestClassId_Node);
    linkedContents->SetMainClassId(kKvnTestClassId_Node);
    CKvnNodRef packRef(new CFakePack), linkedPackRef(new CFakePack), requester(new CRequester);
    CFakePack* pack = static_cast<CFakePack*>(packRef.m_Nod);
    CFakePack* linked = static_cast<CFakePack*>(linkedPackRef.m_Nod);
    linked->m_Contents = linkedContents;

    struct Case
    {
        const char* what;
        // The field expected is the pack's m_Expected flag; what Resolve must return is in result.
        // The last two numbers are the requests pending and the missing reports after that one
        // call.
        bool hasContents, hasLinked, deferred, withRequester, expected;
        u32 classId;
        CSystemFid* result;
        u32 requests, missing;
    };
    // With a linked pack, a requester and no deferral, Resolve gives the linked contents for now
    // and files a request, even though the pack has contents of its own. Deferral gives the
    // default file in place of both. Of these rows, only the expected pack that has nothing is
    // reported as missing.
    const Case cases[] = {
        {"the pack's own contents", true, false, false, true, false, kKvnTestClassId_Node, contents, 0, 0},
        {"contents of another class", true, false, false, true, false, kSystemClassId_CSystemFid, dflt, 0, 0},
        {"the linked pack, with a request", true, true, false, true, false, kKvnTestClassId_Node, linkedContents, 1, 0},
        {"the linked pack needs a requester", true, true, false, false, false, kKvnTestClassId_Node, contents, 0, 0},
        {"deferred: the default file, with a request", true, true, true, true, false, kKvnTestClassId_Node, dflt, 1, 0},
        {"nothing yet but expected: a request", false, false, false, true, true, kKvnTestClassId_Node, dflt, 1, 1},
        {"nothing and not expected", false, false, false, true, false, kKvnTestClassId_Node, dflt, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pack->m_Contents = c.hasContents ? contents : nullptr;
        pack->m_Linked = c.hasLinked ? linked : nullptr;
        pack->m_Deferred = m_Manager->m_Deferred = c.deferred;
        pack->m_Expected = c.expected;
        m_Events.m_Missing.clear();
        CMwNod* asking = c.withRequester ? requester.m_Nod : nullptr;
        EXPECT_EQ(m_Manager->Resolve(pack, "x", c.classId, dflt, asking), c.result);
        EXPECT_EQ(m_Manager->GetRequestCount(), c.requests);
        EXPECT_EQ(m_Events.m_Missing.size(), c.missing);
        m_Manager->ClearRequests();
    }

    // Without a pack: the root folder, by name and class.
    CKvnNodRef node(new CKvnTestNode);
    ASSERT_EQ(Save(u"Found.Kvn", node.m_Nod), 1u);
    EXPECT_EQ(m_Manager->Resolve(nullptr, "Found", kKvnTestClassId_Node, dflt, nullptr), node.m_Nod->GetFid());
    EXPECT_EQ(m_Manager->Resolve(nullptr, "Missing", kKvnTestClassId_Node, dflt, requester.m_Nod), dflt);
    EXPECT_EQ(m_Manager->GetRequestCount(), 0u) << "a name the folder lacks is not found: no request";
}

TEST_F(Packs, removal_checksums_and_the_cache_flag)
{
    CSystemPackDesc* pack = FilePack("sum.pak", 3);
    sys_test::WriteText(Native("sum.pak"), "abc");
    pack->ComputeChecksum();
    EXPECT_EQ(pack->m_Checksum, Crc32("abc", 3));
    EXPECT_EQ(pack->m_Size, 3u);
    std::filesystem::remove(Native("sum.pak"));
    m_Manager->m_Changed = 0;
    pack->ComputeChecksum();
    EXPECT_EQ(pack->m_Checksum, Crc32("abc", 3)) << "a file that cannot be opened keeps the checksum";
    EXPECT_EQ(m_Manager->m_Changed, 1u);

    // The cache folder holds the same fid: the in-cache flag.
    std::filesystem::create_directories(Native("Cache"));
    CSystemPackDesc* cached = FilePack("Cache/c.pak", 1);
    EXPECT_EQ(cached->m_InCache, 0u);
    m_Manager->SetCacheFolder(m_Services->GetRootFolder()->FindSubFolder(CClassicStringIntView(u"Cache"), true));
    // The pack got its fid when there was no cache folder, hence the flag of 0. Setting the same
    // fid again makes it compare its folder with the cache folder now known.
    cached->SetFid(cached->GetFid());
    EXPECT_EQ(cached->m_InCache, 1u);
    EXPECT_EQ(cached->m_Folder, m_Manager->GetCacheFolder());

    // An available pack stays; others go with their requests.
    CKvnNodRef holder(new CKvnTestNode);
    // Binding a node to the fid makes the pack available, and an available pack cannot be removed:
    // RemovePack refuses until UnbindNod. Index 7 is refused for another reason, as the manager
    // holds only two packs.
    cached->GetFid()->BindNod(holder.m_Nod);
    CKvnNodRef requester(new CRequester);
    Request(cached, requester.m_Nod, pack->GetFid());
    EXPECT_FALSE(m_Manager->RemovePackAt(7));
    EXPECT_TRUE(cached->IsAvailable());
    EXPECT_FALSE(m_Manager->RemovePack(cached));
    cached->GetFid()->UnbindNod();
    EXPECT_TRUE(m_Manager->RemovePack(cached));
    EXPECT_EQ(m_Events.m_Removed, std::vector<CSystemPackDesc*>{cached});
    EXPECT_EQ(m_Manager->GetRequestCount(), 0u);
    EXPECT_EQ(requester.m_Nod->GetDependantCount(), 0u);
    m_Manager->ReleaseAll();
    EXPECT_EQ(m_Manager->GetPackCount(), 0u);
    EXPECT_EQ(m_Events.m_Removed.size(), 2u);
}
