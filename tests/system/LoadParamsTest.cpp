// Load-parameter sets: Add, Prune and Matches, the stack of current sets, variants, the header
// block of a fid, and a Kvn file loaded under a parameter set whose replacement cannot be read.
#include "KvnTestTree.h"

#include "system/SystemFidLoader.h"
#include "system/SystemLoadParams.h"
#include "system/SystemPack.h"
#include "utilities/ClassicArchive.h"

namespace
{

// Stand-ins for targets and packs: only their addresses matter to the comparisons.
CKvnTestNode g_TargetA, g_TargetB, g_TargetC;
// Each function builds its descriptor on the first call and returns the same one afterwards, so
// the two addresses are stable and differ.
CSystemPackDesc* PackP() { static CSystemPackDesc s; return &s; }
CSystemPackDesc* PackQ() { static CSystemPackDesc s; return &s; }

CSystemLoadParamFid Fid(CMwNod* target, CSystemPackDesc* pack, const char* name = "", const u32* filter = nullptr,
                        u32 flag = 0)
{
    CSystemLoadParamFid param(target, filter, flag);
    param.m_PackDesc = pack;
    param.m_ReplacementName = name;
    return param;
}

CSystemLoadParams Set(std::initializer_list<CSystemLoadParamFid> items, bool keepDefaults = false)
{
    // Items go in through Add, so two with the same key would end up as one.
    CSystemLoadParams set(keepDefaults);
    for (const CSystemLoadParamFid& item : items)
        set.Add(item);
    return set;
}

const CSystemLoadParamFid& Item(const CSystemLoadParams& set, u32 i)
{
    // The cast is unchecked and holds because the sets in these tests are filled with fid
    // parameters alone.
    return static_cast<const CSystemLoadParamFid&>(set.GetItem(i));
}

} // namespace

TEST(LoadParams, add_replaces_the_value_of_the_same_key_and_prune_drops_defaults)
{
    CSystemLoadParams set;
    // Add returns whether the set changed. The target acts as the key, and the pack and
    // replacement name as the value, so a second Add for g_TargetA overwrites or does nothing but
    // never makes a second item.
    EXPECT_TRUE(set.Add(Fid(&g_TargetA, PackP())));
    EXPECT_FALSE(set.Add(Fid(&g_TargetA, PackP()))) << "an equal value changes nothing";
    EXPECT_EQ(set.GetCount(), 1u);
    EXPECT_TRUE(set.Add(Fid(&g_TargetA, PackQ())));
    ASSERT_EQ(set.GetCount(), 1u);
    EXPECT_EQ(Item(set, 0).m_PackDesc, PackQ());
    CSystemLoadParamFid renamed = Fid(&g_TargetA, PackQ());
    renamed.m_ClassId = 0x31001000;
    EXPECT_FALSE(set.Add(renamed)) << "the class id takes no part in the comparison";
    // A null pack with an empty name is the default value. The item stays in the set and still
    // counts in GetCount, but not in GetNonDefaultCount.
    EXPECT_TRUE(set.Add(Fid(&g_TargetA, nullptr)));
    EXPECT_EQ(set.GetNonDefaultCount(), 0u) << "the value became the default";
    EXPECT_TRUE(set.Add(Fid(&g_TargetB, nullptr, "x")));
    EXPECT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.GetNonDefaultCount(), 1u);

    // The copy is taken before pruning, so both sets start with the default item for A and the
    // named item for B. Pruning leaves one item in the first and two in the copy, which keeps
    // defaults.
    CSystemLoadParams keeping(set);
    keeping.SetKeepDefaults(true);
    set.Prune(kSystemAnyClassId);
    ASSERT_EQ(set.GetCount(), 1u) << "a parameter with neither pack nor name goes";
    EXPECT_EQ(Item(set, 0).m_Target, &g_TargetB);
    keeping.Prune(kSystemAnyClassId);
    EXPECT_EQ(keeping.GetCount(), 2u);

    // The class filter: a parameter for another class goes.
    static const u32 kOnlyFids[] = {kSystemClassId_CSystemFid, 0xFFFFFFFF};
    // The filter list ends with 0xFFFFFFFF. A is limited to fids and B has no filter, so pruning
    // for a fid file keeps both, while pruning for the node class drops A.
    CSystemLoadParams filtered = Set({Fid(&g_TargetA, PackP(), "", kOnlyFids), Fid(&g_TargetB, PackP())});
    CSystemLoadParams other(filtered);
    filtered.Prune(kSystemClassId_CSystemFidFile);
    EXPECT_EQ(filtered.GetCount(), 2u) << "a fid file derives from a fid";
    other.Prune(kKvnTestClassId_Node);
    ASSERT_EQ(other.GetCount(), 1u);
    EXPECT_EQ(Item(other, 0).m_Target, &g_TargetB);
}

TEST(LoadParams, matches_by_key_and_value_with_its_exception)
{
    static const u32 kOnlyNodes[] = {kKvnTestClassId_Node, 0xFFFFFFFF};
    struct Case
    {
        const char* what;
        CSystemLoadParams mine, requested;
        u32 classId;
        bool matches;
    };
    // Each row asks whether a set an object was loaded under (mine) serves a requested set for one
    // class. An item whose filter excludes the class is ignored on either side. An item in mine
    // without a partner normally fails the match, but it is forgiven when the request keeps
    // defaults, or when the item has a filter and its flag is 0; with flag 1 the same row turns
    // false. A requested item that mine lacks fails unless its value is the default.
    const Case cases[] = {
        {"both empty", Set({}), Set({}), kSystemAnyClassId, true},
        {"equal values", Set({Fid(&g_TargetA, PackP())}), Set({Fid(&g_TargetA, PackP())}), kSystemAnyClassId, true},
        {"another value", Set({Fid(&g_TargetA, PackP())}), Set({Fid(&g_TargetA, PackQ())}), kSystemAnyClassId, false},
        {"another value, not for the class", Set({Fid(&g_TargetA, PackP(), "", kOnlyNodes)}),
         Set({Fid(&g_TargetA, PackQ(), "", kOnlyNodes)}), kSystemClassId_CSystemFid, true},
        {"no partner", Set({Fid(&g_TargetA, PackP())}), Set({}), kSystemAnyClassId, false},
        {"no partner, the request keeps defaults", Set({Fid(&g_TargetA, PackP())}), Set({}, true), kSystemAnyClassId,
         true},
        {"no partner, a filtered item", Set({Fid(&g_TargetA, PackP(), "", kOnlyNodes)}), Set({}), kKvnTestClassId_Node,
         true},
        {"no partner, flag set", Set({Fid(&g_TargetA, PackP(), "", kOnlyNodes, 1)}), Set({}), kKvnTestClassId_Node,
         false},
        {"no partner, not for the class", Set({Fid(&g_TargetA, PackP(), "", kOnlyNodes, 1)}), Set({}),
         kSystemClassId_CSystemFid, true},
        {"a requested value nobody has", Set({}), Set({Fid(&g_TargetB, nullptr, "n")}), kSystemAnyClassId, false},
        {"a requested default nobody has", Set({Fid(&g_TargetA, PackP())}),
         Set({Fid(&g_TargetA, PackP()), Fid(&g_TargetB, nullptr)}, true), kSystemAnyClassId, true},
    };
    // EXPECT lets the loop go on after a mismatch, and the label names the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.mine.Matches(c.requested, c.classId), c.matches) << c.what;
}

TEST(LoadParams, the_stack_pushes_with_and_without_inherit)
{
    // The depth is global state, so this test relies on earlier ones having left the stack empty,
    // as it does itself at the end.
    EXPECT_EQ(GetLoadParamsDepth(), 0u);
    EXPECT_EQ(CurrentLoadParams().GetCount(), 0u) << "the empty default set";
    EXPECT_FALSE(CurrentLoadParams().KeepsDefaults());
    EXPECT_TRUE(FidDefaultLoadParams().KeepsDefaults());
    PushLoadParamsForClass(kKvnTestClassId_Node);
    EXPECT_EQ(GetLoadParamsDepth(), 0u) << "nothing to narrow on an empty stack";

    // Pushing on an empty stack still prunes: of the two items only A with pack P remains.
    PushLoadParams(Set({Fid(&g_TargetA, PackP()), Fid(&g_TargetB, nullptr)}), false);
    ASSERT_EQ(CurrentLoadParams().GetCount(), 1u) << "pruned: the default one goes";
    EXPECT_FALSE(CurrentLoadParams().KeepsDefaults());

    // The given set is merged over the current one: A changes from P to Q and B is added, which
    // makes two items.
    PushLoadParams(Set({Fid(&g_TargetA, PackQ()), Fid(&g_TargetB, nullptr, "b")}), true);
    ASSERT_EQ(CurrentLoadParams().GetCount(), 2u);
    EXPECT_EQ(Item(CurrentLoadParams(), 0).m_PackDesc, PackQ()) << "inherit: the given value wins";
    // Popping brings back the set with A at P, so the next push starts from the same state and
    // differs in the inherit argument alone.
    PopLoadParams();

    // Without inherit, B is still added because the current set has no item for it, but A stays at
    // P.
    PushLoadParams(Set({Fid(&g_TargetA, PackQ()), Fid(&g_TargetB, nullptr, "b")}), false);
    ASSERT_EQ(CurrentLoadParams().GetCount(), 2u);
    EXPECT_EQ(Item(CurrentLoadParams(), 0).m_PackDesc, PackP()) << "without: the current value wins";

    static const u32 kOnlyFids[] = {kSystemClassId_CSystemFid, 0xFFFFFFFF};
    // This merge adds C to A and B. Narrowing to the node class then pushes a fourth set without
    // C, since its filter names fids, and leaves two items.
    PushLoadParams(Set({Fid(&g_TargetC, nullptr, "c", kOnlyFids)}), true);
    PushLoadParamsForClass(kKvnTestClassId_Node);
    EXPECT_EQ(CurrentLoadParams().GetCount(), 2u) << "the parameter for fids does not apply";
    EXPECT_EQ(GetLoadParamsDepth(), 4u);
    // All four levels go at once; single pops would have to match the pushes still open.
    ClearLoadParams();
    EXPECT_EQ(GetLoadParamsDepth(), 0u);
    EXPECT_EQ(CurrentLoadParams().GetCount(), 0u);
    PopLoadParams(); // nothing on an empty stack
}

TEST(LoadParams, a_fid_param_finds_its_fid_or_a_folder_above_it)
{
    CSystemFidsFolder* folder = new CSystemFidsFolder;
    folder->AddRef();
    folder->SetDirName(CClassicStringIntView(u"Packs"));
    CSystemFidFile* fid = new CSystemFidFile;
    fid->SetFileName(CClassicStringIntView(u"Caf\u00e9.Map.Kvn"));
    folder->AddLeaf(fid);

    // The folder's item comes first in the set, yet the fid's own item must win, so the result
    // depends on closeness to the fid and not on the order of adding.
    CSystemLoadParams set = Set({Fid(folder, PackQ(), "Alt"), Fid(fid, PackP(), "Exact")});
    CSystemPackDesc* pack = nullptr;
    CClassicString name;
    u32 classId = 0;
    // Receives just the parameter that was used, hence a count of 1 although the set holds two.
    CSystemLoadParams applied;
    ASSERT_TRUE(set.FindFidParam(fid, pack, name, classId, &applied));
    EXPECT_EQ(pack, PackP());
    EXPECT_EQ(sys_test::S(name), "Exact");
    EXPECT_EQ(applied.GetCount(), 1u);

    CSystemLoadParams above = Set({Fid(folder, PackQ(), "Alt")});
    ASSERT_TRUE(above.FindFidParam(fid, pack, name, classId, nullptr));
    EXPECT_EQ(pack, PackQ());
    EXPECT_EQ(sys_test::S(name), "AltCaf_") << "the file name without extensions, wide units as '_'";
    EXPECT_FALSE(Set({Fid(&g_TargetA, PackP())}).FindFidParam(fid, pack, name, classId, nullptr));
    // The tree is emptied before the test gives up its own reference to the folder.
    folder->ClearTree();
    folder->Release();
}

TEST(LoadParams, find_variant_takes_the_base_or_the_matching_variant)
{
    CKvnNodRef baseRef(new CSystemFidFile), variantRef(new CSystemFidFile);
    CSystemFid* base = static_cast<CSystemFid*>(baseRef.m_Nod);
    CSystemFid* variant = static_cast<CSystemFid*>(variantRef.m_Nod);
    base->SetMainClassId(kKvnTestClassId_Node);
    base->AddVariant(variant);
    const CSystemLoadParams wanted = Set({Fid(&g_TargetA, PackP())});
    variant->SetLoadParams(wanted);

    // The stack is empty here, so the request is the empty set, which the base serves. Asking the
    // variant leads back to the same base.
    EXPECT_EQ(base->FindVariant(CurrentLoadParams()), base);
    EXPECT_EQ(variant->FindVariant(CurrentLoadParams()), base) << "from a variant too";
    EXPECT_EQ(base->FindVariant(wanted), variant);
    // With no variant for the set the result is null; the base is not offered instead.
    EXPECT_EQ(base->FindVariant(Set({Fid(&g_TargetA, PackQ())})), nullptr);

    // Binding under a set: the variant that matches and holds an object keeps it.
    CKvnNodRef first(new CKvnTestNode), second(new CKvnTestNode);
    // The variant matches the set and holds nothing yet, so it takes the first object. The second
    // bind finds it occupied and leaves it alone.
    BindNodToFidWithParams(first.m_Nod, variant, wanted);
    EXPECT_EQ(variant->GetNod(), first.m_Nod);
    BindNodToFidWithParams(second.m_Nod, variant, wanted);
    EXPECT_EQ(variant->GetNod(), first.m_Nod);
    // Locals are destroyed in reverse order, so the first object would be released before the
    // variant that still points to it. Unbinding ends that link while both exist.
    variant->UnbindNod();
}

TEST(LoadParams, a_header_block_is_kept_only_when_its_sizes_add_up)
{
    // Size 20: one chunk of 8 bytes (4 + 8 + 8); size 24: the same with four bytes more.
    const std::string block = KvnU32(1) + KvnU32(0x31001000) + KvnU32(8) + "payload!";
    for (const bool sound : {true, false})
    {
        SCOPED_TRACE(sound);
        // The outer size is correct in both passes, 20 or 24. In the second, the chunk table
        // accounts for just 20 of the 24 bytes, and that difference must be noticed.
        const std::string body = sound ? block : block + "more";
        const std::string bytes = KvnU32(u32(body.size())) + body;
        CClassicMemoryBuffer buffer;
        buffer.Write(bytes.data(), u32(bytes.size()));
        buffer.Rewind();
        CClassicArchive archive;
        archive.SetStream(&buffer);
        CKvnNodRef held(new CSystemFidFile);
        CSystemFid* fid = static_cast<CSystemFid*>(held.m_Nod);
        fid->ClearHeaderChunks();
        fid->ArchiveHeaderBlock(archive);
        // The buffer is a local object, so the archive lets go of it here without taking charge of
        // its lifetime.
        archive.DetachStream(false);
        if (!sound)
        {
            // A block that does not add up is dropped whole: even its one well-formed chunk is not
            // kept.
            EXPECT_EQ(fid->GetHeaderState(), kSystemFidHeaderNotRead);
            EXPECT_EQ(fid->GetCachedChunkCount(), 0u);
            continue;
        }
        ASSERT_EQ(fid->GetHeaderState(), kSystemFidHeaderBlock);
        ASSERT_EQ(fid->GetCachedChunkCount(), 1u);
        EXPECT_EQ(fid->GetCachedChunkId(0), 0x31001000u);
        EXPECT_EQ(fid->GetCachedChunkSize(0), 8u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(fid->GetCachedChunkData(0)), 8), "payload!");
        EXPECT_EQ(fid->GetCachedChunkData(1), nullptr);

        // Writing the cached chunk back must give the same 24 bytes that were read: the 4-byte
        // size and then the 20-byte block. The same method does both, steered by m_IsWriting.
        CClassicMemoryBuffer out;
        CClassicArchive writer;
        writer.m_IsWriting = 1;
        writer.SetStream(&out);
        fid->ArchiveHeaderBlock(writer);
        writer.DetachStream(false);
        EXPECT_EQ(KvnBufferBytes(out), bytes);
    }
}

TEST(LoadParams, the_dummy_loader_is_one_instance_and_the_fid_cache_archives_directly)
{
    CSystemDummyFidLoader* loader = GetDummyFidLoader();
    EXPECT_EQ(GetDummyFidLoader(), loader);
    EXPECT_FALSE(loader->OnFidLoadCheck(nullptr, nullptr));
    // The pointer is dead after this line. The next check asks just for a non-null loader, since a
    // new one may well be placed at the old address.
    delete loader;
    EXPECT_NE(GetDummyFidLoader(), nullptr) << "made again after its death";

    CKvnNodRef cache(CreateNodByClassId(kSystemClassId_CSystemFidCache));
    ASSERT_NE(cache.m_Nod, nullptr);
    CSystemFidCache* table = static_cast<CSystemFidCache*>(cache.m_Nod);
    table->m_First.SetCount(1);
    table->m_First[0].m_Key = 7;
    table->m_First[0].m_Name = CClassicStringIntView(u"a");
    CClassicMemoryBuffer out;
    CClassicArchive writer;
    writer.m_IsWriting = 1;
    writer.SetStream(&out);
    table->ArchiveChunk(writer, kSystemClassId_CSystemFidCache);
    writer.DetachStream(false);
    // The entry takes 17 bytes: a count of 1, the key 7, the name's length 1, its single byte, and
    // a closing zero value.
    EXPECT_EQ(KvnBufferBytes(out), KvnU32(1) + KvnU32(7) + KvnU32(1) + "a" + KvnU32(0));
    const std::string image = KvnWriteImage(cache.m_Nod, 0);
    // The last 12 bytes are three values of 4 bytes each. The chunk can be written by a direct
    // call, as above, but a normal save skips it.
    EXPECT_EQ(image.substr(image.size() - 12), KvnU32(1) + KvnU32(0) + KvnU32(0xFACADE01))
        << "one object, no references, and a body that leaves the chunk out";
}

// A file whose reference is redirected by a "Fid" parameter to a replacement found by name and
// class in the root folder; a replacement that cannot be read gives way to the default file.
TEST_F(KvnFiles, a_load_under_a_parameter_set_takes_the_replacement_or_reverts)
{
    {
        // Leaf is saved before Main so that it already has a file of its own when Main is written;
        // Main then refers to Leaf.Kvn, which is what the parameter redirects later.
        CKvnNodRef leaf(new CKvnTestNode), other(new CKvnTestNode), main(new CKvnTestNode);
        leaf.Node()->m_Value = 1;
        other.Node()->m_Value = 2;
        ASSERT_EQ(Save(u"Leaf.Kvn", leaf.m_Nod), 1u);
        ASSERT_EQ(Save(u"Other.Kvn", other.m_Nod), 1u);
        main.Node()->SetChild(main.Node()->m_First, leaf.m_Nod);
        ASSERT_EQ(Save(u"Main.Kvn", main.m_Nod), 1u);
    }
    CSystemPackManager* packs = new CSystemPackManager;
    packs->AddRef();
    SetSystemPackManager(packs);
    // The good bytes are kept because each pass writes Other.Kvn anew, first whole and then three
    // bytes short, so that reading runs out before the end.
    const std::string other = Bytes("Other.Kvn");

    for (const bool readable : {true, false})
    {
        SCOPED_TRACE(readable);
        sys_test::WriteText(Native("Other.Kvn"), readable ? other : other.substr(0, other.size() - 3));
        // The new tree knows no loaded objects, so the second pass has to read the files again.
        // Fids from the old tree are gone with it, which is why they are looked up below in each
        // pass.
        FreshTree();
        CSystemFid* leafFid = m_Services->FindFidByFullPath(Path(u"Leaf.Kvn"), true);
        // The lookup also makes the replacement known to the new tree before it is searched by
        // name.
        ASSERT_NE(m_Services->FindFidByFullPath(Path(u"Other.Kvn"), true), nullptr);
        CSystemLoadParamFid param(leafFid);
        param.m_ReplacementName = "Other";
        param.m_ClassId = kKvnTestClassId_Node;
        CSystemLoadParams set;
        set.Add(param);
        PushLoadParams(set, true);
        // Empties the log so that the text checked below comes from this load alone.
        TakeKvnLog();
        CKvnNodRef read;
        ASSERT_EQ(Load(u"Main.Kvn", read), 1u);
        // The set is needed just while loading. Left on the stack, it would affect the next pass
        // and later tests.
        ClearLoadParams();
        CKvnTestNode* child = static_cast<CKvnTestNode*>(read.Node()->m_First);
        ASSERT_NE(child, nullptr);
        const std::string log = TakeKvnLog();
        if (readable)
        {
            EXPECT_EQ(child->m_Value, 2u) << "the replacement's object";
            EXPECT_EQ(log, "");
        }
        else
        {
            EXPECT_EQ(child->m_Value, 1u) << "the default file's object";
            EXPECT_NE(log.find("Could not load " + Narrow(u"Other.Kvn") + "\r\nReverting to default file " +
                               Narrow(u"Leaf.Kvn") + "\r\n"),
                      std::string::npos)
                << log;
        }
        ASSERT_NE(read.m_Nod->GetFid(), nullptr);
        // The set belongs to Main's fid and stays there in both passes, even when the reference
        // fell back to Leaf.Kvn.
        EXPECT_EQ(read.m_Nod->GetFid()->GetLoadParams().GetCount(), 1u) << "the object was loaded under the set";
    }
    SetSystemPackManager(nullptr);
    packs->Release();
}

// A "Fid" parameter naming a pack that can still come: the default file is loaded and the object
// being read waits for the pack with a request, which goes when the object does.
TEST_F(KvnFiles, a_reference_to_a_pack_not_there_yet_loads_the_default_and_waits)
{
    {
        CKvnNodRef leaf(new CKvnTestNode), main(new CKvnTestNode);
        leaf.Node()->m_Value = 1;
        ASSERT_EQ(Save(u"Leaf.Kvn", leaf.m_Nod), 1u);
        main.Node()->SetChild(main.Node()->m_First, leaf.m_Nod);
        ASSERT_EQ(Save(u"Main.Kvn", main.m_Nod), 1u);
    }
    FreshTree();
    CSystemPackManager* packs = new CSystemPackManager;
    packs->AddRef();
    SetSystemPackManager(packs);
    CSystemPackDesc* pack = new CSystemPackDesc;
    packs->AddPack(pack);
    // Marks the pack as one that is still expected, which is the case where a request is left
    // waiting.
    pack->m_Expected = 1;

    // The fid must come from the tree made above, since the parameter is compared by the target's
    // address.
    CSystemLoadParamFid param(m_Services->FindFidByFullPath(Path(u"Leaf.Kvn"), true));
    param.m_PackDesc = pack;
    CSystemLoadParams set;
    set.Add(param);
    PushLoadParams(set, false);
    {
        // The inner scope releases Main at its closing brace, so the count after it can show that
        // the request has gone.
        CKvnNodRef read;
        ASSERT_EQ(Load(u"Main.Kvn", read), 1u);
        ClearLoadParams();
        ASSERT_NE(read.Node()->m_First, nullptr);
        EXPECT_EQ(static_cast<CKvnTestNode*>(read.Node()->m_First)->m_Value, 1u) << "the default file";
        ASSERT_EQ(packs->GetRequestCount(), 1u);
        // The one waiting is Main, which holds the pointer, and not the leaf that was loaded by
        // default.
        EXPECT_EQ(packs->GetRequest(0).m_Requester, read.m_Nod);
        EXPECT_EQ(packs->GetRequest(0).m_Desc, pack);
    }
    EXPECT_EQ(packs->GetRequestCount(), 0u) << "the requester went";
    SetSystemPackManager(nullptr);
    packs->Release();
}

// The header-chunk cache from a fid's object (also one held by a variant) and from its file.
TEST_F(KvnFiles, header_chunks_come_from_the_object_or_the_file)
{
    CKvnNodRef node(new CKvnTestNode);
    ASSERT_EQ(Save(u"Head.Kvn", node.m_Nod), 1u);
    CSystemFid* fid = node.m_Nod->GetFid();
    ASSERT_NE(fid, nullptr);
    // Saving left the header known, so it is discarded to make the next call go to the file.
    fid->InvalidateHeader();
    EXPECT_EQ(fid->GetMainClassId(), kKvnTestClassId_Node) << "read again from the file";
    fid->InvalidateHeader();
    fid->ReadHeaderChunks();
    // This state means that the header was looked at and held no chunks, unlike the not-read state
    // expected further down.
    EXPECT_EQ(fid->GetHeaderState(), kSystemFidHeaderNone) << "the file has no header chunks";

    CKvnNodRef variantRef(new CSystemFidFile);
    CSystemFid* variant = static_cast<CSystemFid*>(variantRef.m_Nod);
    fid->AddVariant(variant);
    // The fid loses its own object so that the two calls below differ in one thing: whether a
    // variant holds one. The node lives on through its holder.
    fid->UnbindNod();
    fid->InvalidateHeader();
    fid->PrepareHeaderChunks();
    EXPECT_EQ(fid->GetHeaderState(), kSystemFidHeaderNotRead) << "no object: nothing to collect";
    variant->BindNod(node.m_Nod);
    fid->PrepareHeaderChunks();
    EXPECT_EQ(fid->GetHeaderState(), kSystemFidHeaderNone) << "the variant's object has none";
    // variantRef is declared after node and so goes first; the link is undone while both still
    // exist.
    variant->UnbindNod();
}
