// Kvn images that are old, damaged or hostile: each fails cleanly (false and a log line, or no
// line where the format keeps quiet), fast, and without a large allocation, or reads as the
// older format says.
#include "KvnTestSupport.h"

#include "system/SystemArchiveKvn.h"
#include "utilities/ClassicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Feeds the reader images assembled by hand from little pieces (header, pointer chunk, end marker)
// and checks both the result and the log text. Most tests go through Reads, which only tells
// whether an object came out; those that look at the object or at the archive's state call
// KvnReadImage themselves. The log is shared state that TakeKvnLog returns and empties, so it is
// taken once before a load to drop older lines and once after it to see the new ones. The
// hand-built images are otherwise well formed, so that a failure comes from the one value under
// test.
std::string U32(u32 v) { return KvnU32(v); }

// "KVN", the version and the letters given, then binary class id, [header block size 0], N and
// no references; the body follows.
std::string Header(u16 version, const char* letters, u32 classId, u32 nodCount)
{
    // The version is stored low byte first: 6 becomes 06 00.
    std::string bytes = "KVN";
    bytes += char(version & 0xFF);
    bytes += char(version >> 8);
    bytes += letters;
    bytes += U32(classId);
    // The size of the header block exists from version 6 on. With four letters the nod count
    // therefore lies at offset 17 in version 6 (3 + 2 + 4 + 4 + 4) and at 13 in versions 4 and 5.
    if (version >= 6)
        bytes += U32(0);
    return bytes + U32(nodCount) + U32(0);
}

const u32 kNode = kKvnTestClassId_Node;
const std::string kEnd = U32(0xFACADE01);

// A node's chunk 0x31001002 with the two pointers given (bytes), then its end marker.
std::string Pointers(const std::string& first, const std::string& second)
{
    return U32(kNode + 2) + first + second + kEnd;
}

bool Reads(const std::string& image)
{
    CKvnNodRef read;
    read.m_Nod = KvnReadImage(image);
    return read.m_Nod != nullptr;
}

} // namespace

// Shows the order of the checks: a bad or short magic logs one fixed line, while a good magic with
// a version outside 3 to 6 is refused silently. The rows put two new version bytes at offsets 3
// and 4 and keep the rest of a valid file, so nothing else can cause the refusal.
TEST(KvnHostile, magic_and_version_are_checked_first)
{
    const std::string good = KvnFixture("Tree.Binary.Kvn");
    TakeKvnLog();
    const struct
    {
        std::string m_Image;
        const char* m_Log; // null: nothing logged
    } rows[] = {
        {"KVX" + good.substr(3), "Wrong .Kvn format : <fid not fidfile>\r\n"},
        {"", "Wrong .Kvn format : <fid not fidfile>\r\n"},
        {"KV", "Wrong .Kvn format : <fid not fidfile>\r\n"},
        {"KVN" + U32(0).substr(0, 2) + good.substr(5), nullptr},
        {"KVN" + U32(1).substr(0, 2) + good.substr(5), nullptr},
        {"KVN" + U32(2).substr(0, 2) + good.substr(5), nullptr},
        {"KVN" + U32(7).substr(0, 2) + good.substr(5), nullptr},
        {"KVN" + U32(0xFFFF).substr(0, 2) + good.substr(5), nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Image.size());
        EXPECT_FALSE(Reads(row.m_Image));
        EXPECT_EQ(TakeKvnLog(), row.m_Log ? row.m_Log : "");
    }
}

TEST(KvnHostile, every_truncation_fails_with_a_log_line)
{
    for (const char* name : {"Tree.Binary.Kvn", "Tree.Text.Kvn"})
    {
        const std::string image = KvnFixture(name);
        // The whole image has to load first, otherwise the failures below would say nothing about
        // the cut.
        ASSERT_TRUE(Reads(image));
        // A text file may lose the "\r\n" of its last line and still hold all of it.
        const size_t whole = name[5] == 'T' ? image.size() - 2 : image.size();
        // Starts at 3 because a shorter piece has no complete magic and gives the "Wrong .Kvn
        // format" line instead. Lengths 3 and 4 cut into the version.
        for (size_t n = 3; n < whole; ++n)
        {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
            TakeKvnLog();
            EXPECT_FALSE(Reads(image.substr(0, n)));
            EXPECT_NE(TakeKvnLog().find("Archive not loaded: "), std::string::npos);
        }
    }
}

TEST(KvnHostile, counts_beyond_the_bytes_fail_before_allocating)
{
    const std::string body = kEnd;
    // Each row passes the checks that come before its own. 0xFFFFFFF0 nods exceed the limit
    // outright, while kKvnMaxNods is within it but cannot fit a body of 4 bytes. The references
    // row keeps the first 21 bytes of a header, up to the nod count, and puts its own reference
    // count after them.
    const struct
    {
        std::string m_Image;
        const char* m_Reason;
    } rows[] = {
        {Header(6, "BUUE", kNode, 0xFFFFFFF0) + body, "the nod count is beyond the limit"},
        {Header(6, "BUUE", kNode, kKvnMaxNods) + body, "the nod count is larger than the body can hold"},
        {Header(6, "BUUE", kNode, 0) + body, "no entry for the main object"},
        {std::string("KVN\x06\x00" "BUUE", 9) + U32(kNode) + U32(0x7FFFFFFF) + U32(1), "the header chunk block is larger than the file"},
        {Header(6, "BUUE", kNode, 1).substr(0, 21) + U32(0x40000000) + U32(1), "more references than the file holds"},
        {Header(6, "BUUE", kNode, 1) + U32(kNode) + U32(3) + U32(0x40000000) + U32(0x7FFFFFFF), "the data ends early"},
        {Header(6, "BUCE", kNode, 1) + U32(0x10000000) + U32(4) + "abcd", "the compressed body cannot be expanded"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Reason);
        TakeKvnLog();
        EXPECT_FALSE(Reads(row.m_Image));
        EXPECT_NE(TakeKvnLog().find(row.m_Reason), std::string::npos);
    }
}

TEST(KvnHostile, pointers_past_the_table_and_unknown_classes_fail_the_load)
{
    // A pointer is an index into the nod table, with 0xFFFFFFFF for null. At its first use a class
    // id and the object's chunks follow the index. With N = 2 the valid indices are 0 and 1, so
    // the later rows use 1 to get past the range check and fail on the class.
    const struct
    {
        std::string m_Image;
        const char* m_Reason;
    } rows[] = {
        // N = 2: index 2 equals the nod count.
        {Header(6, "BUUE", kNode, 2) + Pointers(U32(2), U32(0xFFFFFFFF)) + kEnd, "an object pointer lies past the nod table"},
        {Header(6, "BUUE", kNode, 2) + Pointers(U32(1) + U32(0x31009000) + kEnd, U32(0xFFFFFFFF)) + kEnd,
         "no class 0x31009000 to create"},
        {Header(6, "BUUE", kNode, 2) + Pointers(U32(1) + U32(kKvnTestClassId_NoFactory) + kEnd, U32(0xFFFFFFFF)) + kEnd,
         "no class 0x31003000 to create"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Reason);
        TakeKvnLog();
        EXPECT_FALSE(Reads(row.m_Image));
        EXPECT_NE(TakeKvnLog().find(row.m_Reason), std::string::npos);
    }
    // Index 1 of N = 2, then the index alone again: one object, and index 0 is the main object.
    CKvnNodRef read;
    read.m_Nod = KvnReadImage(Header(6, "BUUE", kNode, 2) + Pointers(U32(1) + U32(kNode) + Pointers(U32(0), U32(1)), U32(1)) + kEnd);
    ASSERT_NE(read.m_Nod, nullptr);
    CKvnTestNode* child = static_cast<CKvnTestNode*>(read.Node()->m_First);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(read.Node()->m_Second, child);
    EXPECT_EQ(child->m_First, read.m_Nod);
    // The child points to itself through index 1, which works only if its table entry is filled
    // before its own chunks are read.
    EXPECT_EQ(child->m_Second, child);
    child->SetChild(child->m_First, nullptr); // break the cycles so that both die
    child->SetChild(child->m_Second, nullptr);
}

TEST(KvnHostile, deep_nesting_fails_without_exhausting_the_stack)
{
    // 100 000 objects each inside the previous one.
    const u32 depth = 100000;
    std::string body;
    // Each level opens its pointer chunk and goes straight into the first pointer: index i, class
    // id, then the next object. Its second pointer and end marker can only come once everything
    // inside it has ended, so the loop after the innermost node adds them.
    for (u32 i = 1; i <= depth; ++i)
        body += U32(kNode + 2) + U32(i) + U32(kNode);
    body += U32(kNode + 2) + U32(0xFFFFFFFF) + U32(0xFFFFFFFF);
    body += kEnd;
    for (u32 i = 0; i < depth; ++i)
        body += U32(0xFFFFFFFF) + kEnd;
    TakeKvnLog();
    // The main object takes entry 0 and the nested ones 1 to depth, hence depth + 1 nods. The
    // count and the body agree, which leaves the nesting as the reason to fail.
    EXPECT_FALSE(Reads(Header(6, "BUUE", kNode, depth + 1) + body));
    EXPECT_NE(TakeKvnLog().find("objects nest too deep"), std::string::npos);
}

TEST(KvnHostile, the_writer_refuses_what_the_reader_would)
{
    // The limit counts the descendants and not the root: a chain of kKvnMaxDepth objects below the
    // root is written, and one more is refused.
    for (const u32 descendants : {kKvnMaxDepth, kKvnMaxDepth + 1})
    {
        CKvnNodRef root(new CKvnTestNode);
        CKvnTestNode* last = root.Node();
        for (u32 i = 0; i < descendants; ++i)
        {
            CKvnTestNode* next = new CKvnTestNode;
            last->SetChild(last->m_First, next);
            last = next;
        }
        CSystemArchiveKvn archive;
        TakeKvnLog();
        const bool written = archive.WriteBodyToMemory(root.m_Nod);
        EXPECT_EQ(written, descendants == kKvnMaxDepth);
        if (written)
        {
            // The deepest chain the writer accepts must also load, or saved files could become
            // unreadable.
            EXPECT_TRUE(Reads(KvnWriteImage(root.m_Nod, 0)));
        }
        else
            EXPECT_NE(TakeKvnLog().find("objects nest more than 512 deep"), std::string::npos);
    }
}

TEST(KvnHostile, header_block_is_kept_only_when_its_sizes_add_up)
{
    // One chunk of 8 bytes: 4 + 8 + 8 = 20 is a block; 24 is not, and the load goes on without it.
    const std::string block = U32(1) + U32(kNode) + U32(8) + "12345678";
    for (const bool exact : {true, false})
    {
        const std::string bytes = exact ? block : block + "XXXX";
        // The declared size matches the bytes present in both cases; what disagrees is the sum
        // inside the block. The reader can thus step over 24 bytes it does not keep and still find
        // the nod count.
        const std::string image = std::string("KVN\x06\x00" "BUUE", 9) + U32(kNode) + U32(u32(bytes.size())) + bytes + U32(1) + U32(0) + kEnd;
        CSystemArchiveKvn archive;
        CKvnNodRef read;
        read.m_Nod = KvnReadImage(image, &archive);
        EXPECT_NE(read.m_Nod, nullptr);
        EXPECT_EQ(archive.HasHeaderBlock(), exact);
        EXPECT_EQ(KvnBufferBytes(archive.GetHeaderBlock()), exact ? block : "");
    }
}

TEST(KvnHostile, older_versions_read_as_their_format_says)
{
    // Version 3: no selector, no header block; the selector reads as 'E' (tag chunk accepted).
    const std::string tagged = U32(kNode + 3) + U32(5) + kEnd;
    // Version 3 has three letters and reads with mode flag 0, as 'E' does. The 'R' rows also
    // expect tag 5: the writer leaves the tag chunk out under 'R', but the reader takes it when it
    // is there.
    const struct
    {
        u16 m_Version;
        const char* m_Letters;
        u32 m_ModeFlag;
    } rows[] = {{3, "BUU", 0}, {4, "BUUR", 1}, {4, "BUUE", 0}, {5, "TUUE", 0}, {6, "BUUR", 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_Version);
        std::string image = Header(row.m_Version, row.m_Letters, kNode, 1) + tagged;
        // Header and tagged build binary numbers, so the text row spells out its lines: class id,
        // one nod, no references, tag chunk, value 5, end marker. Version 5 has no line for a
        // header block size.
        if (row.m_Letters[0] == 'T')
            image = std::string("KVN\x05\x00TUUE", 9) + "31001000\r\n1\r\n0\r\n31001003\r\n5\r\nfacade01\r\n";
        CSystemArchiveKvn archive;
        CKvnNodRef read;
        read.m_Nod = KvnReadImage(image, &archive);
        ASSERT_NE(read.m_Nod, nullptr);
        EXPECT_EQ(archive.GetVersion(), row.m_Version);
        EXPECT_EQ(archive.m_ModeFlag, row.m_ModeFlag);
        EXPECT_FALSE(archive.HasHeaderBlock());
        EXPECT_EQ(read.Node()->m_Tag, 5u);
    }
}

TEST(KvnHostile, a_chunk_loop_that_answers_another_object_hands_it_to_every_pointer)
{
    CKvnNodRef root(new CKvnTestNode);
    CMwNod* proxy = new CKvnTestProxy;
    root.Node()->SetChild(root.Node()->m_First, proxy);
    // The proxy is stored once, at the first pointer; the second is written as its index alone. On
    // reading, that index has to give the replacement and not the proxy first created for the
    // entry.
    root.Node()->SetChild(root.Node()->m_Second, proxy);
    CKvnNodRef read;
    read.m_Nod = KvnReadImage(KvnWriteImage(root.m_Nod, 0));
    ASSERT_NE(read.m_Nod, nullptr);
    CMwNod* first = read.Node()->m_First;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetClassId(), kKvnTestClassId_Node);
    EXPECT_EQ(static_cast<CKvnTestNode*>(first)->m_Value, 99u);
    EXPECT_EQ(read.Node()->m_Second, first);
    // The two pointers account for both references, so the loader has kept none of its own.
    EXPECT_EQ(first->GetRefCount(), 2u);
}
