/*
 * Computes CRC-32, MD5, HMAC-MD5 and the ELF string hash, and picks prime sizes for hash tables. A
 * CRC call complements the running value, folds the 16-byte blocks with carry-less multiplication
 * when the processor has it and the input has at least 64 bytes, and leaves the rest to the
 * tables. MD5 keeps its progress in a context owned by the caller, which goes through Md5Init,
 * then Md5Update as often as needed, then Md5Final; HMAC-MD5 runs that sequence twice. The string
 * hash and the prime sizes keep no state and serve the translator's lookup table.
 */
#include "utilities/ClassicHash.h"

#include <cstring>
#include <immintrin.h>

// ---------------------------------------------------------------------------------------------
// CRC-32
//
// Two methods give the same value. The tables are the slice-by-4 set of the reflected
// polynomial: table 0 is the classic byte table, table k advances table k-1 by one more zero
// byte. The carry-less method folds 64 bytes per step with PCLMULQDQ and reduces the remainder
// by Barrett's method; both work on the complemented running value ("state").
// ---------------------------------------------------------------------------------------------

namespace
{

struct Crc32Tables
{
    // t[k][b] is the effect of byte b once k more zero bytes have followed it, which lets four
    // bytes be looked up at once and their results combined by xor.
    u32 t[4][256];
};

// Table 0 must be complete before the others, since every later table is derived through it.
constexpr Crc32Tables MakeCrc32Tables()
{
    // The empty braces matter: a constexpr function of older standards may not leave a local
    // uninitialized.
    Crc32Tables tables{};
    for (u32 i = 0; i < 256; ++i)
    {
        // Eight shifts, one per bit, with the polynomial added whenever a 1 drops out. For i = 128
        // the bit reaches position 0 after seven shifts and the eighth gives 0xEDB88320.
        u32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables.t[0][i] = c;
    }
    for (int k = 1; k < 4; ++k)
        for (u32 i = 0; i < 256; ++i)
        {
            // Feeding a zero byte shifts the value by 8 and replaces the byte that falls out by
            // its table entry.
            const u32 previous = tables.t[k - 1][i];
            tables.t[k][i] = (previous >> 8) ^ tables.t[0][previous & 0xFF];
        }
    return tables;
}

constexpr Crc32Tables kCrc32 = MakeCrc32Tables();
static_assert(kCrc32.t[0][1] == 0x77073096u && kCrc32.t[0][2] == 0xEE0E612Cu, "standard CRC-32 table");

inline u32 Crc32Byte(u32 state, u8 byte)
{
    return (state >> 8) ^ kCrc32.t[0][(state ^ byte) & 0xFF];
}

inline u32 Crc32Word(u32 state, const u8* p)
{
    // The load puts the earliest byte in the low 8 bits. Three more bytes of the word follow it,
    // so it takes table 3, while the last byte, in the top bits, takes table 0.
    state ^= ClassicLoadU32(p);
    return kCrc32.t[3][state & 0xFF] ^ kCrc32.t[2][(state >> 8) & 0xFF] ^
           kCrc32.t[1][(state >> 16) & 0xFF] ^ kCrc32.t[0][state >> 24];
}

// Takes and returns the complemented value; length 0 returns state unchanged. With p aligned and
// 39 bytes, the 32-byte loop runs once, the word loop once and the last loop takes 3 bytes.
u32 Crc32StateTables(u32 state, const u8* p, size_t length)
{
    // At most three single bytes bring p to a 4-byte boundary, so the word loads below are
    // aligned.
    while (length > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0)
    {
        state = Crc32Byte(state, *p++);
        --length;
    }
    for (; length >= 32; p += 32, length -= 32)
        for (int w = 0; w < 32; w += 4)
            state = Crc32Word(state, p + w);
    for (; length >= 4; p += 4, length -= 4)
        state = Crc32Word(state, p);
    while (length-- > 0)
        state = Crc32Byte(state, *p++);
    return state;
}

// Folding constants of the reflected polynomial: x^(4*128+32), x^(4*128-32) mod P (fold by 64
// bytes); x^(128+32), x^(128-32) mod P (fold by 16 bytes); x^64 mod P; then P itself and
// Barrett's mu, each bit-reflected.
alignas(16) const u64 kFold4[2] = {0x0154442BD4ull, 0x01C6E41596ull};
alignas(16) const u64 kFold1[2] = {0x01751997D0ull, 0x00CCAA009Eull};
alignas(16) const u64 kFold64[2] = {0x0163CD6124ull, 0};
alignas(16) const u64 kBarrett[2] = {0x01DB710641ull, 0x01F7011641ull};

// Moves acc forward by the distance whose two constants k holds, and adds next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Crc32Fold(__m128i acc, __m128i k, __m128i next)
{
    // In reflected order the low half holds the earlier bytes, thus the higher powers, and pairs
    // with k's low constant, the one with the larger exponent. The two products are independent
    // and simply add by xor.
    const __m128i low = _mm_clmulepi64_si128(acc, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x11), low), next);
}

// length is a multiple of 16, at least 64.
__attribute__((target("pclmul,sse4.1"))) u32 Crc32StateClmul(u32 state, const u8* p, size_t length)
{
    const __m128i* in = reinterpret_cast<const __m128i*>(p);
    // The running state enters by xor into the first four bytes, just as the table method mixes it
    // with its first word.
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(in + 0), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = _mm_loadu_si128(in + 1);
    __m128i x3 = _mm_loadu_si128(in + 2);
    __m128i x4 = _mm_loadu_si128(in + 3);
    in += 4;
    // The first 64 bytes are already in the lanes. For length 208 this leaves 144: two rounds of
    // the main loop, then one single block.
    length -= 64;

    // The aligned load relies on the alignas(16) of the constants; the input may have any
    // alignment and is read with loadu.
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    for (; length >= 64; in += 4, length -= 64)
    {
        x1 = Crc32Fold(x1, k, _mm_loadu_si128(in + 0));
        x2 = Crc32Fold(x2, k, _mm_loadu_si128(in + 1));
        x3 = Crc32Fold(x3, k, _mm_loadu_si128(in + 2));
        x4 = Crc32Fold(x4, k, _mm_loadu_si128(in + 3));
    }

    // Four lanes into one, then the remaining 16-byte blocks.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    // x1 holds the earliest bytes, so it moves 16 bytes at a time onto x2, x3 and x4 in that
    // order; another order would give the blocks wrong powers.
    x1 = Crc32Fold(x1, k, x2);
    x1 = Crc32Fold(x1, k, x3);
    x1 = Crc32Fold(x1, k, x4);
    for (; length >= 16; ++in, length -= 16)
        x1 = Crc32Fold(x1, k, _mm_loadu_si128(in));

    // 128 bits to 64, then Barrett's reduction to 32.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    // k still holds kFold1 here: 0x10 multiplies the low half of x1 by its second constant, and
    // the product joins the high half shifted down.
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
    // Taken before x1 is overwritten: the upper bits stay as they are, while the low 32 bits are
    // folded with x^64 mod P.
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);

    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    // Selector 0x10 takes mu, the second constant, to get the quotient; the next line takes P, the
    // first, to multiply it back. The xor then cancels the low 32 bits and leaves the remainder in
    // bits 32 to 63, hence element 1.
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<u32>(_mm_extract_epi32(x1, 1));
}

} // namespace

bool Crc32HasClmul()
{
    // Both features are required: the folding uses PCLMULQDQ and the final _mm_extract_epi32 is an
    // SSE4.1 instruction.
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

u32 Crc32UpdateTables(u32 crc, const void* data, size_t length)
{
    // Null gives 0 even for length 0, so it restarts a chain, whereas a valid pointer with length
    // 0 returns crc unchanged.
    if (data == nullptr)
        return 0;
    return ~Crc32StateTables(~crc, static_cast<const u8*>(data), length);
}

u32 Crc32UpdateClmul(u32 crc, const void* data, size_t length)
{
    if (data == nullptr)
        return 0;
    const u8* p = static_cast<const u8*>(data);
    u32 state = ~crc;
    if (length >= 64)
    {
        // Rounds down to a multiple of 16, as Crc32StateClmul demands. For 100 bytes, 96 are
        // folded and the tables finish 4; below 64 bytes the tables do everything.
        const size_t folded = length & ~size_t(15);
        state = Crc32StateClmul(state, p, folded);
        p += folded;
        length -= folded;
    }
    return ~Crc32StateTables(state, p, length);
}

u32 Crc32Update(u32 crc, const void* data, size_t length)
{
    return Crc32HasClmul() ? Crc32UpdateClmul(crc, data, length) : Crc32UpdateTables(crc, data, length);
}

// ---------------------------------------------------------------------------------------------
// MD5 (RFC 1321)
// ---------------------------------------------------------------------------------------------

namespace
{

// s must lie in 1 to 31, because a shift by 32 is undefined; the steps below use 4 to 23.
inline u32 Rotl(u32 v, int s) { return (v << s) | (v >> (32 - s)); }

// One step: a = b + rotl(a + f(b, c, d) + X[k] + t, s). Each f is written so that the terms
// without b, the result of the previous step, are summed first and b comes in last.
inline void Md5F(u32& a, u32 b, u32 c, u32 d, u32 x, int s, u32 t) { a = b + Rotl(a + x + t + (d ^ (b & (c ^ d))), s); }
// The two terms never share a set bit, as one needs d's bit clear and the other needs it set, so
// adding them equals or-ing them.
inline void Md5G(u32& a, u32 b, u32 c, u32 d, u32 x, int s, u32 t) { a = b + Rotl(a + x + t + (c & ~d) + (b & d), s); }
inline void Md5H(u32& a, u32 b, u32 c, u32 d, u32 x, int s, u32 t) { a = b + Rotl(a + x + t + (b ^ (c ^ d)), s); }
inline void Md5I(u32& a, u32 b, u32 c, u32 d, u32 x, int s, u32 t) { a = b + Rotl(a + x + t + (c ^ (b | ~d)), s); }

// Works in local copies and writes state back once at the end; count 0 leaves it as it was.
inline void Md5Blocks(u32 state[4], const u8* p, size_t count)
{
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, p += 64)
    {
        u32 x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = ClassicLoadU32(p + 4 * i);
        // Kept to be added after the 64 steps, which makes each block's result depend on the state
        // before it.
        const u32 a0 = a, b0 = b, c0 = c, d0 = d;

        // The four variables trade roles from call to call and are back in place after four steps.
        // This round reads the words in order 0 to 15.
        Md5F(a, b, c, d, x[0], 7, 0xD76AA478u);
        Md5F(d, a, b, c, x[1], 12, 0xE8C7B756u);
        Md5F(c, d, a, b, x[2], 17, 0x242070DBu);
        Md5F(b, c, d, a, x[3], 22, 0xC1BDCEEEu);
        Md5F(a, b, c, d, x[4], 7, 0xF57C0FAFu);
        Md5F(d, a, b, c, x[5], 12, 0x4787C62Au);
        Md5F(c, d, a, b, x[6], 17, 0xA8304613u);
        Md5F(b, c, d, a, x[7], 22, 0xFD469501u);
        Md5F(a, b, c, d, x[8], 7, 0x698098D8u);
        Md5F(d, a, b, c, x[9], 12, 0x8B44F7AFu);
        Md5F(c, d, a, b, x[10], 17, 0xFFFF5BB1u);
        Md5F(b, c, d, a, x[11], 22, 0x895CD7BEu);
        Md5F(a, b, c, d, x[12], 7, 0x6B901122u);
        Md5F(d, a, b, c, x[13], 12, 0xFD987193u);
        Md5F(c, d, a, b, x[14], 17, 0xA679438Eu);
        Md5F(b, c, d, a, x[15], 22, 0x49B40821u);

        // Step i of this round, from 0, reads word (1 + 5i) mod 16.
        Md5G(a, b, c, d, x[1], 5, 0xF61E2562u);
        Md5G(d, a, b, c, x[6], 9, 0xC040B340u);
        Md5G(c, d, a, b, x[11], 14, 0x265E5A51u);
        Md5G(b, c, d, a, x[0], 20, 0xE9B6C7AAu);
        Md5G(a, b, c, d, x[5], 5, 0xD62F105Du);
        Md5G(d, a, b, c, x[10], 9, 0x02441453u);
        Md5G(c, d, a, b, x[15], 14, 0xD8A1E681u);
        Md5G(b, c, d, a, x[4], 20, 0xE7D3FBC8u);
        Md5G(a, b, c, d, x[9], 5, 0x21E1CDE6u);
        Md5G(d, a, b, c, x[14], 9, 0xC33707D6u);
        Md5G(c, d, a, b, x[3], 14, 0xF4D50D87u);
        Md5G(b, c, d, a, x[8], 20, 0x455A14EDu);
        Md5G(a, b, c, d, x[13], 5, 0xA9E3E905u);
        Md5G(d, a, b, c, x[2], 9, 0xFCEFA3F8u);
        Md5G(c, d, a, b, x[7], 14, 0x676F02D9u);
        Md5G(b, c, d, a, x[12], 20, 0x8D2A4C8Au);

        // Step i reads word (5 + 3i) mod 16.
        Md5H(a, b, c, d, x[5], 4, 0xFFFA3942u);
        Md5H(d, a, b, c, x[8], 11, 0x8771F681u);
        Md5H(c, d, a, b, x[11], 16, 0x6D9D6122u);
        Md5H(b, c, d, a, x[14], 23, 0xFDE5380Cu);
        Md5H(a, b, c, d, x[1], 4, 0xA4BEEA44u);
        Md5H(d, a, b, c, x[4], 11, 0x4BDECFA9u);
        Md5H(c, d, a, b, x[7], 16, 0xF6BB4B60u);
        Md5H(b, c, d, a, x[10], 23, 0xBEBFBC70u);
        Md5H(a, b, c, d, x[13], 4, 0x289B7EC6u);
        Md5H(d, a, b, c, x[0], 11, 0xEAA127FAu);
        Md5H(c, d, a, b, x[3], 16, 0xD4EF3085u);
        Md5H(b, c, d, a, x[6], 23, 0x04881D05u);
        Md5H(a, b, c, d, x[9], 4, 0xD9D4D039u);
        Md5H(d, a, b, c, x[12], 11, 0xE6DB99E5u);
        Md5H(c, d, a, b, x[15], 16, 0x1FA27CF8u);
        Md5H(b, c, d, a, x[2], 23, 0xC4AC5665u);

        // Step i reads word 7i mod 16.
        Md5I(a, b, c, d, x[0], 6, 0xF4292244u);
        Md5I(d, a, b, c, x[7], 10, 0x432AFF97u);
        Md5I(c, d, a, b, x[14], 15, 0xAB9423A7u);
        Md5I(b, c, d, a, x[5], 21, 0xFC93A039u);
        Md5I(a, b, c, d, x[12], 6, 0x655B59C3u);
        Md5I(d, a, b, c, x[3], 10, 0x8F0CCC92u);
        Md5I(c, d, a, b, x[10], 15, 0xFFEFF47Du);
        Md5I(b, c, d, a, x[1], 21, 0x85845DD1u);
        Md5I(a, b, c, d, x[8], 6, 0x6FA87E4Fu);
        Md5I(d, a, b, c, x[15], 10, 0xFE2CE6E0u);
        Md5I(c, d, a, b, x[6], 15, 0xA3014314u);
        Md5I(b, c, d, a, x[13], 21, 0x4E0811A1u);
        Md5I(a, b, c, d, x[4], 6, 0xF7537E82u);
        Md5I(d, a, b, c, x[11], 10, 0xBD3AF235u);
        Md5I(c, d, a, b, x[2], 15, 0x2AD7D2BBu);
        Md5I(b, c, d, a, x[9], 21, 0xEB86D391u);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

} // namespace

// Neither pads nor counts: the caller supplies a full block and keeps track of the length.
void Md5Transform(u32 state[4], const u8 block[64])
{
    Md5Blocks(state, block, 1);
}

// m_Block is left unset, since the bit count of 0 marks it as empty and Md5Final fills whatever it
// hashes.
void Md5Init(ClassicMd5Context& context)
{
    context.m_BitCountLow = 0;
    context.m_BitCountHigh = 0;
    context.m_State[0] = 0x67452301u;
    context.m_State[1] = 0xEFCDAB89u;
    context.m_State[2] = 0x98BADCFEu;
    context.m_State[3] = 0x10325476u;
}

void Md5Update(ClassicMd5Context& context, const void* data, s64 length)
{
    if (length <= 0)
        return;
    const u8* p = static_cast<const u8*>(data);
    size_t n = static_cast<size_t>(length);
    // Bytes waiting in m_Block, read before the count grows. The low word is enough, as a block is
    // 512 bits: after 100 bytes the count is 800, and (800 >> 3) & 63 = 36.
    const size_t used = (context.m_BitCountLow >> 3) & 63;
    // Added in 64 bits so that the carry reaches the high word; past 2^64 bits the count wraps, as
    // MD5 defines.
    const u64 bits = ((u64(context.m_BitCountHigh) << 32) | context.m_BitCountLow) + (u64(n) << 3);
    context.m_BitCountLow = static_cast<u32>(bits);
    context.m_BitCountHigh = static_cast<u32>(bits >> 32);

    if (used != 0)
    {
        // With 36 bytes waiting and 50 arriving, 28 complete the block and 22 go on. A shorter
        // piece only joins the buffer.
        const size_t fill = 64 - used;
        if (n < fill)
        {
            std::memcpy(context.m_Block + used, p, n);
            return;
        }
        std::memcpy(context.m_Block + used, p, fill);
        Md5Blocks(context.m_State, context.m_Block, 1);
        p += fill;
        n -= fill;
    }
    // Whole blocks are hashed straight from the caller's memory, without passing through m_Block.
    const size_t blocks = n / 64;
    Md5Blocks(context.m_State, p, blocks);
    p += blocks * 64;
    n -= blocks * 64;
    // The buffer is empty by now, so the 0 to 63 leftover bytes go to its start, where the next
    // call finds them by the bit count.
    std::memcpy(context.m_Block, p, n);
}

void Md5Final(ClassicMd5Context& context, u8 digest[16])
{
    u8 length[8];
    // The message length in bits, low word first; the padding below goes straight to the buffer
    // and is not counted.
    ClassicStoreU32(length, context.m_BitCountLow);
    ClassicStoreU32(length + 4, context.m_BitCountHigh);

    // At most 63 bytes wait here, because Md5Update hashes every full block at once, so the 0x80
    // mark always fits.
    size_t used = (context.m_BitCountLow >> 3) & 63;
    context.m_Block[used++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte message gives used = 56 and fits in one block;
    // 56 bytes give 57, so this block is zero-filled and hashed and the length goes into another.
    if (used > 56)
    {
        std::memset(context.m_Block + used, 0, 64 - used);
        Md5Blocks(context.m_State, context.m_Block, 1);
        used = 0;
    }
    std::memset(context.m_Block + used, 0, 56 - used);
    std::memcpy(context.m_Block + 56, length, 8);
    Md5Blocks(context.m_State, context.m_Block, 1);

    // Count and state stay in the context as they are, so Md5Init must come before the next
    // message.
    for (int i = 0; i < 4; ++i)
        ClassicStoreU32(digest + 4 * i, context.m_State[i]);
}

void HmacMd5(ClassicHmacMd5Request& request)
{
    // The 16-byte key is extended with zeros to the 64-byte block, then xored with the inner pad
    // byte.
    u8 pad[64];
    for (int i = 0; i < 64; ++i)
        pad[i] = (i < 16 ? request.m_Key[i] : 0) ^ 0x36;

    ClassicMd5Context context;
    u8 inner[16];
    Md5Init(context);
    Md5Update(context, pad, sizeof pad);
    // The unsigned length widens to s64 without turning negative; for 0, Md5Update returns before
    // touching m_Data.
    Md5Update(context, request.m_Data, request.m_Length);
    Md5Final(context, inner);

    // Xoring with 0x36 ^ 0x5C = 0x6A removes the inner pad and applies the outer one, so the key
    // is not read again.
    for (u8& byte : pad)
        byte ^= 0x36 ^ 0x5C;
    // The same context is reused, which is possible because inner already holds the first digest.
    Md5Init(context);
    Md5Update(context, pad, sizeof pad);
    Md5Update(context, inner, sizeof inner);
    Md5Final(context, request.m_Digest);
}

// ---------------------------------------------------------------------------------------------
// ELF hash and table sizes
// ---------------------------------------------------------------------------------------------

namespace
{

// The cast through s8 gives the same value whether plain char is signed or not.
inline u32 ElfUnit(char c) { return static_cast<u32>(static_cast<s32>(static_cast<s8>(c))); } // sign-extended
// Zero-extended, so the two hashes agree for ASCII text but can differ for a byte above 0x7F and
// its widened unit.
inline u32 ElfUnit(char16_t c) { return c; }

// text must not be null. An empty text hashes to 0 with length 0.
template <typename Char>
u32 HashElfText(const Char* text, u32* r_length)
{
    u32 h = 0;
    u32 count = 0;
    for (; text[count] != 0; ++count)
    {
        // h is below 2^28 here, so the shift loses no bits. From h = 0x0ABCDEF1, adding 'a' (0x61)
        // gives 0xABCDEF71; the top digit folds in as 0xA0 and h becomes 0x0BCDEFD1.
        h = (h << 4) + ElfUnit(text[count]);
        const u32 top = h & 0xF0000000u;
        h = (h ^ (top >> 24)) & 0x0FFFFFFFu;
    }
    if (r_length != nullptr)
        *r_length = count;
    return h;
}

} // namespace

u32 HashElfWide(const char16_t* text, u32* r_length)
{
    return HashElfText(text, r_length);
}

u32 HashElf(const char* text, u32* r_length)
{
    return HashElfText(text, r_length);
}

bool IsPrime(u32 v)
{
    if (v <= 10 || (v & 1) == 0)
        return false;
    u64 divisor = 3; // 64-bit: its square passes 2^32 for the largest v
    for (; divisor * divisor < v; divisor += 2)
        if (v % divisor == 0)
            return false;
    // The loop stops at the first divisor whose square reaches v, and this test covers it. For v =
    // 25 it stops at 5, and 25 % 5 = 0 rejects the square.
    return v % divisor != 0;
}

u32 NextHashPrime(u32 n)
{
    // Same as asking whether 4n modulo 2^32 is below 36. From n = 9 on, the search starts at 13 or
    // more, above the range where IsPrime refuses every number.
    if ((n & 0x3FFFFFFFu) < 9)
        return 11;
    // Made odd, so steps of 2 skip the even numbers. For n = 100: 400 / 3 = 133, which is 7 * 19,
    // then 135, then 137. The start is at most about 2^32 / 3, far from wrapping. For n below 2^30
    // the result exceeds n, so a table holding n entries keeps an empty slot to end a failed
    // lookup.
    u32 size = ((n * 4u) / 3u) | 1u;
    while (!IsPrime(size))
        size += 2;
    return size;
}
