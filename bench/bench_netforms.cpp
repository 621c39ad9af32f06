// Network messages: WriteForm of a compressed form (a connection-administration form carrying 512
// bytes or 16 KiB of data) against bare lzo1x_1_compress of the same body bytes, and the folded
// signature against OpenSSL's HMAC-MD5 (plus the same fold) over the same message. The framing
// (archiving the body, the header, the output buffer) must stay within 10% of LZO alone.
#include "bench/BenchMain.h"
#include "net/NetForms.h"
#include "utilities/ClassicCompress.h"

#include <lzo/lzo1x.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

// Times two pairs of operations at two message sizes: building a compressed form against LZO
// alone, and the signature against OpenSSL. Payload makes the same bytes for a given size on each
// call, so both sides of a pair work on equal input. For compression, MakeForm wraps the payload
// in a form that one side writes as a message and the other turns into body bytes before timing.
// For signatures, both sides use this key, one through NetSetSignatureKey and the other as an HMAC
// argument.
const u8 kKey[16] = {0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50, 0x61, 0x72,
                     0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xFA};

// One row for the form class used here, then the row that closes the table.
const CNetFormRow kTable[] = {
    {kNetClassId_CNetFormConnectionAdmin, 0x10, 0, 1, 0, 0, 0, 0},
    {kNetFormTableEnd, 0, 0, 0, 0, 0, 0, 0},
};

// Scratch space for the bare LZO calls, aligned explicitly because a byte array has no such
// alignment of its own.
alignas(8) u8 g_WorkMemory[LZO1X_1_MEM_COMPRESS];

// Game-like data: words of a small vocabulary and some numbers, so LZO finds matches.
std::vector<u8> Payload(size_t size)
{
    static const char* const words[] = {"player", "score ", "map   ", "lap  ", "time ", "0123", "best "};
    // The fixed seed makes the content repeatable between calls and between runs.
    std::mt19937 random(7);
    std::vector<u8> out;
    while (out.size() < size)
    {
        const char* word = words[random() % 7];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(u8(random()));
    }
    // A turn adds at most 7 bytes, a 6-letter word and one random byte, so the loop can overshoot:
    // from 511 bytes it may reach 518, which is cut back to 512.
    out.resize(size);
    return out;
}

CNetFormConnectionAdmin* MakeForm(size_t size)
{
    CNetFormConnectionAdmin* form = new CNetFormConnectionAdmin;
    // The caller owns this reference and releases it after its loop.
    form->AddRef();
    form->m_Version = 2;
    form->m_SubCommand = 6;
    form->m_Data = Payload(size);
    return form;
}

void Ours_WriteForm(benchmark::State& state, size_t size)
{
    CNetFormConnectionAdmin* form = MakeForm(size);
    CNetProtocolDesc desc;
    desc.m_FormTable = kTable;
    CClassicMemoryBuffer out;
    u32 sequence = 0;
    for (auto _ : state)
    {
        // Each turn starts with an empty output, though the buffer object is made only once.
        out.Clear();
        form->WriteForm(out, desc, sequence);
        benchmark::DoNotOptimize(out.GetData());
    }
    // The rate counts payload bytes, not body or compressed bytes, here and in Lzo_Compress, so
    // the two can be compared.
    state.SetBytesProcessed(s64(state.iterations()) * s64(size));
    form->Release();
}

void Lzo_Compress(benchmark::State& state, size_t size)
{
    CNetFormConnectionAdmin* form = MakeForm(size);
    CClassicMemoryBuffer body;
    // The body is archived once outside the loop, which leaves only compression in the timing.
    form->WriteBody(body);
    // LZO output can be longer than its input when the data does not compress, so the buffer is
    // sized for the worst case.
    std::vector<u8> out(ClassicLzoWorstCase(body.GetSize()));
    lzo_init();
    for (auto _ : state)
    {
        lzo_uint length = 0;
        lzo1x_1_compress(body.GetData(), body.GetSize(), out.data(), &length, g_WorkMemory);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(size));
    form->Release();
}

void Ours_Signature(benchmark::State& state, size_t size)
{
    std::vector<u8> message = Payload(size);
    // Clears bytes 4 to 7, at the same offset 4 that is passed to NetComputeSignature. The OpenSSL
    // side clears them too, so both hash equal bytes.
    std::memset(message.data() + 4, 0, 4);
    NetSetSignatureKey(kKey);
    for (auto _ : state)
    {
        u32 tag = 0;
        NetComputeSignature(message.data(), u32(size), 4, tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(size));
}

void OpenSSL_HmacMd5(benchmark::State& state, size_t size)
{
    std::vector<u8> message = Payload(size);
    std::memset(message.data() + 4, 0, 4);
    for (auto _ : state)
    {
        u8 digest[16];
        unsigned length = 0;
        HMAC(EVP_md5(), kKey, 16, message.data(), size, digest, &length);
        // The fold adds the first three digest words and the first key word, wrapping at 32 bits;
        // memcpy reads the words without alignment or aliasing trouble.
        u32 words[4], key0;
        std::memcpy(words, digest, 16);
        std::memcpy(&key0, kKey, 4);
        benchmark::DoNotOptimize(words[0] + words[1] + words[2] + key0);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(size));
}

// The second argument becomes the suffix of the name, as in "Ours_WriteForm/512B", which kPairs
// relies on. The last line has no semicolon because the use supplies it.
#define BENCH_SIZES(fn)                         \
    BENCHMARK_CAPTURE(fn, 512B, size_t(512));   \
    BENCHMARK_CAPTURE(fn, 16KiB, size_t(16384))

BENCH_SIZES(Ours_WriteForm);
BENCH_SIZES(Lzo_Compress);
BENCH_SIZES(Ours_Signature);
BENCH_SIZES(OpenSSL_HmacMd5);

const BenchPair kPairs[] = {
    {"Ours_WriteForm/512B", "Lzo_Compress/512B", "WriteForm 512 B vs bare LZO", 0.9},
    {"Ours_WriteForm/16KiB", "Lzo_Compress/16KiB", "WriteForm 16 KiB vs bare LZO", 0.9},
    {"Ours_Signature/512B", "OpenSSL_HmacMd5/512B", "signature 512 B vs OpenSSL HMAC-MD5", 0},
    {"Ours_Signature/16KiB", "OpenSSL_HmacMd5/16KiB", "signature 16 KiB vs OpenSSL HMAC-MD5", 0},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
