// Kvn files on disk through the file-id tree: saving and loading with the binding of objects to
// their fids, the unchanged file left alone, names, read-only files and failed writes, the form
// a file keeps, and duplicates.
#include "KvnTestTree.h"

#include "system/SystemFile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using sys_test::W;

TEST_F(KvnFiles, a_saved_tree_is_the_fixture_and_the_tree_hands_it_back_without_reading)
{
    // The tree holds its own reference to the root, which is why the count below is 2 once a load
    // has added another.
    CKvnTestTree tree;
    CMwNod* root = tree.m_Root.m_Nod;
    ASSERT_EQ(Save(u"Tree.Test.Kvn", root), 1u);
    EXPECT_EQ(Bytes("Tree.Test.Kvn"), KvnFixture("Tree.Binary.Kvn")) << "a first save with flags 0 is binary and plain";
    // A save binds the object to the fid of its file, and later loads and saves go by this
    // binding.
    CSystemFid* fid = root->GetFid();
    ASSERT_NE(fid, nullptr);
    EXPECT_EQ(KvnFidPath(fid), W(Path(u"Tree.Test.Kvn")));
    EXPECT_TRUE(fid->IsListed());
    EXPECT_EQ(fid->GetMainClassId(), kKvnTestClassId_Node);
    EXPECT_EQ(fid->GetFlags() & (kSystemFidText | kSystemFidCompressed), 0u);

    // The fid holds the object: loading gives it back, even once the file is gone.
    std::filesystem::remove(Native("Tree.Test.Kvn"));
    CKvnNodRef again;
    ASSERT_EQ(Load(u"Tree.Test.Kvn", again), 1u);
    EXPECT_EQ(again.m_Nod, root);
    EXPECT_EQ(root->GetRefCount(), 2u) << "the caller's reference comes with it";

    // Bit 3 reads the file again: missing, the load fails and the fid keeps its object.
    CKvnNodRef reread;
    // A failed reload must not drop the object already held, so the fid is still bound afterwards.
    EXPECT_EQ(Load(u"Tree.Test.Kvn", reread, kKvnLoadFull | kKvnLoadReload), 0u);
    EXPECT_EQ(reread.m_Nod, nullptr);
    EXPECT_EQ(fid->GetNod(), root);
    // Puts the text form of the same tree under the old name, so the reload has to find out the
    // form from the file and not from what the fid remembers.
    sys_test::WriteText(Native("Tree.Test.Kvn"), KvnFixture("Tree.Text.Kvn"));
    ASSERT_EQ(Load(u"Tree.Test.Kvn", reread, kKvnLoadFull | kKvnLoadReload), 1u);
    EXPECT_NE(reread.m_Nod, root);
    ExpectKvnTree(reread.m_Nod);
    EXPECT_EQ(fid->GetNod(), reread.m_Nod) << "the new object takes the old one's place";
    // A fid and its object are bound one to one: when the new object moves in, the old one loses
    // its fid, though the tree still keeps it alive.
    EXPECT_EQ(root->GetFid(), nullptr);
    EXPECT_EQ(fid->GetFlags() & kSystemFidText, u32(kSystemFidText)) << "the fid knows the file is text now";
}

TEST_F(KvnFiles, an_unchanged_object_is_not_written_again)
{
    CKvnTestTree tree;
    ASSERT_EQ(Save(u"Same.Test.Kvn", tree.m_Root.m_Nod), 1u);
    // The file is dated 400 days back, so a rewrite shows up in its time however coarse the file
    // system's clock is.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(Native("Same.Test.Kvn"), past);
    // Taking the log also empties it, so the next call returns just what the save in between
    // wrote.
    TakeKvnLog();
    ASSERT_EQ(Save(u"Same.Test.Kvn", tree.m_Root.m_Nod), 1u);
    EXPECT_EQ(TakeKvnLog(), "no change detected to " + Narrow(u"Same.Test.Kvn") + "\r\n");
    EXPECT_EQ(std::filesystem::last_write_time(Native("Same.Test.Kvn")), past);

    // One changed value is enough to make the comparison fail and the file be written.
    tree.m_Root.Node()->m_Value = 8;
    ASSERT_EQ(Save(u"Same.Test.Kvn", tree.m_Root.m_Nod), 1u);
    EXPECT_NE(std::filesystem::last_write_time(Native("Same.Test.Kvn")), past);
    EXPECT_EQ(TakeKvnLog(), "");
}

TEST_F(KvnFiles, only_kvn_names_are_saved)
{
    const struct
    {
        // The name must end in ".kvn" in upper or lower case with something before the dot: ".Kvn"
        // has no name and "Kvn" has no dot.
        const char16_t* m_Name;
        bool m_Saved;
    } rows[] = {{u"a.txt", false}, {u".Kvn", false}, {u"Kvn", false}, {u"x.kvn", true}, {u"Y.KVN", true}, {u"y.Test.Kvn", true}};
    for (const auto& row : rows)
    {
        // Copying character by character narrows correctly because these names are plain ASCII.
        SCOPED_TRACE(std::string(row.m_Name, row.m_Name + std::char_traits<char16_t>::length(row.m_Name)));
        // A new node for each row, since one saved before would still be bound to its file and the
        // next save would log a move.
        CKvnNodRef nod(new CKvnTestNode);
        TakeKvnLog();
        EXPECT_EQ(Save(row.m_Name, nod.m_Nod), row.m_Saved ? 1u : 0u);
        const std::string native = Native(std::string(row.m_Name, row.m_Name + std::char_traits<char16_t>::length(row.m_Name)));
        EXPECT_EQ(std::filesystem::exists(native), row.m_Saved);
        EXPECT_EQ(TakeKvnLog(), row.m_Saved ? "" : "Error, kvn without good ext : " + Narrow(row.m_Name) + "\r\n");
    }
}

TEST_F(KvnFiles, a_read_only_file_is_left_alone)
{
    CKvnTestTree tree;
    ASSERT_EQ(Save(u"Locked.Test.Kvn", tree.m_Root.m_Nod), 1u);
    chmod(Native("Locked.Test.Kvn").c_str(), 0444);
    const std::string before = Bytes("Locked.Test.Kvn");
    // The comparison comes before the check for write access, so an unchanged object counts as
    // saved even here.
    EXPECT_EQ(Save(u"Locked.Test.Kvn", tree.m_Root.m_Nod), 1u) << "the same content: nothing to write";
    // Now there is something to write, and the save must stop at the file's mode without touching
    // its bytes.
    tree.m_Root.Node()->m_Value = 9;
    TakeKvnLog();
    EXPECT_EQ(Save(u"Locked.Test.Kvn", tree.m_Root.m_Nod), 0u);
    EXPECT_NE(TakeKvnLog().find("read-only"), std::string::npos);
    EXPECT_EQ(Bytes("Locked.Test.Kvn"), before);
    chmod(Native("Locked.Test.Kvn").c_str(), 0644);
}

// Saves (no compare first) with the file-size limit at 1000 bytes, so that writes past it come
// back short (EFBIG), as on a full disk.
class KvnFullDisk : public KvnFiles
{
protected:
    // The limit counts for the whole process, so it is in force just around the one Save and is
    // put back before returning.
    u32 SaveOnFullDisk(const std::u16string& relative, CMwNod* nod)
    {
        struct rlimit saved;
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        // Lowers the soft limit and leaves the hard one, because a process may raise its soft
        // limit again without special rights.
        small.rlim_cur = 1000;
        // By default SIGXFSZ ends the process. When it is ignored, the write call returns an error
        // that the save can report.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const u32 result = Save(relative, nod, 0, kKvnLoadFull, false);
        // The limit goes back before the handler; the other way round, a write in between could
        // still end the process.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        return result;
    }
};

TEST_F(KvnFullDisk, a_short_write_fails_and_the_old_file_stays_whole)
{
    CKvnTestTree tree;
    ASSERT_EQ(Save(u"Short.Test.Kvn", tree.m_Root.m_Nod), 1u);
    const std::string before = Bytes("Short.Test.Kvn");
    // A name of 4000 characters takes the plain binary image well past the limit of 1000 bytes.
    tree.m_Root.Node()->m_Name = CClassicStringInt(std::string(4000, 'n').c_str());

    TakeKvnLog();
    const u32 result = SaveOnFullDisk(u"Short.Test.Kvn", tree.m_Root.m_Nod);

    EXPECT_EQ(result, 0u);
    EXPECT_EQ(TakeKvnLog(), "Kvn not saved: cannot write " + Narrow(u"Short.Test.Kvn") + "\r\n");
    EXPECT_EQ(Bytes("Short.Test.Kvn"), before);
    // The new content goes to a temporary file first, which is how the old one stays whole. After
    // a failure that file must be gone as well.
    for (const auto& entry : std::filesystem::directory_iterator(Native("")))
        EXPECT_EQ(entry.path().filename().string().rfind("Pqt", 0), std::string::npos) << "no temporary file left";
    EXPECT_EQ(Save(u"Short.Test.Kvn", tree.m_Root.m_Nod), 1u) << "once the disk takes it, it is saved";
}

TEST_F(KvnFullDisk, a_failed_save_under_a_new_name_leaves_no_file_and_keeps_the_binding)
{
    CKvnTestTree tree;
    CMwNod* root = tree.m_Root.m_Nod;
    ASSERT_EQ(Save(u"Bound.Test.Kvn", root), 1u);
    CSystemFid* bound = root->GetFid();
    // Kept so that the folder can be asked about the new name once the save has failed.
    CSystemFids* folder = bound->GetFolder();
    tree.m_Root.Node()->m_Name = CClassicStringInt(std::string(4000, 'n').c_str());

    const u32 result = SaveOnFullDisk(u"Never.Test.Kvn", root);

    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(std::filesystem::exists(Native("Never.Test.Kvn"))) << "no empty file where there was none";
    EXPECT_EQ(root->GetFid(), bound);
    EXPECT_TRUE(bound->IsListed());
    const CSystemFid* never = folder->FindFid(CClassicStringInt(u"Never.Test.Kvn"), false);
    // Either outcome is fine: no fid under the new name, or one that holds no object. A fid still
    // holding the root would let a later load succeed without a file.
    EXPECT_TRUE(!never || !never->GetNod());
    TakeKvnLog();
    CKvnNodRef read;
    EXPECT_EQ(Load(u"Never.Test.Kvn", read), 0u) << "the disk has nothing there";
    // The root must not come back from memory as if it had been saved here.
    EXPECT_NE(read.m_Nod, root);
    TakeKvnLog();
}

TEST_F(KvnFiles, flags_0_keep_the_form_of_the_file)
{
    CKvnTestTree tree;
    ASSERT_EQ(Save(u"Form.Test.Kvn", tree.m_Root.m_Nod, kKvnSaveText | kKvnSaveCompressed), 1u);
    // Bytes 5 to 8, after "KVN" and two version bytes, tell the form. Plain binary is "BUUE"; here
    // the first letter is T for text and the third C for compressed.
    EXPECT_EQ(Bytes("Form.Test.Kvn").substr(5, 4), "TUCE");
    tree.m_Root.Node()->m_Value = 70;
    ASSERT_EQ(Save(u"Form.Test.Kvn", tree.m_Root.m_Nod), 1u);
    EXPECT_EQ(Bytes("Form.Test.Kvn").substr(5, 4), "TUCE");

    // Known only from the file's header, in a tree that never loaded it.
    CKvnNodRef other(new CKvnTestNode);
    // A new tree has no fid that remembers the flags, so the save with flags 0 must look into the
    // file on disk before replacing it.
    FreshTree();
    ASSERT_EQ(Save(u"Form.Test.Kvn", other.m_Nod), 1u);
    EXPECT_EQ(Bytes("Form.Test.Kvn").substr(5, 4), "TUCE");
    CKvnNodRef read;
    FreshTree();
    ASSERT_EQ(Load(u"Form.Test.Kvn", read), 1u);
    // The empty name belongs to the second node, so the file was really rewritten and did not just
    // keep its old bytes.
    EXPECT_EQ(static_cast<CKvnTestNode*>(read.m_Nod)->m_Name.Length(), 0u);
}

TEST_F(KvnFiles, saving_under_another_name_moves_the_binding_unless_it_is_a_copy)
{
    CKvnTestTree tree;
    CMwNod* root = tree.m_Root.m_Nod;
    ASSERT_EQ(Save(u"First.Test.Kvn", root), 1u);
    CSystemFid* first = root->GetFid();
    // Fetched now, because the second plain save removes the first fid and its pointer must not be
    // used after that.
    CSystemFids* folder = first->GetFolder();

    // The reload flag in a save marks it as a copy: the file is written, but the object stays
    // bound to its first one.
    ASSERT_EQ(Save(u"Copy.Test.Kvn", root, 0, kKvnLoadFull | kKvnLoadReload), 1u);
    EXPECT_TRUE(std::filesystem::exists(Native("Copy.Test.Kvn")));
    EXPECT_EQ(root->GetFid(), first) << "a copy leaves the object where it was";
    EXPECT_EQ(TakeKvnLog(), "");

    ASSERT_EQ(Save(u"Second.Test.Kvn", root), 1u);
    EXPECT_EQ(TakeKvnLog(), "Saving " + Narrow(u"First.Test.Kvn") + " to " + Narrow(u"Second.Test.Kvn") + "\r\n");
    EXPECT_EQ(KvnFidPath(root->GetFid()), W(Path(u"Second.Test.Kvn")));
    // The move removes the old fid from the tree, not the old file from the disk.
    EXPECT_EQ(folder->FindFid(CClassicStringInt(u"First.Test.Kvn"), false), nullptr) << "the old fid is gone";
    EXPECT_TRUE(std::filesystem::exists(Native("First.Test.Kvn"))) << "its file stays";
}

TEST_F(KvnFiles, a_duplicate_is_equal_and_distinct_and_can_take_over_the_fid)
{
    CKvnTestTree tree;
    CMwNod* root = tree.m_Root.m_Nod;
    ASSERT_EQ(Save(u"Dup.Test.Kvn", root), 1u);
    CSystemFid* fid = root->GetFid();

    CKvnNodRef copy;
    // A plain assignment adds no reference. DuplicateNod takes the original through this pointer
    // and puts the copy in its place, so the holder ends up releasing the copy and not the root.
    copy.m_Nod = root;
    ASSERT_EQ(CSystemArchiveKvn::DuplicateNod(&copy.m_Nod, false), 1u);
    ASSERT_NE(copy.m_Nod, root);
    ExpectKvnTree(copy.m_Nod, 0); // written under 'R': the tag chunk is left out
    EXPECT_EQ(copy.m_Nod->GetFid(), nullptr);
    EXPECT_EQ(root->GetFid(), fid);
    // The copy is made by way of memory, and no memory fid may be left behind.
    EXPECT_EQ(m_Services->GetMemoryFids()->GetLeafCount(), 0u);

    CKvnNodRef taken;
    taken.m_Nod = root;
    // With true, the copy takes over the fid of the original; with false, as above, the copy has
    // none and the original keeps its own.
    ASSERT_EQ(CSystemArchiveKvn::DuplicateNod(&taken.m_Nod, true), 1u);
    ASSERT_NE(taken.m_Nod, root);
    EXPECT_EQ(fid->GetNod(), taken.m_Nod) << "the settings file's fid holds the copy";
    EXPECT_EQ(root->GetFid(), nullptr);
    EXPECT_EQ(root->GetRefCount(), 1u) << "the caller's own reference to the first";

    // A class without factory cannot be read back: no copy, and the call says so.
    CKvnNodRef lone(new CKvnTestNoFactory);
    // A separate pointer, because a failed call sets it to null while lone must still hold its
    // reference for the second attempt.
    CMwNod* pointer = lone.m_Nod;
    EXPECT_EQ(CSystemArchiveKvn::DuplicateNod(&pointer, false), 0u);
    EXPECT_EQ(pointer, nullptr);
    pointer = lone.m_Nod;
    EXPECT_EQ(CSystemArchiveKvn::DuplicateNod(&pointer, true), 0u);
    EXPECT_EQ(pointer, nullptr);
}

TEST_F(KvnFiles, memory_images_go_through_memory_fids)
{
    CKvnTestTree tree;
    CMwNod* root = tree.m_Root.m_Nod;
    CClassicMemoryBuffer buffer;
    // Longer-lived buffers may hold old content. The exact match with the fixture below shows that
    // a save replaces it and does not append.
    buffer.Write("stale bytes of an earlier use", 29);
    {
        CSystemArchiveKvn archive;
        ASSERT_TRUE(archive.SaveNodToMemory(&buffer, root, 0));
    }
    EXPECT_EQ(KvnBufferBytes(buffer), KvnFixture("Tree.Binary.Kvn"));
    CSystemFidMemory* memory = m_Services->FindMemoryFid(&buffer);
    ASSERT_NE(memory, nullptr);
    // In memory the buffer plays the part of the file: the object is bound to the fid found under
    // the buffer's address.
    EXPECT_EQ(root->GetFid(), memory);
    {
        CSystemArchiveKvn archive;
        EXPECT_FALSE(archive.SaveNodToMemory(&buffer, root, 0)) << "the buffer is another archive's image";
        CKvnNodRef read;
        ASSERT_TRUE(archive.LoadNodFromMemory(&buffer, &read.m_Nod));
        EXPECT_EQ(read.m_Nod, root) << "the memory fid holds it";
    }
    // Removing the memory fid also unbinds the object, so the load after it has to read the bytes
    // and builds a new tree.
    m_Services->RemoveMemoryFid(&buffer);
    EXPECT_EQ(root->GetFid(), nullptr);
    CKvnNodRef read;
    {
        CSystemArchiveKvn archive;
        ASSERT_TRUE(archive.LoadNodFromMemory(&buffer, &read.m_Nod));
    }
    ExpectKvnTree(read.m_Nod);
    // The fid is looked up by the address of a local buffer, so it is removed before the buffer
    // goes away.
    m_Services->RemoveMemoryFid(&buffer);

    // The one-shot forms keep the disk binding and leave no memory fid.
    ASSERT_EQ(Save(u"Mem.Test.Kvn", root), 1u);
    CSystemFid* disk = root->GetFid();
    CClassicMemoryBuffer message;
    ASSERT_TRUE(SaveNodToBuffer(&message, root, kKvnSaveCompressed));
    EXPECT_EQ(root->GetFid(), disk);
    // Goes in as the object to replace and comes out as the new one, which then takes over the
    // disk fid from the root.
    CMwNod* replaced = root;
    ASSERT_TRUE(LoadNodFromBuffer(&message, &replaced));
    // Takes charge of the reference that came with the loaded object, so it is released at the
    // end.
    CKvnNodRef hold;
    hold.m_Nod = replaced;
    EXPECT_NE(replaced, root);
    EXPECT_EQ(disk->GetNod(), replaced);
    EXPECT_EQ(m_Services->GetMemoryFids()->GetLeafCount(), 0u);

    // A damaged image fails the load; nothing propagates.
    CClassicMemoryBuffer cut;
    // Three bytes short, so the compressed image breaks off before its end.
    cut.Write(message.GetData(), message.GetSize() - 3);
    CMwNod* kept = replaced;
    EXPECT_FALSE(LoadNodFromBuffer(&cut, &kept));
    // On failure the pointer keeps its value, unlike DuplicateNod, which sets it to null.
    EXPECT_EQ(kept, replaced);
    EXPECT_EQ(disk->GetNod(), replaced);
}

TEST_F(KvnFiles, a_fid_learns_its_main_class_id_from_the_header_alone)
{
    // A header in front of a body that is no chunk loop; a second file whose header block takes
    // it past the first look at large files.
    const std::string header = KvnFixture("Tree.Binary.Kvn").substr(0, 25);
    sys_test::WriteText(Native("Head.Test.Kvn"), header + std::string(200000, 'z'));
    // One entry: a count, an id and a size of 4 bytes each, then 70 000 bytes of content, 70 012
    // in all.
    const std::string block = KvnU32(1) + KvnU32(0x0B005001) + KvnU32(70000) + std::string(70000, 'p');
    const u32 blockSize = u32(block.size());
    // The length 9 is given because the text contains a zero byte. The literal is split because
    // the B would otherwise be read as another hexadecimal digit of \x00.
    const std::string big = std::string("KVN\x06\x00" "BUUE", 9) + KvnU32(0x0B005000) + KvnU32(blockSize) + block + KvnU32(1) + KvnU32(0);
    sys_test::WriteText(Native("Big.Test.Kvn"), big);
    // The same header under a name without the extension: it must not be read, so the class stays
    // unknown.
    sys_test::WriteText(Native("Plain.txt"), header);

    CSystemFids* root = m_Services->GetRootFolder();
    CSystemFid* head = root->FindFid(CClassicStringInt(u"Head.Test.Kvn"), true);
    CSystemFid* large = root->FindFid(CClassicStringInt(u"Big.Test.Kvn"), true);
    CSystemFid* plain = root->FindFid(CClassicStringInt(u"Plain.txt"), true);
    ASSERT_TRUE(head && large && plain);
    TakeKvnLog();
    // The filler behind the header would fail a real load, so an id with an empty log shows that
    // the body was not parsed.
    EXPECT_EQ(head->GetMainClassId(), kKvnTestClassId_Node);
    EXPECT_EQ(large->GetMainClassId(), 0x0B005000u);
    EXPECT_EQ(large->GetHeaderState(), kSystemFidHeaderBlock);
    EXPECT_EQ(large->GetHeaderBlockSize(), blockSize);
    EXPECT_EQ(plain->GetMainClassId(), kSystemUnknownClassId);
    EXPECT_EQ(TakeKvnLog(), "");

    // Not a Kvn file at all: the load fails naming it.
    sys_test::WriteText(Native("Junk.Test.Kvn"), "PNG....");
    CKvnNodRef junk;
    EXPECT_EQ(Load(u"Junk.Test.Kvn", junk), 0u);
    EXPECT_EQ(TakeKvnLog(), "Wrong .Kvn format : " + Narrow(u"Junk.Test.Kvn") + "\r\n");
}
