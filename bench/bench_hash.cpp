// CRC-32 against zlib's crc32, MD5 and HMAC-MD5 against OpenSSL, on 1 MiB and 64-byte inputs.
//
// The MD5 reference is OpenSSL's MD5_Init/Update/Final (its assembly block function without
// the EVP layer, so the strictest one). HMAC-MD5 is compared twice: with OpenSSL's HMAC() call
// and with the same two-pass construction over MD5_*, which leaves only the digest engine.
#define OPENSSL_SUPPRESS_DEPRECATED // MD5_* are deprecated in OpenSSL 3 but remain its fastest path

#include "bench/BenchMain.h"
#include "utilities/ClassicHash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md5.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{

// Builds the 1 MiB input on the first call and hands out the same buffer from then on, so both
// sides of a comparison hash identical bytes. The fixed seed repeats those bytes from one run of
// the program to the next.
const u8* Data()
{
    static const std::vector<u8> data = [] {
        std::vector<u8> bytes(1u << 20);
        std::mt19937 random(42);
        for (u8& b : bytes)
            b = static_cast<u8>(random());
        return bytes;
    }();
    return data.data();
}

// At 16 bytes the key is shorter than MD5's 64-byte block, so HMAC pads it with zeros instead of
// hashing it first. OpenSSL_HmacOverMD5 relies on this and has no step for a longer key.
const u8 kKey[16] = {0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50, 0x61, 0x72,
                     0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xFA};

// Times body over the first length bytes of Data(), so length must not exceed 1 MiB. The buffer is
// fetched before the loop, which keeps its one-time filling out of the timing.
template <typename Body>
void Run(benchmark::State& state, size_t length, Body body)
{
    const u8* data = Data();
    for (auto _ : state)
        body(data, length);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

void Ours_Crc32(benchmark::State& state, size_t length)
{
    Run(state, length, [](const u8* p, size_t n) { benchmark::DoNotOptimize(Crc32(p, n)); });
}

void Ours_Crc32Tables(benchmark::State& state, size_t length)
{
    Run(state, length, [](const u8* p, size_t n) { benchmark::DoNotOptimize(Crc32UpdateTables(0, p, n)); });
}

void zlib_crc32(benchmark::State& state, size_t length)
{
    Run(state, length, [](const u8* p, size_t n) {
        benchmark::DoNotOptimize(crc32(0, p, static_cast<uInt>(n)));
    });
}

// Setup and finishing are timed with the hashing, which weighs most on short inputs: 64 bytes plus
// MD5's padding byte and 8-byte length make 73, so a second block is processed.
void Ours_Md5(benchmark::State& state, size_t length)
{
    Run(state, length, [](const u8* p, size_t n) {
        ClassicMd5Context context;
        u8 digest[16];
        Md5Init(context);
        Md5Update(context, p, static_cast<s64>(n));
        Md5Final(context, digest);
        benchmark::DoNotOptimize(digest);
    });
}

void OpenSSL_MD5(benchmark::State& state, size_t length)
{
    Run(state, length, [](const u8* p, size_t n) {
        MD5_CTX context;
        u8 digest[16];
        MD5_Init(&context);
        MD5_Update(&context, p, n);
        MD5_Final(digest, &context);
        benchmark::DoNotOptimize(digest);
    });
}

void Ours_HmacMd5(benchmark::State& state, size_t length)
{
    // Filling the request, key copy included, is part of each timed iteration.
    Run(state, length, [](const u8* p, size_t n) {
        ClassicHmacMd5Request request;
        std::memcpy(request.m_Key, kKey, sizeof kKey);
        request.m_Data = p;
        request.m_Length = static_cast<u32>(n);
        HmacMd5(request);
        benchmark::DoNotOptimize(request.m_Digest);
    });
}

void OpenSSL_HMAC(benchmark::State& state, size_t length)
{
    Run(state, length, [](const u8* p, size_t n) {
        u8 digest[16];
        unsigned int size = 0;
        HMAC(EVP_md5(), kKey, sizeof kKey, p, n, digest, &size);
        benchmark::DoNotOptimize(digest);
    });
}

void OpenSSL_HmacOverMD5(benchmark::State& state, size_t length)
{
    Run(state, length, [](const u8* p, size_t n) {
        u8 pad[64], inner[16], digest[16];
        // Inner pad: the zero-extended key XOR 0x36, so byte 0 is 0x0B ^ 0x36 = 0x3D and bytes 16
        // to 63 are plain 0x36.
        for (int i = 0; i < 64; ++i)
            pad[i] = (i < 16 ? kKey[i] : 0) ^ 0x36;
        MD5_CTX context;
        MD5_Init(&context);
        MD5_Update(&context, pad, sizeof pad);
        MD5_Update(&context, p, n);
        MD5_Final(inner, &context);
        // Turns the inner pad into the outer one without going back to the key: XOR with 0x6A
        // cancels 0x36 and applies 0x5C, so byte 0 goes from 0x3D to 0x57, which is 0x0B ^ 0x5C.
        for (u8& b : pad)
            b ^= 0x36 ^ 0x5C;
        // The outer pass needs a fresh state, and it hashes 64 + 16 = 80 bytes whatever the
        // message length.
        MD5_Init(&context);
        MD5_Update(&context, pad, sizeof pad);
        MD5_Update(&context, inner, sizeof inner);
        MD5_Final(digest, &context);
        benchmark::DoNotOptimize(digest);
    });
}

// Registers fn under two names, such as Ours_Md5/1MiB and Ours_Md5/64B; the strings in kPairs must
// match these exactly.
#define BENCH_SIZES(fn)                           \
    BENCHMARK_CAPTURE(fn, 1MiB, size_t(1) << 20); \
    BENCHMARK_CAPTURE(fn, 64B, size_t(64))

BENCH_SIZES(Ours_Crc32);
BENCH_SIZES(Ours_Crc32Tables);
BENCH_SIZES(zlib_crc32);
BENCH_SIZES(Ours_Md5);
BENCH_SIZES(OpenSSL_MD5);
BENCH_SIZES(Ours_HmacMd5);
BENCH_SIZES(OpenSSL_HMAC);
BENCH_SIZES(OpenSSL_HmacOverMD5);

const BenchPair kPairs[] = {
    {"Ours_Crc32/1MiB", "zlib_crc32/1MiB", "Crc32, 1 MiB, vs zlib crc32", 1.0},
    {"Ours_Crc32/64B", "zlib_crc32/64B", "Crc32, 64 B, vs zlib crc32", 0},
    {"Ours_Crc32Tables/1MiB", "zlib_crc32/1MiB", "Crc32 tables only, 1 MiB, vs zlib", 0},
    {"Ours_Crc32Tables/64B", "zlib_crc32/64B", "Crc32 tables only, 64 B, vs zlib", 0},
    {"Ours_Md5/1MiB", "OpenSSL_MD5/1MiB", "Md5*, 1 MiB, vs OpenSSL MD5_*", 0.8},
    {"Ours_Md5/64B", "OpenSSL_MD5/64B", "Md5*, 64 B, vs OpenSSL MD5_*", 0.8},
    {"Ours_HmacMd5/1MiB", "OpenSSL_HMAC/1MiB", "HmacMd5, 1 MiB, vs OpenSSL HMAC()", 0.8},
    {"Ours_HmacMd5/64B", "OpenSSL_HMAC/64B", "HmacMd5, 64 B, vs OpenSSL HMAC()", 0.8},
    {"Ours_HmacMd5/1MiB", "OpenSSL_HmacOverMD5/1MiB", "HmacMd5, 1 MiB, vs HMAC over MD5_*", 0.8},
    {"Ours_HmacMd5/64B", "OpenSSL_HmacOverMD5/64B", "HmacMd5, 64 B, vs HMAC over MD5_*", 0.8},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
