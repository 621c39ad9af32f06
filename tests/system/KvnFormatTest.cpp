// The Kvn format over memory images: byte-exact files of a test tree in both encodings and round
// trips under every save flag, the compressed body expanding to the plain one.
#include "KvnTestSupport.h"

#include "system/SystemArchiveKvn.h"
#include "utilities/ClassicBuffer.h"

#include <gtest/gtest.h>

#include <memory>

// Writes one small test tree to memory images and reads it back, so that the writer and the reader
// are checked against each other and against stored fixture bytes. Each test builds its own tree,
// passes a set of save flags to KvnWriteImage and, where it reads back, hands the result to
// ExpectKvnTree. The byte comparisons catch a change of format that a round trip would let pass,
// since writer and reader could change together.
TEST(KvnFormat, binary_tree_is_written_byte_for_byte_and_read_back)
{
    CKvnTestTree tree;
    const std::string image = KvnWriteImage(tree.m_Root.m_Nod, 0);
    EXPECT_EQ(image, KvnFixture("Tree.Binary.Kvn"));
    CKvnNodRef read;
    read.m_Nod = KvnReadImage(image);
    ExpectKvnTree(read.m_Nod);
}

TEST(KvnFormat, text_tree_is_written_line_for_line_and_read_back)
{
    CKvnTestTree tree;
    const std::string image = KvnWriteImage(tree.m_Root.m_Nod, kKvnSaveText);
    EXPECT_EQ(image, KvnFixture("Tree.Text.Kvn"));
    CKvnNodRef read;
    read.m_Nod = KvnReadImage(image);
    ExpectKvnTree(read.m_Nod);
}

TEST(KvnFormat, every_save_flag_round_trips_and_a_compressed_body_expands_to_the_plain_one)
{
    // The letters follow the flags: 'T' replaces 'B' for text, 'C' stands third for a compressed
    // body, and 'R' replaces 'E' at the end for the mode flag. An 'R' image carries no tag chunk,
    // so its tag reads back as 0.
    const struct
    {
        u32 m_Flags;
        const char* m_Letters; // offsets 5 to 8
        u32 m_Tag;             // chunk 0x31001003 is written under 'E' only
    } rows[] = {
        {0, "BUUE", 5},
        {kKvnSaveText, "TUUE", 5},
        {kKvnSaveCompressed, "BUCE", 5},
        {kKvnSaveText | kKvnSaveCompressed, "TUCE", 5},
        {kKvnSaveModeFlag, "BUUR", 0},
        {kKvnSaveModeFlag | kKvnSaveText | kKvnSaveCompressed, "TUCR", 0},
    };
    CKvnTestTree tree;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Flags);
        const std::string image = KvnWriteImage(tree.m_Root.m_Nod, row.m_Flags);
        EXPECT_EQ(image.substr(0, 5), KvnBin("4B 56 4E 06 00"));
        EXPECT_EQ(image.substr(5, 4), row.m_Letters);
        CKvnNodRef read;
        read.m_Nod = KvnReadImage(image);
        ExpectKvnTree(read.m_Nod, row.m_Tag);
        if (row.m_Flags & kKvnSaveCompressed)
        {
            CSystemArchiveKvn plain, packed;
            // Only the compression bit is cleared, so the body of a "TUCE" image is compared with
            // that of "TUUE" and not with a binary one.
            plain.SetSaveFlags(row.m_Flags & ~kKvnSaveCompressed);
            ASSERT_TRUE(plain.WriteBodyToMemory(tree.m_Root.m_Nod));
            // The compressed image ends in the block: expand it and compare with the plain body.
            packed.SetLoadMode(kKvnLoadRawBody);
            CKvnNodRef ignored;
            ignored.m_Nod = KvnReadImage(image, &packed);
            ASSERT_NE(packed.GetBody(), nullptr);
            std::unique_ptr<CClassicMemoryBuffer> expanded(CClassicBuffer::ReadCompressedBlock(*packed.GetBody()));
            ASSERT_NE(expanded, nullptr);
            EXPECT_EQ(KvnBufferBytes(*expanded), KvnBufferBytes(*plain.GetBody()));
        }
    }
}

TEST(KvnFormat, text_body_begins_with_the_first_chunk_id_in_hex)
{
    CKvnTestTree tree;
    const std::string image = KvnWriteImage(tree.m_Root.m_Nod, kKvnSaveText);
    EXPECT_EQ(image.substr(9, 10), "31001000\r\n") << "the class id line";
    // The class id line has the same digits as the first chunk id, so the search includes the
    // three count lines that stand between them.
    EXPECT_NE(image.find("0\r\n2\r\n0\r\n31001000\r\n"), std::string::npos)
        << "header block size, nod count, reference count, first chunk";
}
