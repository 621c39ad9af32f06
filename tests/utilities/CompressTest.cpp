/*
 * Round-trips byte vectors through the compressed block format and the LZO calls under it. BlockOf
 * packs raw bytes into a block, the tests inspect or damage that block, and ReadBlock reads it
 * back from a memory buffer, a seekable file or an unseekable one. A block is the raw size and the
 * packed size, both 32-bit little-endian, and then the packed bytes. A buffer that the reader
 * returns belongs to the caller, who gives it back with ReturnPooledBuffer; the tests on damaged
 * input also watch that the pooled count does not grow.
 */
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicCompress.h"

#include "tests/support/TestStreams.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

// The fixed seed gives the same sequence on each run, so a failure can be repeated. Each byte
// keeps the low 8 bits of a 32-bit draw.
std::vector<u8> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<u8> bytes(count);
    for (u8& b : bytes)
        b = u8(random());
    return bytes;
}

std::vector<u8> Text(size_t count)
{
    static const char kWords[] = "the settings of the display and the audio of the game ";
    std::vector<u8> bytes(count);
    // The step of 7 visits all 54 characters before it repeats, and i / 97 shifts the phase by one
    // every 97 bytes: byte 97 takes index (679 + 1) % 54 = 32. The result is compressible without
    // being one short repeated pattern.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = u8(kWords[(i * 7 + i / 97) % (sizeof kWords - 1)]);
    return bytes;
}

void Fill(CClassicMemoryBuffer& buffer, const std::vector<u8>& bytes)
{
    buffer.Clear();
    buffer.Write(bytes.data(), u32(bytes.size()));
}

std::vector<u8> Content(const CClassicMemoryBuffer& b)
{
    // An empty buffer yields an empty vector without any arithmetic on its data pointer.
    return b.GetSize() ? std::vector<u8>(b.GetData(), b.GetData() + b.GetSize()) : std::vector<u8>();
}

std::vector<u8> BlockOf(const std::vector<u8>& raw)
{
    CClassicMemoryBuffer source, stream;
    Fill(source, raw);
    EXPECT_TRUE(CClassicBuffer::WriteCompressedBlock(stream, source));
    return Content(stream);
}

// The reader over each kind of stream the engine has: a memory buffer and a file.
enum StreamKind
{
    kMemory,
    kFile,
    kUnseekableFile,
};
const StreamKind kStreamKinds[] = {kMemory, kFile, kUnseekableFile};
// Indexed by StreamKind, so the order has to follow the enum.
const char* const kStreamNames[] = {"memory", "file", "unseekable file"};

// Reads one block that begins at start, and passes on the reader's null or exception. The stream
// is a local that dies on return, so the result must own its bytes. The caller gives a non-null
// result back to the pool.
CClassicMemoryBuffer* ReadBlock(StreamKind kind, const std::vector<u8>& bytes, u32 start = 0)
{
    if (kind == kMemory)
    {
        CClassicMemoryBuffer stream;
        Fill(stream, bytes);
        stream.SetPosition(start);
        return CClassicBuffer::ReadCompressedBlock(stream);
    }
    CTestStream stream(bytes);
    stream.m_Seekable = kind == kFile;
    stream.SetPosition(start);
    return CClassicBuffer::ReadCompressedBlock(stream);
}

} // namespace

TEST(ClassicCompressedBlock, empty_source_writes_both_sizes_and_the_end_marker_and_reads_back_empty)
{
    // Raw size 0 and packed size 3 take the first eight bytes; the three packed bytes 0x11 0 0 are
    // the LZO end marker, which is present even without data.
    const std::vector<u8> block = BlockOf({});
    EXPECT_EQ(block, (std::vector<u8>{0, 0, 0, 0, 3, 0, 0, 0, 0x11, 0, 0}));

    CTestStream file;
    CClassicMemoryBuffer empty;
    ASSERT_TRUE(CClassicBuffer::WriteCompressedBlock(file, empty));
    EXPECT_EQ(file.ByteVector(), block);

    for (StreamKind kind : kStreamKinds)
    {
        CClassicMemoryBuffer* result = ReadBlock(kind, block);
        ASSERT_NE(result, nullptr) << kStreamNames[kind];
        EXPECT_EQ(result->GetSize(), 0u);
        EXPECT_EQ(result->GetPosition(), 0u);
        result->Write("x", 1); // still an ordinary growable buffer
        EXPECT_EQ(result->GetSize(), 1u);
        ReturnPooledBuffer(&result);
    }
}

TEST(ClassicCompressedBlock, whole_content_round_trips_at_any_position_through_every_stream)
{
    struct Case
    {
        const char* what;
        std::vector<u8> raw;
        bool grows; // incompressible: the packed size exceeds the raw size
    };
    const Case cases[] = {
        {"abc", {'a', 'b', 'c'}, true},
        {"4 KiB of text", Text(4096), false},
        {"1 MiB of zeros", std::vector<u8>(1u << 20, 0), false},
        {"1 MiB of random bytes", RandomBytes(1u << 20, 7), true},
    };
    // Five bytes in front put the header at an unaligned offset and show that writing starts at
    // the stream's position, not at its beginning.
    const std::vector<u8> prefix = {'K', 'V', 'N', 6, 0};
    for (const Case& c : cases)
    {
        CClassicMemoryBuffer source;
        Fill(source, c.raw);
        source.SetPosition(u32(c.raw.size() / 2)); // the position does not matter

        CClassicMemoryBuffer memory;
        memory.Write(prefix.data(), u32(prefix.size()));
        CTestStream file(prefix);
        file.SetPosition(u32(prefix.size()));
        ASSERT_TRUE(CClassicBuffer::WriteCompressedBlock(memory, source)) << c.what;
        ASSERT_TRUE(CClassicBuffer::WriteCompressedBlock(file, source)) << c.what;
        EXPECT_EQ(source.GetPosition(), u32(c.raw.size() / 2)) << c.what;

        const std::vector<u8> bytes = Content(memory);
        EXPECT_EQ(bytes, file.ByteVector()) << c.what;
        ASSERT_GE(bytes.size(), prefix.size() + 8);
        const u8* header = bytes.data() + prefix.size();
        EXPECT_EQ(ClassicLoadU32(header), c.raw.size()) << c.what;
        EXPECT_EQ(ClassicLoadU32(header + 4), bytes.size() - prefix.size() - 8) << c.what;
        EXPECT_EQ(ClassicLoadU32(header + 4) > c.raw.size(), c.grows) << c.what;

        for (StreamKind kind : kStreamKinds)
        {
            CClassicMemoryBuffer* result = ReadBlock(kind, bytes, u32(prefix.size()));
            ASSERT_NE(result, nullptr) << c.what << " from " << kStreamNames[kind];
            EXPECT_EQ(result->GetPosition(), 0u);
            EXPECT_TRUE(Content(*result) == c.raw) << c.what << " from " << kStreamNames[kind];
            ReturnPooledBuffer(&result);
        }
    }

    // A buffer compressed onto its own end keeps its original content in front.
    CClassicMemoryBuffer self;
    Fill(self, Text(100));
    // Source and target are the same object, so the source grows while the block is written. The
    // block must still describe just the first 100 bytes, and the read then starts right behind
    // them.
    ASSERT_TRUE(CClassicBuffer::WriteCompressedBlock(self, self));
    self.SetPosition(100);
    CClassicMemoryBuffer* result = CClassicBuffer::ReadCompressedBlock(self);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Content(*result), Text(100));
    EXPECT_EQ(self.GetPosition(), self.GetSize());
    ReturnPooledBuffer(&result);
}

TEST(ClassicCompressedBlock, short_corrupt_or_oversized_blocks_give_null_or_the_memory_streams_exception)
{
    const std::vector<u8> good = BlockOf(Text(4096));
    const u32 packed = ClassicLoadU32(good.data() + 4);
    ASSERT_EQ(good.size(), 8 + packed);
    ASSERT_EQ(good.back(), 0);

    // Raw bytes whose block packs to just over 1 MiB, so that the ratio bound alone would let a
    // raw size above the cap through.
    const std::vector<u8> big = BlockOf(RandomBytes(1u << 20, 3));

    struct Case
    {
        const char* what;
        std::function<std::vector<u8>()> make;
        bool endsEarly = false;           // a memory stream then throws as its reads do
    };
    // The returned lambda outlives this call, so it holds change by value; good lives as long as
    // the test and may be held by reference. Each run damages a new copy, so the three stream
    // kinds do not affect one another.
    const auto mutated = [&](std::function<void(std::vector<u8>&)> change) {
        return [&good, change] {
            std::vector<u8> b = good;
            change(b);
            return b;
        };
    };
    // Cases without endsEarly must give null from a memory stream too, so a packed size of
    // 0xFFFFFFFF has to be refused before the packed bytes are read, or that read would throw.
    // Packed size plus one brings its extra byte along, so the stream is not short. Raw size 256 *
    // packed + 257 asks for more than 256 bytes from each packed byte. In the last case all 8 +
    // 100 = 108 bytes are present, so the refusal comes from packed size 100 against raw size 0.
    const Case cases[] = {
        {"nothing at all", [] { return std::vector<u8>(); }, true},
        {"header cut short", [&] { return std::vector<u8>(good.begin(), good.begin() + 6); }, true},
        {"packed bytes cut short", [&] { return std::vector<u8>(good.begin(), good.end() - 5); }, true},
        {"packed size one less", mutated([&](std::vector<u8>& b) { ClassicStoreU32(b.data() + 4, packed - 1); })},
        {"packed size one more, a stray byte after the end marker",
         mutated([&](std::vector<u8>& b) { ClassicStoreU32(b.data() + 4, packed + 1); b.push_back(0); })},
        {"raw size one less than the output", mutated([](std::vector<u8>& b) { ClassicStoreU32(b.data(), 4095); })},
        {"end marker altered", mutated([](std::vector<u8>& b) { b.back() = 0x01; })},
        {"raw size 0xFFFFFFFF", mutated([](std::vector<u8>& b) { ClassicStoreU32(b.data(), 0xFFFFFFFFu); })},
        {"raw size beyond what the packed bytes can code",
         mutated([&](std::vector<u8>& b) { ClassicStoreU32(b.data(), 256 * packed + 257); })},
        {"raw size above the cap",
         [&] { std::vector<u8> b = big; ClassicStoreU32(b.data(), kClassicBlockRawCap + 1); return b; }},
        {"packed size 0xFFFFFFFF", mutated([](std::vector<u8>& b) { ClassicStoreU32(b.data() + 4, 0xFFFFFFFFu); })},
        {"packed size beyond the worst case of the raw size",
         [] { std::vector<u8> b = {0, 0, 0, 0, 100, 0, 0, 0, 0x11, 0, 0}; b.resize(108); return b; }},
    };
    for (const Case& c : cases)
        for (StreamKind kind : kStreamKinds)
        {
            const u32 pooled = GetPooledBufferCount();
            CClassicMemoryBuffer* result = nullptr;
            // Short input throws from a memory stream only; both file kinds report it as null.
            // When the call throws, result keeps the null it was given above.
            if (kind == kMemory && c.endsEarly)
                EXPECT_THROW(result = ReadBlock(kind, c.make()), CClassicBufferException) << c.what;
            else
                EXPECT_NO_THROW(result = ReadBlock(kind, c.make())) << c.what << " from " << kStreamNames[kind];
            EXPECT_EQ(result, nullptr) << c.what << " from " << kStreamNames[kind];
            EXPECT_LE(GetPooledBufferCount(), pooled) << c.what;
            delete result;
        }

    // A memory stream positioned past its end throws at the header.
    CClassicMemoryBuffer past;
    Fill(past, good);
    past.SetPosition(u32(good.size()) + 1);
    EXPECT_THROW(CClassicBuffer::ReadCompressedBlock(past), CClassicBufferException);
}

// The first read matters because the same block follows with its last four bytes missing. A reader
// that ignored the short count would find those bytes left in the scratch, decompress correct
// content and hide the mistake.
TEST(ClassicCompressedBlock, file_that_ends_early_never_decompresses_old_scratch_bytes_and_leaks_nothing)
{
    const std::vector<u8> block = BlockOf(Text(4096));
    CClassicMemoryBuffer* first = ReadBlock(kFile, block); // leaves the packed bytes in the scratch
    ASSERT_NE(first, nullptr);
    ReturnPooledBuffer(&first);

    CTestStream unseekable(std::vector<u8>(block.begin(), block.end() - 4));
    unseekable.m_Seekable = false;
    EXPECT_EQ(CClassicBuffer::ReadCompressedBlock(unseekable), nullptr);

    CTestStream failing(block); // its size promises more than it delivers
    failing.m_Deliverable = u32(block.size() - 4);
    EXPECT_EQ(CClassicBuffer::ReadCompressedBlock(failing), nullptr);

    // A strict file stream throws after the result was taken; the result must not leak.
    CTestStream strict(block);
    strict.m_Strict = true;
    strict.m_Deliverable = u32(block.size() - 4);
    const u32 pooled = GetPooledBufferCount();
    try
    {
        CClassicBuffer::ReadCompressedBlock(strict);
        ADD_FAILURE() << "no exception";
    }
    catch (const CClassicBufferException& e)
    {
        EXPECT_EQ(e.m_Code, 1);
        EXPECT_EQ(std::u16string(e.m_Text.Text(), e.m_Text.Length()), u"test.Kvn");
    }
    EXPECT_LE(GetPooledBufferCount(), pooled);
}

TEST(ClassicLzo, raw_calls_round_trip_and_refuse_a_short_output)
{
    const std::vector<u8> raw = Text(1000);
    std::vector<u8> packed(ClassicLzoWorstCase(raw.size()));
    size_t m = 0;
    ASSERT_TRUE(ClassicLzoCompress(raw.data(), raw.size(), packed.data(), m));
    std::vector<u8> out(raw.size());
    size_t produced = 0;
    ASSERT_TRUE(ClassicLzoDecompress(packed.data(), m, out.data(), out.size(), produced));
    EXPECT_EQ(produced, raw.size());
    EXPECT_EQ(out, raw);
    // With 999 bytes of room for 1000 the call must fail instead of cutting the output short.
    EXPECT_FALSE(ClassicLzoDecompress(packed.data(), m, out.data(), out.size() - 1, produced));

    // In place behind a length, as network messages are written.
    CClassicMemoryBuffer message;
    const u32 length = u32(raw.size());
    message.Write(&length, 4);
    u32 inPlace = 0;
    // Appends at the current position, behind the four length bytes, and leaves the position at
    // the end. The packed bytes equal those of the direct call above.
    ASSERT_TRUE(ClassicLzoCompressTo(message, raw.data(), u32(raw.size()), inPlace));
    EXPECT_EQ(inPlace, m);
    EXPECT_EQ(message.GetSize(), 4 + m);
    EXPECT_EQ(message.GetPosition(), 4 + m);
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + long(m), message.GetData() + 4));
}
