// Checksums, digests and the engine's string hash:
//   CRC-32 (reflected polynomial 0xEDB88320, the IEEE 802.3 / zlib value),
//   MD5 (RFC 1321) and HMAC-MD5 with a 16-byte key (RFC 2104),
//   the ELF string hash over UTF-16 and 8-bit text, and the prime sizes of open-addressing tables.
#pragma once

#include "utilities/ClassicTypes.h"

// ---------------------------------------------------------------------------------------------
// CRC-32
// ---------------------------------------------------------------------------------------------

// The running value is complemented on entry and on exit, so chained calls over consecutive
// pieces equal one call over the whole. A null data pointer gives 0 whatever crc is.
u32 Crc32Update(u32 crc, const void* data, size_t length);
inline u32 Crc32(const void* data, size_t length) { return Crc32Update(0, data, length); }

// The two methods behind Crc32Update, for tests and benchmarks. Crc32Update uses carry-less
// multiplication when the processor has it (checked once, at the first call) and the
// slice-by-4 tables otherwise. Crc32UpdateClmul may only be called when Crc32HasClmul().
u32 Crc32UpdateTables(u32 crc, const void* data, size_t length);
u32 Crc32UpdateClmul(u32 crc, const void* data, size_t length);
bool Crc32HasClmul();

// ---------------------------------------------------------------------------------------------
// MD5 and HMAC-MD5
// ---------------------------------------------------------------------------------------------

// Running MD5 state: the message length in bits (64-bit, split in two words), the four state
// words and the partial block that waits for 64 bytes.
struct ClassicMd5Context
{
    u32 m_BitCountLow;
    u32 m_BitCountHigh;
    u32 m_State[4];
    u8 m_Block[64];
};

void Md5Init(ClassicMd5Context& context);
void Md5Update(ClassicMd5Context& context, const void* data, s64 length); // no effect for length <= 0
void Md5Final(ClassicMd5Context& context, u8 digest[16]);
void Md5Transform(u32 state[4], const u8 block[64]); // the block function, block at any alignment

// One HMAC-MD5 computation: the caller fills data, length and key; HmacMd5 writes the digest.
struct ClassicHmacMd5Request
{
    const u8* m_Data;
    u32 m_Length;
    u8 m_Digest[16]; // output
    u8 m_Key[16];
};

void HmacMd5(ClassicHmacMd5Request& request);

// ---------------------------------------------------------------------------------------------
// String hash and table sizes
// ---------------------------------------------------------------------------------------------

// ELF hash of a zero-terminated text; r_length (optional) receives the number of characters
// hashed. HashElf adds each byte sign-extended (0xE9 adds 0xFFFFFFE9): the name table stores
// positions derived from it, so this must not change.
u32 HashElfWide(const char16_t* text, u32* r_length = nullptr);
u32 HashElf(const char* text, u32* r_length = nullptr);

// Size for an open-addressing table meant to hold about n entries: a prime of at least 11,
// near 4n / 3 (4n wraps at 32 bits, and n counts modulo 2^30 for the small-table test).
u32 NextHashPrime(u32 n);
bool IsPrime(u32 v); // false up to 10 (no table is smaller than 11) and for every even v
