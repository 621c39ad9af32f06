/*
 * Tests node identifiers at three levels: the text and kind taken from an identifier's value, the
 * table that turns names into handles, and the encoding in archives. A handle holds a sub-table
 * number above bit 16 and a slot below it, while the top two bits of an identifier tell numbers,
 * two kinds of name and unassigned apart. Tests of exact slots and counts build their own table;
 * identifiers made by Name use the shared one. An archive keeps a list of the names it has met, so
 * the order of identifiers within one archive changes the bytes.
 */
#include "MwTestArchive.h"
#include "MwTestSupport.h"

#include "objectmodel/MwNodId.h"

#include "utilities/ClassicHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Six-byte names with one ELF hash: three blocks of two bytes b0 b1 with 16 * b0 + b1 = 1649.
// Names this short never reach the hash's folding step, so equal blocks give equal hashes.
std::vector<std::string> SameHashNames(size_t count)
{
    // For example, "aa" gives 16 * 97 + 97 and "bQ" gives 16 * 98 + 81, both 1649. Three blocks
    // out of six allow 216 names; a larger count returns just those.
    static const char* const blocks[] = {"aa", "bQ", "cA", "d1", "e!", "`q"};
    std::vector<std::string> names;
    for (const char* x : blocks)
        for (const char* y : blocks)
            for (const char* z : blocks)
                if (names.size() < count)
                    names.push_back(std::string(x) + y + z);
    return names;
}

std::string Written(std::initializer_list<CMwNodId> ids, bool text = false)
{
    // One archive takes the whole list, so later identifiers can refer back to earlier ones, and
    // each call starts again with a version word.
    CMwTestArchive archive(text);
    for (CMwNodId id : ids)
        EXPECT_TRUE(id.Archive(archive));
    return archive.Bytes();
}

CMwNodId Name(const char* name, u32 kind = CMwNodId::kKindName1)
{
    return CMwNodId(CMwNodIdTable::Get().IdFromName(name) | kind);
}

std::string Text(CMwNodId id)
{
    const CClassicString text = id.GetName();
    return std::string(text.Text(), text.Length());
}

} // namespace

TEST(MwNodId, text_by_range)
{
    const u32 track = CMwNodIdTable::Get().IdFromName("Track");
    // The top two bits select the case: 0 is a number, 1 and 2 are names, 3 is unassigned whatever
    // the lower bits hold. 0x3FFFFFFF is therefore the largest number.
    struct Case
    {
        u32 value;
        const char* text;
    } const cases[] = {
        {0, "Id0"},
        {42, "Id42"},
        {0x3FFFFFFF, "Id1073741823"},
        {0x40000000 | track, "Track"},
        {0x80000000 | track, "Track"},
        {0xC0000000, "Unassigned"},
        {0xFFFFFFFF, "Unassigned"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Text(CMwNodId(c.value)), c.text) << std::hex << c.value;
        EXPECT_EQ(CMwNodId(c.value).GetNameChars() != nullptr, (c.value >> 30) == 1 || (c.value >> 30) == 2);
    }
    EXPECT_TRUE(CMwNodId().IsUnassigned());
    EXPECT_EQ(NameIdFromNumber(42).m_Value, 42u);
    EXPECT_EQ(NameIdFromString("Track").m_Value, 0x40000000 | track);
    EXPECT_EQ(Text(CMwNodId(0x40000000 | 0x1FFFFF)), ""); // a handle that names nothing
}

TEST(MwNodIdTable, interning_is_exact_and_stable)
{
    EXPECT_EQ(CMwNodIdTable::kSlotCount, NextHashPrime(7500));
    CMwNodIdTable table;
    EXPECT_EQ(table.GetSubTableCount(), 1u);
    const u32 track = table.IdFromName("Track");
    EXPECT_EQ(table.IdFromName("Track"), track);
    EXPECT_NE(table.IdFromName("track"), track);
    EXPECT_NE(table.IdFromName("TRACK"), track);
    EXPECT_EQ(track, HashElf("Track") % CMwNodIdTable::kSlotCount); // sub-table 0, the first probe
    EXPECT_STREQ(table.GetNameChars(track), "Track");
    const u32 empty = table.IdFromName("");
    EXPECT_STREQ(table.GetNameChars(empty), "");
    EXPECT_EQ(table.IdFromName(nullptr), empty);
    // Track, track, TRACK and the empty name; the repeated lookup and the null pointer add
    // nothing.
    EXPECT_EQ(table.GetNameCount(), 4u);
    // A sub-table not yet created, and below it a slot past the end of sub-table 0, both answer
    // null instead of reading out of range.
    EXPECT_EQ(table.GetNameChars(31u << 16), nullptr);
    EXPECT_EQ(table.GetNameChars(0xFFFF), nullptr);
}

TEST(MwNodIdTable, colliding_names_take_five_probes_then_the_next_sub_table)
{
    // Five names use up the probes of sub-table 0, and the last two check the first and second
    // probe of sub-table 1.
    const std::vector<std::string> names = SameHashNames(7);
    const u32 hash = HashElf(names[0].c_str());
    for (const std::string& name : names)
        ASSERT_EQ(HashElf(name.c_str()), hash) << name;
    const u32 n = CMwNodIdTable::kSlotCount;
    // The step lies between 1 and n - 2 and is never 0, so with a prime slot count the five probes
    // reach five different slots.
    const u32 start = hash % n, step = hash % (n - 2) + 1;

    CMwNodIdTable table;
    std::vector<u32> handles;
    for (const std::string& name : names)
        handles.push_back(table.IdFromName(name.c_str()));
    for (u32 i = 0; i < names.size(); ++i)
    {
        // The sixth name starts sub-table 1 one step past the fifth probe of sub-table 0.
        const u32 expected = (i / 5) << 16 | u32((start + u64(i) * step) % n);
        EXPECT_EQ(handles[i], expected) << names[i];
        // Repeated once all names are in: the lookup has to walk past the colliding entries and
        // find the old handle, not add the name again.
        EXPECT_EQ(table.IdFromName(names[i].c_str()), handles[i]);
        EXPECT_EQ(table.GetNameChars(handles[i]), names[i]);
    }
    EXPECT_EQ(table.GetSubTableCount(), 2u);
}

TEST(MwNodIdTable, a_crowded_probe_sequence_fails_and_leaves_ids_unassigned)
{
    // Names of one hash share one probe sequence, so this many fill it although nearly all other
    // slots are empty.
    const u32 positions = CMwNodIdTable::kSubTableCount * CMwNodIdTable::kProbesPerSubTable;
    const std::vector<std::string> names = SameHashNames(positions + 1);
    // SameHashNames can return fewer names than asked for, and the refusal below needs one more
    // than the positions.
    ASSERT_EQ(names.size(), positions + 1);
    CMwNodIdTable table;
    for (u32 i = 0; i < positions; ++i)
        ASSERT_EQ(table.IdFromName(names[i].c_str()) >> 16, i / 5) << names[i];
    EXPECT_EQ(table.GetSubTableCount(), CMwNodIdTable::kSubTableCount);
    TakeLog();
    EXPECT_EQ(table.IdFromName(names[positions].c_str()), CMwNodIdTable::kFull);
    EXPECT_EQ(TakeLog(), "Name table full: \"" + names[positions] + "\" not added\r\n");
    // A name already stored is still found when its probe sequence is full.
    EXPECT_EQ(table.IdFromName(names[0].c_str()), HashElf(names[0].c_str()) % CMwNodIdTable::kSlotCount);
    // Setting a kind bit on kFull still gives an unassigned identifier, so helpers like Name need
    // no check for failure.
    EXPECT_TRUE(CMwNodId(table.IdFromName(names[positions].c_str()) | CMwNodId::kKindName1).IsUnassigned());
    EXPECT_EQ(table.GetNameCount(), positions);
    TakeLog();
}

// Names handed out stay where they are while the pool grows past its first block.
TEST(MwNodIdTable, name_texts_do_not_move_when_the_pool_grows)
{
    CMwNodIdTable table;
    const u32 first = table.IdFromName("FirstName");
    const char* text = table.GetNameChars(first);
    u32 bytes = 0;
    // Counts each text with its terminator up to three times the first block, so the pool must
    // have grown.
    for (u32 i = 0; bytes < 3 * CMwNodIdTable::kFirstBlockSize; ++i)
    {
        const std::string name = "GrowingName_" + std::to_string(i);
        ASSERT_NE(table.IdFromName(name.c_str()), CMwNodIdTable::kFull);
        bytes += u32(name.size() + 1);
    }
    // Compares addresses, not text: a pointer from GetNameChars stays usable while names are
    // added.
    EXPECT_EQ(table.GetNameChars(first), text);
    EXPECT_STREQ(text, "FirstName");
    EXPECT_STREQ(table.GetNameChars(table.IdFromName("GrowingName_7")), "GrowingName_7");
    const std::string longName(2 * CMwNodIdTable::kFirstBlockSize, 'x'); // longer than any block so far
    EXPECT_EQ(table.GetNameChars(table.IdFromName(longName.c_str())), longName);
    EXPECT_STREQ(text, "FirstName");
}

TEST(MwNodIdArchive, names_are_written_once_then_referred_back_to)
{
    const CMwNodId a = Name("A"), b = Name("B");
    // The version word 3 comes once. A new name is its kind bits with index 0, then length and
    // text; a known name is its kind bits with its position in the list counted from 1, so the
    // last word 0x40000001 means A.
    EXPECT_EQ(Written({a, b, a}), Bin("03000000 00000040 01000000 41 00000040 01000000 42 01000040"));
    // The text form writes identifier words in hexadecimal.
    EXPECT_EQ(Written({a, b, a}, true), "3\r\n40000000\r\nA\r\n40000000\r\nB\r\n40000001\r\n");
    // A number is its bare value, 0x2A for 42, and takes no place in the list.
    EXPECT_EQ(Written({CMwNodId(42)}), Bin("03000000 2A000000"));
    EXPECT_EQ(Written({CMwNodId(), CMwNodId(0x3FFFFFFF)}), Bin("03000000 FFFFFFFF FFFFFF3F"));
    // The two kinds of one name are two entries of the list.
    EXPECT_EQ(Written({a, Name("A", CMwNodId::kKindName2), a, Name("A", CMwNodId::kKindName2)}),
              Bin("03000000 00000040 01000000 41 00000080 01000000 41 01000040 02000080"));
}

TEST(MwNodIdArchive, both_forms_read_back)
{
    const CMwNodId written[] = {Name("A"), Name("Bee", CMwNodId::kKindName2), Name("A"), CMwNodId(42), CMwNodId(),
                                Name("Bee", CMwNodId::kKindName2)};
    for (bool text : {false, true})
    {
        SCOPED_TRACE(text);
        CMwTestArchive writer(text);
        for (CMwNodId id : written)
            id.Archive(writer);
        // One reader serves all the identifiers, since a back-reference can be resolved only
        // through names read earlier from the same archive.
        CMwTestArchive reader(writer.Bytes(), text);
        for (CMwNodId id : written)
        {
            // Starts from a value not in the list, so a read that stores nothing is noticed.
            CMwNodId read(7);
            EXPECT_TRUE(read.Archive(reader));
            EXPECT_EQ(read, id);
        }
        EXPECT_EQ(reader.Position(), writer.Bytes().size());
    }
}

TEST(MwNodIdArchive, older_encodings_are_read)
{
    // In version 1, kind 3 holds a number as text: "42" becomes Id42. The version 2 text form has
    // the identifier word in decimal, 1073741824 for 0x40000000, where version 3 uses hexadecimal.
    struct Case
    {
        std::string bytes;
        bool text;
        std::vector<std::string> texts;
    } const cases[] = {
        // version 2: an ignored word, then the identifier word, a name's text after it
        {Bin("02000000 09000000 00000040 02000000 4F6E 09000000 05000000 09000000 00000080 02000000 4F6E"), false,
         {"On", "Id5", "On"}},
        {"2\r\n9\r\n1073741824\r\nOn\r\n9\r\n5\r\n", true, {"On", "Id5"}},
        // version 1: an ignored word, a kind word, a text unless the kind is 0
        {Bin("01000000 09000000 00000000  09000000 01000000 02000000 4F6E  09000000 03000000 02000000 3432"), false,
         {"Unassigned", "On", "Id42"}},
        {"1\r\n9\r\n2\r\nOn\r\n9\r\n3\r\n7\r\n", true, {"On", "Id7"}},
    };
    for (const Case& c : cases)
    {
        CMwTestArchive archive(c.bytes, c.text);
        for (const std::string& expected : c.texts)
        {
            CMwNodId read;
            EXPECT_TRUE(read.Archive(archive));
            // Both kinds of a name have the same text, so this cannot tell them apart; the
            // separate archive below checks the kind.
            EXPECT_EQ(Text(read), expected);
        }
        EXPECT_EQ(archive.Position(), c.bytes.size());
    }
    // Kind 2 of version 1 and the kind bits of version 2 give kind-2 names.
    CMwTestArchive archive(Bin("01000000 00000000 02000000 02000000 4F6E"));
    CMwNodId read;
    read.Archive(archive);
    EXPECT_EQ(read, Name("On", CMwNodId::kKindName2));
}

TEST(MwNodIdArchive, bad_words_give_unassigned_identifiers)
{
    // The first case refers to entry 2 of an empty list, the second to entry 2 of a list holding
    // only A. The third has a number one above 0x3FFFFFFF, which would run into the kind bits.
    struct Case
    {
        std::string bytes;
        const char* log;
    } const cases[] = {
        {Bin("03000000 02000040"), "Identifier not read: back-reference past the list (0x40000002)\r\n"},
        {Bin("03000000 00000040 01000000 41 02000080"), "Identifier not read: back-reference past the list (0x80000002)\r\n"},
        {Bin("01000000 00000000 03000000 0A000000 31303733373431383234"), // "1073741824"
         "Identifier not read: number out of range (0x40000000)\r\n"},
    };
    for (const Case& c : cases)
    {
        CMwTestArchive archive(c.bytes);
        CMwNodId read(7);
        TakeLog();
        // Stops at the first refused identifier; in the second case A is read first, so the
        // failing read must replace a valid name.
        while (archive.Position() < c.bytes.size() && read.Archive(archive))
        {
        }
        EXPECT_TRUE(read.IsUnassigned());
        EXPECT_EQ(TakeLog(), c.log);
    }
}

TEST(MwNodIdArchive, an_unknown_version_reads_nothing)
{
    const std::string bytes = Bin("04000000 00000040 01000000 41");
    CMwTestArchive archive(bytes);
    CMwNodId read(7);
    // The call still answers true: only the four bytes of the version word are consumed, and the
    // identifier keeps its value.
    EXPECT_TRUE(read.Archive(archive));
    EXPECT_EQ(read.m_Value, 7u);
    EXPECT_EQ(archive.Position(), 4u);
}

// The close hook frees the list when the stream is detached with it, and the next identifier
// starts a list of its own; a detach without it (framed chunks) keeps the list.
TEST(MwNodIdArchive, the_list_lives_until_the_archive_closes)
{
    CMwNodId a = Name("A");
    CMwTestArchive archive;
    a.Archive(archive);
    EXPECT_NE(archive.m_CloseHookData, nullptr);
    EXPECT_EQ(archive.m_NeedsCloseHook, 1u);
    CClassicBuffer* stream = archive.DetachStream(false);
    archive.SetStream(stream);
    // The list survived the detach, so neither a version word nor the text is written again, only
    // the back-reference.
    a.Archive(archive);
    EXPECT_EQ(archive.Bytes(), Bin("03000000 00000040 01000000 41 01000040"));
    stream = archive.DetachStream(true);
    EXPECT_EQ(archive.m_CloseHookData, nullptr);
    EXPECT_EQ(archive.m_NeedsCloseHook, 0u);
    archive.SetStream(stream);
    // The list is gone, so the same stream now receives a second version word and the full name.
    a.Archive(archive);
    EXPECT_EQ(archive.Bytes(), Bin("03000000 00000040 01000000 41 01000040  03000000 00000040 01000000 41"));
}
