// References between Kvn files: the reference table of a file whose objects point into another,
// resolved in a fresh tree (loading the other file), left unresolved by load mode 3, missing;
// folder numbering, well-known resources, fid pointers, the refusals across the resource root,
// and hostile tables.
#include "KvnTestTree.h"

using sys_test::W;

namespace
{

// Saves objects that point into other files, compares the reference table with expected bytes, and
// loads the files again. An object becomes a reference only once it has a fid, so the tests save
// the file pointed to before the one that points to it. FreshTree then replaces the folder tree,
// so that a load has to go through the table instead of finding objects still bound from the save.
// In version 6 the table starts at offset 21 and holds the reference count, the levels up, the
// folder records and then one record per reference. Cyclic objects are unhooked by hand at the
// end, because they keep each other alive.
CKvnTestNode* Node(CMwNod* nod) { return static_cast<CKvnTestNode*>(nod); }

// A string is stored as a 32-bit length and its characters without a terminator: "A" becomes 01 00
// 00 00 41.
std::string Str(const char* text) { return KvnU32(u32(std::strlen(text))) + text; }

} // namespace

TEST_F(KvnFiles, a_reference_names_the_other_file_and_its_folder)
{
    std::filesystem::create_directories(Native("A"));
    std::filesystem::create_directories(Native("B"));
    for (const u32 flags : {0u, u32(kKvnSaveText)})
    {
        SCOPED_TRACE(flags);
        FreshTree();
        {
            CKvnNodRef y(new CKvnTestNode);
            y.Node()->m_Value = 2;
            // Saving y gives it a fid. Without this step x would store y inside itself and write
            // no reference.
            ASSERT_EQ(Save(u"B\\y.Kvn", y.m_Nod, flags), 1u);
            CKvnNodRef x(new CKvnTestNode);
            x.Node()->SetChild(x.Node()->m_First, y.m_Nod);
            ASSERT_EQ(Save(u"A\\x.Kvn", x.m_Nod, flags), 1u);
        }
        const std::string x = Bytes("A/x.Kvn");
        if (!flags)
        {
            EXPECT_EQ(x.substr(17, 4), KvnU32(2)) << "the main object and the other file's";
            // One reference, one level up, then two folders, each a name and its number of
            // subfolders. The record holds kind 1, the file name, nod entry 1, fid-only 0 and
            // folder 2. Folder 0 is the start folder reached by going up, so A is 1 and B is 2.
            const std::string table = KvnU32(1) + KvnU32(1) + KvnU32(2) + Str("A") + KvnU32(0) + Str("B") + KvnU32(0) +
                                      KvnU32(1) + Str("y.Kvn") + KvnU32(1) + KvnU32(0) + KvnU32(2);
            EXPECT_EQ(x.substr(21, table.size()), table);
            // For an object of the same file a class id would follow index 1; here the null second
            // pointer comes directly after it.
            EXPECT_NE(x.find(KvnU32(0x31001002) + KvnU32(1) + KvnU32(0xFFFFFFFF)), std::string::npos)
                << "the pointer is the index alone";
        }

        // Read in a tree that knows neither file: the other file is loaded for it.
        FreshTree();
        CKvnNodRef read;
        ASSERT_EQ(Load(u"A\\x.Kvn", read), 1u);
        CMwNod* child = Node(read.m_Nod)->m_First;
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(Node(child)->m_Value, 2u);
        ASSERT_NE(child->GetFid(), nullptr);
        EXPECT_EQ(KvnFidPath(child->GetFid()), W(Path(u"B\\y.Kvn")));
        CKvnNodRef direct;
        ASSERT_EQ(Load(u"B\\y.Kvn", direct), 1u);
        EXPECT_EQ(direct.m_Nod, child) << "the same object as loading the other file itself";
    }

    // Load mode 3 keeps the body raw and leaves the reference unresolved.
    FreshTree();
    {
        // The loop ended with the text flag, so the files on disk are now the text ones, and the
        // raw load reads their table in that encoding.
        CSystemArchiveKvn archive;
        CKvnNodRef raw;
        ASSERT_EQ(Load(u"A\\x.Kvn", raw, kKvnLoadRawBody, &archive), 1u);
        EXPECT_EQ(raw.m_Nod, nullptr);
        ASSERT_EQ(archive.GetRefs().m_Count, 1u);
        EXPECT_EQ(archive.GetRefs()[0].m_Nod, nullptr);
        // The table has been read far enough to find the fid of the other file, but that file has
        // not been loaded.
        EXPECT_EQ(archive.GetRefs()[0].m_Fid->GetNod(), nullptr);
        EXPECT_NE(archive.GetBody(), nullptr);
    }

    // The other file gone: the load fails, naming it.
    std::filesystem::remove(Native("B/y.Kvn"));
    FreshTree();
    TakeKvnLog();
    CKvnNodRef missing;
    EXPECT_EQ(Load(u"A\\x.Kvn", missing), 0u);
    EXPECT_EQ(missing.m_Nod, nullptr);
    // The comparison is exact: the missing file is the only line logged, with no second line for
    // the file that refers to it.
    EXPECT_EQ(TakeKvnLog(), "Could not find '" + Narrow(u"B\\y.Kvn") + "'\r\n");
}

TEST_F(KvnFiles, folders_are_numbered_in_sorted_pre_order_from_the_deepest_common_one)
{
    for (const char* folder : {"alpha/C", "Beta/d", "Beta/E"})
        std::filesystem::create_directories(Native(folder));
    {
        CKvnNodRef d(new CKvnTestNode), e(new CKvnTestNode), x(new CKvnTestNode);
        ASSERT_EQ(Save(u"Beta\\E\\e.Kvn", e.m_Nod), 1u);
        ASSERT_EQ(Save(u"Beta\\d\\d.Kvn", d.m_Nod), 1u);
        // The pointers are set against the folder order, E before d, to show that records follow
        // the order in which objects are met while folders are numbered by name.
        x.Node()->SetChild(x.Node()->m_First, e.m_Nod);
        x.Node()->SetChild(x.Node()->m_Second, d.m_Nod);
        ASSERT_EQ(Save(u"alpha\\C\\x.Kvn", x.m_Nod), 1u);
    }
    FreshTree();
    CSystemArchiveKvn archive;
    CKvnNodRef read;
    ASSERT_EQ(Load(u"alpha\\C\\x.Kvn", read, kKvnLoadFull, &archive), 1u);
    // x lies in alpha\C and the deepest folder shared with Beta is the root, two steps up.
    EXPECT_EQ(archive.GetLevelsUp(), 2u);
    // The start folder (the root), then the folders numbered below it, as the live tree has them.
    const auto& folders = archive.GetFolders();
    // The position in this list is the folder number. Sorting ignores case: alpha comes before
    // Beta and d before E, though by character code the capitals would come first. A folder's
    // subfolders are numbered before its next sibling.
    const char16_t* const expected[] = {u"", u"alpha\\", u"alpha\\C\\", u"Beta\\", u"Beta\\d\\", u"Beta\\E\\"};
    ASSERT_EQ(folders.m_Count, 6u);
    for (u32 i = 0; i < 6; ++i)
    {
        CClassicStringInt path;
        folders[i]->GetFullPath(path);
        EXPECT_EQ(W(path), W(Path(u"")) + expected[i]) << i;
    }
    const auto& refs = archive.GetRefRecords();
    ASSERT_EQ(refs.m_Count, 2u);
    EXPECT_EQ(refs[0].m_FolderIndex, 5u) << "E, met first";
    EXPECT_EQ(refs[1].m_FolderIndex, 4u);
    EXPECT_EQ(KvnFidPath(Node(read.m_Nod)->m_First->GetFid()), W(Path(u"Beta\\E\\e.Kvn")));
    EXPECT_EQ(KvnFidPath(Node(read.m_Nod)->m_Second->GetFid()), W(Path(u"Beta\\d\\d.Kvn")));
}

TEST_F(KvnFiles, files_referencing_each_other_load_once_each)
{
    {
        CKvnNodRef x(new CKvnTestNode), y(new CKvnTestNode);
        // Each object needs a fid before the other can refer to it, so y is first saved without
        // its pointer, and saved again once x has a file.
        ASSERT_EQ(Save(u"y.Kvn", y.m_Nod), 1u);
        x.Node()->SetChild(x.Node()->m_First, y.m_Nod);
        ASSERT_EQ(Save(u"x.Kvn", x.m_Nod), 1u);
        y.Node()->SetChild(y.Node()->m_First, x.m_Nod);
        ASSERT_EQ(Save(u"y.Kvn", y.m_Nod), 1u);
        // Breaks the cycle in memory, so that both objects die at the end of the block and the
        // load below has to create new ones.
        y.Node()->SetChild(y.Node()->m_First, nullptr);
    }
    FreshTree();
    CKvnNodRef x;
    ASSERT_EQ(Load(u"x.Kvn", x), 1u);
    CMwNod* y = Node(x.m_Nod)->m_First;
    ASSERT_NE(y, nullptr);
    // Loading x loads y, which refers back to x while x is still unfinished. The pointer resolves
    // because x is already bound to its fid; otherwise x would be loaded again.
    EXPECT_EQ(Node(y)->m_First, x.m_Nod) << "the file being loaded is found in its fid";
    Node(y)->SetChild(Node(y)->m_First, nullptr);
}

TEST_F(KvnFiles, well_known_resources_are_referenced_by_index)
{
    CSystemFid* cube = m_Services->GetWellKnownFid(9);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(KvnFidPath(cube), W(m_Scratch.P(u"Resource\\Media\\Solid\\Cube.Solid.Kvn")));
    // 0 and 45 lie outside the known indices. The hostile tables below use the same two numbers.
    EXPECT_EQ(m_Services->GetWellKnownFid(0), nullptr);
    EXPECT_EQ(m_Services->GetWellKnownFid(45), nullptr);

    std::filesystem::create_directories(m_Scratch.N("Resource/Media/Solid"));
    {
        CKvnNodRef solid(new CKvnTestNode);
        solid.Node()->m_Value = 9;
        CSystemArchiveKvn archive;
        // The path is relative to the resource folder passed with it, since the fixture's Save
        // writes below its own root.
        ASSERT_EQ(archive.SaveNodToFile(CClassicStringInt(u"Media\\Solid\\Cube.Solid.Kvn"), solid.m_Nod,
                                        m_Services->GetResourceFolder(), 0, kKvnLoadFull, true, true), 1u);
        cube->BindNod(solid.m_Nod); // as the engine's table holds it once loaded
        CKvnNodRef x(new CKvnTestNode);
        x.Node()->SetChild(x.Node()->m_First, solid.m_Nod);
        ASSERT_EQ(Save(u"x.Kvn", x.m_Nod), 1u);
    }
    // One reference, no levels up and no folders. The record is kind 5, index 9 in place of a
    // name, nod entry 1 and fid-only 0, and it ends there: a kind with bit 4 set has no folder
    // number.
    const std::string table = KvnU32(1) + KvnU32(0) + KvnU32(0) + KvnU32(5) + KvnU32(9) + KvnU32(1) + KvnU32(0);
    EXPECT_EQ(Bytes("x.Kvn").substr(21, table.size()), table) << "kind 5, index 9, no folder";

    FreshTree();
    CKvnNodRef read;
    ASSERT_EQ(Load(u"x.Kvn", read), 1u);
    CMwNod* solid = Node(read.m_Nod)->m_First;
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(Node(solid)->m_Value, 9u);
    // The fid is asked for again, because cube was obtained before FreshTree.
    EXPECT_EQ(solid->GetFid(), m_Services->GetWellKnownFid(9));
}

TEST_F(KvnFiles, references_across_the_resource_root_are_refused)
{
    CSystemFids* resource = m_Services->GetResourceFolder();
    std::filesystem::create_directories(m_Scratch.N("Resource/Media"));
    CKvnNodRef local(new CKvnTestNode), resourceLocal(new CKvnTestNode);
    // One object is saved on each side of the resource root, so that both have a fid and a pointer
    // to them has to become a reference.
    ASSERT_EQ(Save(u"local.Kvn", local.m_Nod), 1u);
    CSystemArchiveKvn saveResource;
    ASSERT_EQ(saveResource.SaveNodToFile(CClassicStringInt(u"Media\\Loc.Kvn"), resourceLocal.m_Nod, resource, 0,
                                         kKvnLoadFull, true, true), 1u);

    CKvnNodRef inResource(new CKvnTestNode);
    inResource.Node()->SetChild(inResource.Node()->m_First, local.m_Nod);
    TakeKvnLog();
    CSystemArchiveKvn first;
    EXPECT_EQ(first.SaveNodToFile(CClassicStringInt(u"Media\\Res.Kvn"), inResource.m_Nod, resource, 0, kKvnLoadFull,
                                  true, true), 0u);
    // Taking the log here also empties it, so the second check sees only the message of the second
    // save.
    EXPECT_EQ(TakeKvnLog(), "Cannot save a reference to local < " + Narrow(u"local.Kvn") + " >, within a resource file\r\n");

    CKvnNodRef inLocal(new CKvnTestNode);
    inLocal.Node()->SetChild(inLocal.Node()->m_First, resourceLocal.m_Nod);
    EXPECT_EQ(Save(u"out.Kvn", inLocal.m_Nod), 0u);
    CClassicString narrow;
    m_Scratch.P(u"Resource\\Media\\Loc.Kvn").ToNarrow(narrow);
    EXPECT_EQ(TakeKvnLog(), "Cannot save a reference to resource-local < " + sys_test::S(narrow) + " >, within a local file\r\n");
    // The refusal comes without leaving an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(Native("out.Kvn")));
}

TEST_F(KvnFiles, fid_pointers_are_fid_only_references_and_version_4_has_none)
{
    std::filesystem::create_directories(Native("B"));
    {
        CKvnNodRef y(new CKvnTestNode);
        ASSERT_EQ(Save(u"B\\y.Kvn", y.m_Nod), 1u);
        CKvnNodRef holder(new CKvnTestFidHolder);
        // The holder keeps the fid and not the object, which is what makes the writer set the
        // fid-only field.
        static_cast<CKvnTestFidHolder*>(holder.m_Nod)->Hold(y.m_Nod->GetFid());
        ASSERT_EQ(Save(u"h.Kvn", holder.m_Nod), 1u);
    }
    // No levels up and one folder, B, as number 1. The last three numbers are nod entry 1,
    // fid-only 1 and folder 1.
    const std::string table = KvnU32(1) + KvnU32(0) + KvnU32(1) + Str("B") + KvnU32(0) + KvnU32(1) + Str("y.Kvn") +
                              KvnU32(1) + KvnU32(1) + KvnU32(1);
    const std::string h = Bytes("h.Kvn");
    EXPECT_EQ(h.substr(21, table.size()), table) << "fid-only set";

    FreshTree();
    CKvnNodRef read;
    ASSERT_EQ(Load(u"h.Kvn", read), 1u);
    CSystemFid* held = static_cast<CKvnTestFidHolder*>(read.m_Nod)->m_Held;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(KvnFidPath(held), W(Path(u"B\\y.Kvn")));
    EXPECT_EQ(held->GetNod(), nullptr) << "a fid-only reference loads nothing";

    // The same file as version 4: no header block, no fid-only flag; the object is loaded.
    const std::string tableV4 = KvnU32(1) + KvnU32(0) + KvnU32(1) + Str("B") + KvnU32(0) + KvnU32(1) + Str("y.Kvn") +
                                KvnU32(1) + KvnU32(1);
    // Takes the first 13 bytes (magic, version, letters, class id), skips the header block size at
    // 13 to 16, keeps the nod count at 17 to 20, and puts the shorter table in front of the
    // unchanged body.
    std::string v4 = h.substr(0, 13) + h.substr(17, 4) + tableV4 + h.substr(21 + table.size());
    // Offset 3 is the low byte of the version; the high byte is already 0.
    v4[3] = 4;
    sys_test::WriteText(Native("h4.Kvn"), v4);
    FreshTree();
    CSystemArchiveKvn archive;
    CKvnNodRef old;
    ASSERT_EQ(Load(u"h4.Kvn", old, kKvnLoadFull, &archive), 1u);
    ASSERT_EQ(archive.GetRefRecords().m_Count, 1u);
    EXPECT_EQ(archive.GetRefRecords()[0].m_FidOnly, 0u);
    CSystemFid* fid = static_cast<CKvnTestFidHolder*>(old.m_Nod)->m_Held;
    ASSERT_NE(fid, nullptr);
    // Without the field the record counts as an ordinary reference, so y is loaded although the
    // holder only asks for its fid.
    EXPECT_NE(fid->GetNod(), nullptr);
}

TEST_F(KvnFiles, hostile_reference_tables_fail_the_load)
{
    CKvnNodRef y(new CKvnTestNode);
    ASSERT_EQ(Save(u"y.Kvn", y.m_Nod), 1u);
    // The nod count is 2, so entry 1 is the only one a reference may fill: 0 belongs to the main
    // object and 2 is past the end.
    const std::string head = std::string("KVN\x06\x00" "BUUE", 9) + KvnU32(kKvnTestClassId_Node) + KvnU32(0) + KvnU32(2);
    const std::string body = KvnU32(0x31001002) + KvnU32(1) + KvnU32(0xFFFFFFFF) + KvnU32(0xFACADE01);
    // Builds one record with fid-only 0. Bit 4 of the kind decides whether a folder number
    // follows, so kind 5 ends early while kinds 1, 2 and 8 carry one.
    const auto record = [](u32 kind, const std::string& name, u32 nod, u32 folder) {
        return KvnU32(kind) + name + KvnU32(nod) + KvnU32(0) + (kind & 4 ? "" : KvnU32(folder));
    };
    const std::string yRef = record(1, Str("y.Kvn"), 1, 0);
    // 300 folders, each the single subfolder of the one before: every record gives its name and
    // then a count of 1.
    std::string deep = KvnU32(1);
    for (int i = 0; i < 300; ++i)
        deep += Str("f") + KvnU32(1);
    // The rows differ in their table alone, and y.Kvn exists on disk, so a failure does not come
    // from a missing file. With no folder records, folder 0 is the only valid number, which is why
    // folder 1 is refused in the first row.
    const struct
    {
        std::string m_Table;
        const char* m_Reason;
    } rows[] = {
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(1, Str("y.Kvn"), 1, 1), "names a folder beyond the folder records"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(1, Str("y.Kvn"), 0, 0), "fills no entry of the nod table"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(1, Str("y.Kvn"), 2, 0), "fills no entry of the nod table"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(2, Str("y.Kvn"), 1, 0), "a reference of unknown kind"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(5, KvnU32(45), 1, 0), "unknown well-known resource"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(5, KvnU32(0), 1, 0), "unknown well-known resource"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(1, Str(".."), 1, 0), "no usable file name"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(1, Str("a\\y.Kvn"), 1, 0), "no usable file name"},
        {KvnU32(1) + KvnU32(0) + KvnU32(1) + Str("..") + KvnU32(0) + yRef, "a folder record's name is not a plain name"},
        {KvnU32(1) + KvnU32(0) + deep, "folder records nest too deep"},
        {KvnU32(1) + KvnU32(0) + KvnU32(0) + record(8, "", 1, 0), "a memory image cannot be resolved"},
        {KvnU32(2) + KvnU32(0) + KvnU32(0) + yRef + yRef, "two references fill one entry"},
        {KvnU32(0x10000) + KvnU32(0) + KvnU32(0) + yRef, "more references than the file holds"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Reason);
        TakeKvnLog();
        CKvnNodRef read;
        EXPECT_FALSE(LoadImage(head + row.m_Table + body, read));
        EXPECT_EQ(read.m_Nod, nullptr);
        EXPECT_NE(TakeKvnLog().find(row.m_Reason), std::string::npos);
    }
    // A failed load must not leave its image behind as an entry among the memory files.
    EXPECT_EQ(m_Services->GetMemoryFids()->GetLeafCount(), 0u);
}

TEST_F(KvnFiles, referenced_files_nest_at_most_32_deep)
{
    // f0 -> f1 -> ... -> fN, saved from the end so that each points into the next file.
    for (const u32 files : {kKvnMaxFileDepth + 1, kKvnMaxFileDepth + 2})
    {
        FreshTree();
        {
            CKvnNodRef next;
            // Counts down from files - 1 to 0. The last file is saved first, while next is still
            // null, so the chain ends in a null pointer.
            for (u32 i = files; i-- > 0;)
            {
                CKvnNodRef nod(new CKvnTestNode);
                nod.Node()->SetChild(nod.Node()->m_First, next.m_Nod);
                const std::string name = "f" + std::to_string(i) + ".Kvn";
                ASSERT_EQ(Save(std::u16string(name.begin(), name.end()), nod.m_Nod), 1u);
                // Hands the saved object on as the target of the next round. The former target
                // goes to nod and is released with it, but lives on through the saved object's
                // pointer.
                std::swap(next.m_Nod, nod.m_Nod);
            }
        }
        FreshTree();
        TakeKvnLog();
        CKvnNodRef read;
        EXPECT_EQ(Load(u"f0.Kvn", read), files == kKvnMaxFileDepth + 1 ? 1u : 0u) << files;
        const bool failed = read.m_Nod == nullptr;
        // Ties the two results together: the load fails exactly when the depth message is logged.
        EXPECT_EQ(failed, TakeKvnLog().find("referenced files nest too deep") != std::string::npos);
    }
}

TEST_F(KvnFiles, a_memory_image_reads_back_its_references_outside_the_root)
{
    // o.Kvn lies beside GameData: an image of an object that references it names it one level
    // up from the root, and its own reader finds it there (the root holds disk files only).
    CKvnNodRef other(new CKvnTestNode);
    other.Node()->m_Value = 7;
    std::filesystem::create_directories(m_Scratch.N("Other"));
    {
        CSystemArchiveKvn archive;
        // The full path comes with a null folder, because the file lies outside the root that Save
        // uses.
        ASSERT_EQ(archive.SaveNodToFile(m_Scratch.P(u"Other\\o.Kvn"), other.m_Nod, nullptr, 0, kKvnLoadFull, true, true), 1u);
    }
    ASSERT_NE(other.m_Nod->GetFid(), nullptr);
    CKvnNodRef parent(new CKvnTestNode);
    parent.Node()->SetChild(parent.Node()->m_First, other.m_Nod);
    CClassicMemoryBuffer image;
    {
        CSystemArchiveKvn archive;
        ASSERT_TRUE(archive.SaveNodToMemory(&image, parent.m_Nod, 0));
    }
    // Drops the fid held for this buffer after the save, and again after the load below, so that
    // neither step leaves an entry for a local buffer.
    m_Services->RemoveMemoryFid(&image);
    TakeKvnLog();
    CKvnNodRef read;
    {
        CSystemArchiveKvn archive;
        archive.SetLoadMode(kKvnLoadFull);
        ASSERT_TRUE(archive.LoadNodFromMemory(&image, &read.m_Nod));
    }
    m_Services->RemoveMemoryFid(&image);
    EXPECT_EQ(TakeKvnLog(), "");
    // The original object is still alive and bound to its fid, so the reference gives that object
    // and not a second copy read from disk.
    EXPECT_EQ(Node(read.m_Nod)->m_First, other.m_Nod) << "the referenced object itself";
}

TEST_F(KvnFiles, objects_of_memory_images_are_stored_not_referenced)
{
    // A child read from a memory image keeps that image's fid; a file stores it whole, and a fid
    // pointer to the image is null.
    CClassicMemoryBuffer message;
    {
        CKvnNodRef sent(new CKvnTestNode);
        sent.Node()->m_Value = 5;
        CSystemArchiveKvn archive;
        ASSERT_TRUE(archive.SaveNodToMemory(&message, sent.m_Nod, 0));
    }
    m_Services->RemoveMemoryFid(&message);
    CKvnNodRef child;
    {
        CSystemArchiveKvn archive;
        ASSERT_TRUE(archive.LoadNodFromMemory(&message, &child.m_Nod));
    }
    // The test needs this fid: an object without one would be stored whole anyway and prove
    // nothing.
    ASSERT_NE(child.m_Nod->GetFid(), nullptr);
    CKvnNodRef holder(new CKvnTestFidHolder), parent(new CKvnTestNode);
    static_cast<CKvnTestFidHolder*>(holder.m_Nod)->Hold(child.m_Nod->GetFid());
    parent.Node()->SetChild(parent.Node()->m_First, child.m_Nod);
    parent.Node()->SetChild(parent.Node()->m_Second, holder.m_Nod);
    // The save comes before the image's fid is removed, so the writer meets a live fid of a memory
    // image and has to decide against a reference.
    ASSERT_EQ(Save(u"p.Kvn", parent.m_Nod), 1u);
    m_Services->RemoveMemoryFid(&message);
    parent.Node()->SetChild(parent.Node()->m_First, nullptr);
    parent.Node()->SetChild(parent.Node()->m_Second, nullptr);

    FreshTree();
    CKvnNodRef read;
    ASSERT_EQ(Load(u"p.Kvn", read), 1u);
    ASSERT_NE(Node(read.m_Nod)->m_First, nullptr);
    // The image's entry is gone and the tree is new, so the value 5 can only come from p.Kvn
    // itself.
    EXPECT_EQ(Node(Node(read.m_Nod)->m_First)->m_Value, 5u);
    ASSERT_NE(Node(read.m_Nod)->m_Second, nullptr);
    EXPECT_EQ(static_cast<CKvnTestFidHolder*>(Node(read.m_Nod)->m_Second)->m_Held, nullptr);
}
