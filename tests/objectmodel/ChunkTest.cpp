/*
 * Tests how a node's Archive call turns its chunks into bytes and back, in a binary and a text
 * form. Fill and Write produce the bytes, Read and ReadFrom consume them, and two fixtures pin the
 * layout both directions must agree on. A body is a run of chunk ids with their data, closed by
 * the marker 0xFACADE01. The failure tests cut or alter such bodies and check the exception, the
 * log and where reading stopped. The log is global, so a test that compares its text first calls
 * TakeLog to drop earlier lines.
 */
#include "MwTestArchive.h"
#include "MwTestClasses.h"
#include "MwTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace
{

// A node with chunks A = 0x11223344, B = 0x55667788, C (empty) and D (never written).
void Fill(CTestChunks& nod)
{
    nod.Find(0x3000A000)->m_Value = 0x11223344;
    nod.Find(0x3000A001)->m_Value = 0x55667788;
    // D gets a nonzero value, so its absence from the written bytes cannot be put down to an empty
    // value.
    nod.Find(0x3000A003)->m_Value = 0x99;
}

std::string Write(CMwNod& nod, bool text = false, bool mode = false)
{
    CMwTestArchive archive(text, mode);
    nod.Archive(archive);
    return archive.Bytes();
}

// Numbers are little-endian, so 00A00030 is id 0x3000A000. A is just id and value; B and C are
// framed as id, marker 50494B53, body size, body. The empty C still carries its marker and a size
// of 0. In all 8 + 16 + 12 + 4 = 40 bytes.
const char* const kBinaryFixture = "00A00030 44332211"
                                   " 01A00030 5049 4B53 04000000 88776655"
                                   " 02A00030 50494B53 00000000"
                                   " 01DECAFA";
// Ids are hexadecimal, the other numbers decimal: 1397442896 is the same frame marker, 0x534B4950.
// The size counts text bytes, so B has 12 (ten digits and the line end) where the binary form has
// 4.
const char* const kTextFixture = "3000a000\r\n287454020\r\n"
                                 "3000a001\r\n1397442896\r\n12\r\n1432778632\r\n"
                                 "3000a002\r\n1397442896\r\n0\r\n"
                                 "facade01\r\n";

// Reads bytes into nod; the position where its chunk loop stopped.
u32 Read(CMwNod& nod, const std::string& bytes, bool text = false)
{
    CMwTestArchive archive(bytes, text);
    nod.Archive(archive);
    return archive.Position();
}

// Unlike Read, this takes a stream from the caller, so a body can also come from one that reads
// short. The text flag has to match the bytes.
void ReadFrom(CMwNod& nod, CClassicBuffer* stream, bool text = false)
{
    CClassicArchive archive;
    archive.m_IsText = text;
    archive.SetStream(stream);
    nod.Archive(archive);
}

} // namespace

TEST(MwChunk, a_node_writes_its_written_chunks_framed_where_flagged)
{
    CTestChunks nod;
    Fill(nod);
    EXPECT_EQ(Write(nod), Bin(kBinaryFixture));
    EXPECT_EQ(Write(nod, true), kTextFixture);
}

TEST(MwChunk, both_forms_read_back)
{
    for (bool text : {false, true})
    {
        SCOPED_TRACE(text);
        CTestChunks written;
        Fill(written);
        CMwTestArchive archive(Write(written, text), text);
        CTestChunks read;
        read.Archive(archive);
        EXPECT_EQ(read.Value(0x3000A000), 0x11223344u);
        EXPECT_EQ(read.Value(0x3000A001), 0x55667788u);
        // D was not in the bytes, so the new node keeps 0 instead of the 0x99 of the written one.
        EXPECT_EQ(read.Value(0x3000A003), 0u);
        EXPECT_EQ(read.m_Loaded, 1u);
        EXPECT_EQ(archive.Position(), archive.Bytes().size());
    }
}

TEST(MwChunk, mode_flag_selects_chunks_to_write)
{
    // Bit 0x02 lets a chunk be written, 0x04 holds it back in the mode and 0x08 outside it. So
    // 0x06 is written only outside the mode, 0x0A only in it and 0x0E in neither; 0x01 and 0x10
    // make no difference here.
    struct Case
    {
        u32 flags;
        bool writtenInMode, writtenOutOfMode;
    } const cases[] = {
        {0x00, false, false}, {0x01, false, false}, {0x02, true, true},  {0x03, true, true},
        {0x06, false, true},  {0x0A, true, false},  {0x0E, false, false}, {0x13, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        CTestChunks nod;
        nod.m_Chunks = {{0x3000A000, c.flags, true, 7}};
        const std::string end = Bin("01DECAFA");
        // A node whose only chunk is held back writes the bare end marker, so any other output
        // means the chunk was written.
        EXPECT_EQ(Write(nod, false, true) != end, c.writtenInMode);
        EXPECT_EQ(Write(nod, false, false) != end, c.writtenOutOfMode);
    }
}

TEST(MwChunk, a_lone_node_is_its_end_marker)
{
    CMwNod nod;
    EXPECT_EQ(Write(nod), Bin("01DECAFA"));
    EXPECT_EQ(Write(nod, true), "facade01\r\n");
    EXPECT_EQ(Read(nod, Bin("01DECAFA")), 4u);
}

TEST(MwChunk, read_only_chunks_are_read_when_present)
{
    // D (flags 1) and the base chunk's name, which is read and dropped.
    const std::string bytes = Bin("00100001 03000000 414243  03A00030 2A000000  01DECAFA");
    CTestChunks nod;
    EXPECT_EQ(Read(nod, bytes), bytes.size());
    EXPECT_EQ(nod.Value(0x3000A003), 42u);
}

TEST(MwChunk, foreign_framed_chunks_are_skipped)
{
    // The frame's size tells the reader how far to jump: 12 bytes are 00 to 0B in binary, and ten
    // letters plus the line end in text. Chunk A behind it reads as 5 only if the jump landed
    // exactly on its id.
    struct Case
    {
        std::string bytes;
        bool text;
    } const cases[] = {
        {Bin("EFBE0040 50494B53 0C000000 000102030405060708090A0B  00A00030 05000000  01DECAFA"), false},
        {Bin("EFBE0040 50494B53 00000000  00A00030 05000000  01DECAFA"), false}, // empty: no bytes read
        {"4000beef\r\n1397442896\r\n12\r\nabcdefghij\r\n3000a000\r\n5\r\nfacade01\r\n", true},
    };
    for (const Case& c : cases)
    {
        CTestChunks nod;
        EXPECT_EQ(Read(nod, c.bytes, c.text), c.bytes.size());
        EXPECT_EQ(nod.Value(0x3000A000), 5u);
        EXPECT_EQ(nod.m_Loaded, 1u);
    }
}

TEST(MwChunk, a_foreign_unframed_chunk_ends_the_read_where_it_stands)
{
    // Without a frame the length of a foreign chunk is unknown, so reading stops there, yet the
    // node still counts as loaded. A takes 8 bytes, the foreign id 4 and the word after it 4,
    // which gives 16.
    CTestChunks nod;
    EXPECT_EQ(Read(nod, Bin("00A00030 05000000  EFBE0040 01000000 02000000  01DECAFA")), 16u); // after the word that was no frame marker
    EXPECT_EQ(nod.Value(0x3000A000), 5u);
    EXPECT_EQ(nod.m_Loaded, 1u);
}

// Every cut of a body fails with the buffer exception: the memory buffer's own (code 0), or the
// object model's failed load (code 2, logged) where the loop sees the end coming.
TEST(MwChunk, truncated_bodies_fail_the_load)
{
    const std::string whole = Bin(kBinaryFixture);
    // The cuts run from an empty stream to 39 of the 40 bytes, so the last ones fall inside the
    // end marker.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        CMwTestArchive archive(whole.substr(0, cut));
        CTestChunks nod;
        EXPECT_THROW(nod.Archive(archive), CClassicBufferException);
        EXPECT_EQ(nod.m_Loaded, 0u);
    }
    TakeLog();
}

TEST(MwChunk, a_skipped_size_beyond_the_stream_fails_before_reading)
{
    // The size bytes read as 0xF0FFFFFF while only four bytes are left. Position 12 afterwards
    // covers id, marker and size, so the size was checked before any of the body was consumed.
    CMwTestArchive archive(Bin("EFBE0040 50494B53 FFFFFFF0 00010203"));
    CTestChunks nod;
    TakeLog();
    try
    {
        nod.Archive(archive);
        FAIL() << "loaded";
    }
    catch (const CClassicBufferException& e)
    {
        EXPECT_EQ(e.m_Code, kMwLoadFailed);
    }
    EXPECT_EQ(TakeLog(), "Archive not loaded: a skipped chunk is larger than the stream\r\n");
    EXPECT_EQ(archive.Position(), 12u);
}

// A file stream reads short instead of throwing: the loop must notice rather than take the last
// id again, or use bytes that never arrived.
TEST(MwChunk, short_reads_of_a_file_like_stream_fail_the_load)
{
    const std::string whole = Bin(kBinaryFixture);
    // A ends at byte 8, B's id at 12 and its marker at 16, so cuts at 10 and 14 fall inside the id
    // and the marker. In text, 21 bytes are A's two lines, 10 + 11.
    const std::string cases[] = {
        whole.substr(0, 8),                                  // ends after a known chunk: no end marker
        whole.substr(0, 10),                                 // half an id
        whole.substr(0, 14),                                 // inside a frame marker
        Bin("EFBE0040 50494B53 0C000000 0001"),              // a skipped chunk cut short
        std::string(kTextFixture).substr(0, 21),             // text form, no end marker
    };
    for (const std::string& bytes : cases)
    {
        SCOPED_TRACE(bytes.size());
        CTestChunks nod;
        try
        {
            // The binary cases begin with byte 00 or EF and the text case with the digit 3, so the
            // first byte selects the form.
            ReadFrom(nod, NewWatchfulPipe(bytes), bytes[0] == '3');
            ADD_FAILURE() << "loaded";
        }
        catch (const CClassicBufferException& e)
        {
            EXPECT_EQ(e.m_Code, kMwLoadFailed);
        }
        EXPECT_EQ(nod.m_Loaded, 0u);
    }
    TakeLog();
}

TEST(MwChunk, a_framed_chunk_that_throws_leaves_the_archive_on_its_own_stream)
{
    CTestChunks nod;
    nod.m_ThrowIn = 0x3000A001;
    CMwTestArchive archive;
    CClassicBuffer* own = archive.GetStream();
    // With the pool emptied first, the count of 1 below can only be the buffer given back during
    // the failed write.
    DrainBufferPool();
    EXPECT_THROW(nod.Archive(archive), std::runtime_error);
    EXPECT_EQ(archive.GetStream(), own);
    EXPECT_EQ(GetPooledBufferCount(), 1u); // the body's buffer went back
    // A is 0 because Fill was not called. B's body is gathered in a buffer of its own, as its size
    // has to stand before it, so only B's id had reached the stream when the body threw.
    EXPECT_EQ(archive.Bytes(), Bin("00A00030 00000000 01A00030")); // the framed body never arrived
}

TEST(MwChunk, children_round_trip_as_references_written_once)
{
    for (bool text : {false, true})
    {
        SCOPED_TRACE(text);
        CTestOwner owner;
        owner.SetIdName("Owner");
        owner.m_First = owner.m_Second = new CTestChunks;
        // One reference for each of the two pointers that share the child.
        owner.m_First->AddRef();
        owner.m_First->AddRef();
        Fill(*owner.m_First);

        CMwTestArchive written(text);
        written.WriteMain(&owner);
        EXPECT_EQ(written.m_Nods.m_Count, 2u);

        CTestOwner read;
        {
            CMwTestArchive archive(written.Bytes(), text);
            archive.ReadMain(&read);
            EXPECT_EQ(archive.Position(), written.Bytes().size());
        }
        EXPECT_STREQ(read.m_Id.GetNameChars(), "Owner");
        ASSERT_NE(read.m_First, nullptr);
        EXPECT_EQ(read.m_First, read.m_Second);
        EXPECT_EQ(read.m_First->GetRefCount(), 2u); // the owner's two; the archive let go of its own
        EXPECT_EQ(read.m_First->Value(0x3000A000), 0x11223344u);
        EXPECT_EQ(read.m_First->Value(0x3000A001), 0x55667788u);
        EXPECT_EQ(read.m_First->m_Loaded, 1u);
    }
}

TEST(MwChunk, a_child_of_a_foreign_class_is_refused)
{
    // The loose owner writes data that CTestOwner can read, but accepts a CTestBase as child,
    // which makes the mismatched bytes possible.
    CTestLooseOwner loose;
    loose.m_First = new CTestBase;
    loose.m_First->AddRef();
    std::string bytes;
    {
        CMwTestArchive written;
        written.WriteMain(&loose);
        bytes = written.Bytes();
    }
    loose.m_First->Release();

    CTestOwner read;
    TakeLog();
    {
        CMwTestArchive archive(bytes);
        try
        {
            archive.ReadMain(&read);
            FAIL() << "loaded";
        }
        catch (const CClassicBufferException& e)
        {
            EXPECT_EQ(e.m_Code, kMwLoadFailed);
        }
        EXPECT_EQ(archive.m_Nods.m_Count, 2u); // the foreign node was read, and goes with the archive
    }
    EXPECT_EQ(read.m_First, nullptr);
    EXPECT_EQ(read.m_Second, nullptr);
    EXPECT_EQ(TakeLog(),
              "Archive not loaded: a node of class 0x30001000 stands where one of class 0x3000a000 belongs\r\n");
}

TEST(MwChunk, typed_children_accept_null_and_derived_classes)
{
    CTestLooseOwner loose; // both children null
    CMwTestArchive written;
    written.WriteMain(&loose);
    CTestOwner read;
    CMwTestArchive archive(written.Bytes());
    archive.ReadMain(&read);
    EXPECT_EQ(read.m_First, nullptr);
    EXPECT_EQ(read.m_Second, nullptr);

    CMwNod* leaf = new CTestLeaf;
    leaf->AddRef();
    CMwTestArchive any;
    EXPECT_EQ(MwCheckNodClass(any, leaf, kTestClassId_Base), leaf);
    EXPECT_EQ(MwCheckNodClass(any, nullptr, kTestClassId_Base), nullptr);
    leaf->Release();
}

TEST(MwChunk, unknown_or_unreachable_node_references_fail_the_load)
{
    // Index 1 introduces the next new node and is followed by its class id, here 0x05001000, which
    // has no record. Index 2 would leave a gap.
    const struct
    {
        const char* bytes;
        const char* log;
    } cases[] = {
        {"00B00030 FFFFFFFF 02000000", "Archive not loaded: node index past the nodes read\r\n"},
        {"00B00030 FFFFFFFF 01000000 00100005", "Archive not loaded: no class to create\r\n"},
    };
    for (const auto& c : cases)
    {
        CTestOwner read;
        CMwTestArchive archive(Bin(c.bytes));
        TakeLog();
        EXPECT_THROW(archive.ReadMain(&read), CClassicBufferException);
        const std::string log = TakeLog();
        // The message is searched for, not compared whole, so other lines may stand beside it in
        // the log.
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
}
