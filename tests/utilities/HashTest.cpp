/*
 * Checks the hash functions against published digests and worked values, and against each other.
 * For CRC-32 a bit-by-bit model serves as the reference, and Crc32Methods lists the
 * implementations this processor can run, so that one test body drives each of them. MD5 goes
 * through Init, Update and Final in that order, and the tests vary how the input is split over the
 * updates. The rest pins string hashes, hash table sizes and the prime test to expected results.
 */
#include "utilities/ClassicHash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

std::vector<u8> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<u8> bytes(count);
    for (u8& b : bytes)
        b = static_cast<u8>(random());
    return bytes;
}

std::string Hex(const u8* bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i)
    {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// The CRC one bit at a time, straight from the definition.
u32 Crc32Bitwise(const u8* p, size_t length)
{
    u32 c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
    {
        // The reflected form takes each byte in at the low end and shifts right. The mask 0 - (c &
        // 1) is all ones when the outgoing bit is 1, so the polynomial is applied only then: c = 1
        // becomes 0xEDB88320, c = 2 becomes 1.
        c ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

typedef u32 (*Crc32Method)(u32, const void*, size_t);

std::vector<std::pair<const char*, Crc32Method>> Crc32Methods()
{
    std::vector<std::pair<const char*, Crc32Method>> methods = {{"Crc32Update", Crc32Update},
                                                                {"tables", Crc32UpdateTables}};
    // Without the processor's carry-less multiply this method must not be called, so it is left
    // out of the list.
    if (Crc32HasClmul())
        methods.push_back({"clmul", Crc32UpdateClmul});
    return methods;
}

std::string Md5Hex(const void* data, size_t length)
{
    ClassicMd5Context context;
    u8 digest[16];
    Md5Init(context);
    Md5Update(context, data, static_cast<s64>(length));
    Md5Final(context, digest);
    return Hex(digest, sizeof digest);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST(Crc32, gives_the_standard_check_values)
{
    const struct
    {
        const char* text;
        u32 crc;
    } cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Crc32(c.text, std::strlen(c.text)), c.crc) << c.text;
}

// A null pointer discards the running value even at length 0. A zero length with a real pointer
// keeps it instead, which the split at the end of the data in the chaining test relies on.
TEST(Crc32, null_data_gives_zero_whatever_the_running_value)
{
    EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 10), 0u);
    EXPECT_EQ(Crc32UpdateTables(0xFFFFFFFFu, nullptr, 0), 0u);
    EXPECT_EQ(Crc32(nullptr, 100), 0u);
}

TEST(Crc32, every_method_matches_the_bitwise_definition_at_every_length_and_alignment)
{
    const std::vector<u8> data = RandomBytes(70000, 1);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {1000u, 4096u + 13u, 65536u + 7u})
        lengths.push_back(n);

    for (const auto& method : Crc32Methods())
        for (size_t offset = 0; offset < 16; ++offset)
            for (size_t n : lengths)
                ASSERT_EQ(method.second(0, data.data() + offset, n), Crc32Bitwise(data.data() + offset, n))
                    << method.first << ", offset " << offset << ", length " << n;
}

// The result of one call is the running value for the next, and 0 starts a chain.
TEST(Crc32, chained_calls_equal_one_call_at_every_split_point)
{
    const std::vector<u8> data = RandomBytes(300, 2);
    for (const auto& method : Crc32Methods())
    {
        const u32 whole = method.second(0, data.data(), data.size());
        for (size_t split = 0; split <= data.size(); ++split)
        {
            const u32 head = method.second(0, data.data(), split);
            ASSERT_EQ(method.second(head, data.data() + split, data.size() - split), whole)
                << method.first << ", split at " << split;
        }
    }
}

TEST(Crc32, carry_less_and_table_methods_agree_on_a_large_buffer)
{
    if (!Crc32HasClmul())
        GTEST_SKIP() << "no carry-less multiply on this processor";
    const std::vector<u8> data = RandomBytes((1u << 20) + 5, 3);
    EXPECT_EQ(Crc32UpdateClmul(0, data.data(), data.size()), Crc32UpdateTables(0, data.data(), data.size()));
    EXPECT_EQ(Crc32UpdateClmul(0x5A5A5A5Au, data.data() + 1, data.size() - 1),
              Crc32UpdateTables(0x5A5A5A5Au, data.data() + 1, data.size() - 1));
}

// ---------------------------------------------------------------------------------------------

TEST(Md5, gives_the_rfc1321_test_suite_digests)
{
    // The 62-character text leaves no room in its 64-byte block for the 0x80 byte and the 8-byte
    // bit count, since 62 + 9 = 71, so the padding spills into a second block. The million
    // characters pass through a single update.
    const struct
    {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.text.data(), c.text.size()), c.digest) << "length " << c.text.size();
}

TEST(Md5, updates_in_three_pieces_equal_one_update_at_every_pair_of_split_points)
{
    // 150 bytes are two 64-byte blocks and 22 more, so the splits fall inside, on and across block
    // ends. When both points coincide the middle update is empty.
    const std::vector<u8> data = RandomBytes(150, 4);
    const std::string whole = Md5Hex(data.data(), data.size());
    for (size_t first = 0; first <= data.size(); ++first)
        for (size_t second = first; second <= data.size(); ++second)
        {
            ClassicMd5Context context;
            u8 digest[16];
            Md5Init(context);
            Md5Update(context, data.data(), static_cast<s64>(first));
            Md5Update(context, data.data() + first, static_cast<s64>(second - first));
            Md5Update(context, data.data() + second, static_cast<s64>(data.size() - second));
            Md5Final(context, digest);
            ASSERT_EQ(Hex(digest, 16), whole) << "splits at " << first << " and " << second;
        }
}

// The length is signed: -1 must not be taken as a huge count, and with a length below zero the
// null pointer must not be read. The digest stays that of abc.
TEST(Md5, update_with_zero_or_negative_length_changes_nothing)
{
    ClassicMd5Context context;
    u8 digest[16];
    Md5Init(context);
    Md5Update(context, "abc", 3);
    Md5Update(context, "xyz", 0);
    Md5Update(context, "xyz", -1);
    Md5Update(context, nullptr, -1000);
    Md5Final(context, digest);
    EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, transform_is_the_block_function_on_unaligned_blocks)
{
    // The padded empty message is one block: 0x80, then zeros (bit count 0).
    u8 storage[65] = {};
    u8* block = storage + 1;
    block[0] = 0x80;
    // MD5's starting state. After the one transform the four words, stored low byte first, are the
    // digest itself.
    u32 state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    Md5Transform(state, block);
    u8 digest[16];
    for (int i = 0; i < 4; ++i)
        ClassicStoreU32(digest + 4 * i, state[i]);
    EXPECT_EQ(Hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(HmacMd5, gives_the_rfc2202_digests_for_16_byte_keys)
{
    const struct
    {
        std::string key; // zero-padded to 16 bytes, as HMAC pads it anyway
        std::string data;
        const char* digest;
    } cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
    };
    for (const auto& c : cases)
    {
        // Zeroing the request first pads short keys: Jefe fills four bytes and twelve zeros
        // follow. No key here is longer than 16 bytes, so the copy stays inside the field.
        ClassicHmacMd5Request request = {};
        std::memcpy(request.m_Key, c.key.data(), c.key.size());
        request.m_Data = reinterpret_cast<const u8*>(c.data.data());
        request.m_Length = static_cast<u32>(c.data.size());
        HmacMd5(request);
        EXPECT_EQ(Hex(request.m_Digest, 16), c.digest) << c.data;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(HashElf, sign_extends_each_byte_and_counts_the_characters)
{
    // Each step is hash * 16 plus the character, and the top four bits are folded back in and
    // cleared. For caf the hash is 0x6976; the sign-extended E9 is -23, so the last step gives
    // 0x69760 - 0x17 = 0x69749. A lone E9 gives 0xFFFFFFE9; folding 0xF0 into the low byte and
    // clearing the top leaves 0x0FFFFF19.
    const struct
    {
        const char* text;
        u32 hash;
        u32 length;
    } cases[] = {
        {"", 0, 0},
        {"a", 0x61, 1},
        {"\xE9", 0x0FFFFF19, 1}, // adds 0xFFFFFFE9, then the fold
        {"caf\xE9", 0x00069749, 4},
        {"CMwNod", 0x0484C554, 6},
        {"GameData\\Tracks\\Replays\\Bench.Replay.Kvn", 0x08309BBE, 40},
    };
    for (const auto& c : cases)
    {
        u32 length = 12345;
        EXPECT_EQ(HashElf(c.text, &length), c.hash) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_EQ(HashElf(c.text), c.hash) << c.text;
    }
}

TEST(HashElf, wide_form_adds_each_utf16_unit_unsigned)
{
    // Here E9 adds 233: 0x69760 + 0xE9 = 0x69849. For FFFF, E9, z the hash runs 0xFFFF, 0x1000D9,
    // 0x1000E0A, with no fold because the top four bits stay clear.
    const struct
    {
        const char16_t* text;
        u32 hash;
        u32 length;
    } cases[] = {
        {u"", 0, 0},
        {u"\u00E9", 0xE9, 1},
        {u"caf\u00E9", 0x00069849, 4}, // differs from the 8-bit form
        {u"|AdvancedTab|Display", 0x072CA419, 20},
        {u"\uFFFF\u00E9z", 0x01000E0A, 3},
    };
    for (const auto& c : cases)
    {
        u32 length = 12345;
        EXPECT_EQ(HashElfWide(c.text, &length), c.hash);
        EXPECT_EQ(length, c.length);
    }
}

TEST(NextHashPrime, gives_the_table_sizes)
{
    // The sizes are the next prime from about 4n / 3, and at least 11: 50 gives 66 and then 67,
    // 7500 gives 10000 and then 10007. For 0xFFFFFFFF the product 4n wraps to 0xFFFFFFFC, a third
    // of which is 1431655764.
    const struct
    {
        u32 n;
        u32 size;
    } cases[] = {
        {0, 11},
        {8, 11},
        {9, 13},
        {50, 67},
        {7500, 10007},
        {1000000, 1333357},
        {(1u << 30) + 5, 11},    // counts modulo 2^30 for the small-table test
        {(1u << 30) + 100, 137}, // 4n wraps at 32 bits
        {0xFFFFFFFFu, 1431655777u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextHashPrime(c.n), c.size) << c.n;
}

TEST(IsPrime, answers_for_small_even_square_and_large_values)
{
    // 65521 is the largest prime below 2^16, so its square has no divisor until the very top of
    // the search. 4294967291 is the largest 32-bit prime.
    const struct
    {
        u32 v;
        bool prime;
    } cases[] = {
        {0, false},          {2, false},         {3, false},           {7, false}, // nothing below 11
        {10, false},         {11, true},         {13, true},           {10007, true},
        {16, false},         {1024, false},      {4294967294u, false}, // even values
        {25, false},         {49, false},        {10001, false},       {4293001441u, false}, // 65521^2
        {4294967291u, true}, {4294967295u, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPrime(c.v), c.prime) << c.v;
}
