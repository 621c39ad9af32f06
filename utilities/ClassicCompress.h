// LZO1X-1 behind one door, for the compressed blocks of CClassicBuffer and the compressed bodies
// of network messages. The library is initialised on first use (its result checked), and the
// compressor's work memory is one process-wide static area, so compression is not reentrant.
// Lengths are size_t here and lzo_uint inside; every call is false when LZO is unusable.
#pragma once

#include "utilities/ClassicTypes.h"

class CClassicMemoryBuffer;

// Largest raw size a compressed block may announce; larger ones are refused before allocating.
constexpr u32 kClassicBlockRawCap = 256u << 20;

// Bytes LZO1X-1 may need for n input bytes in the worst case: n + n / 16 + 64 + 3.
constexpr size_t ClassicLzoWorstCase(size_t n) { return n + n / 16 + 64 + 3; }

// Compresses n bytes into out, which holds ClassicLzoWorstCase(n) bytes; packed gets the length.
bool ClassicLzoCompress(const void* source, size_t n, void* out, size_t& packed);

// Safe decompression of n packed bytes into at most limit bytes at out; false for corrupt or
// incomplete data, an output beyond the limit or trailing bytes after the end marker.
bool ClassicLzoDecompress(const void* source, size_t n, void* out, size_t limit, size_t& produced);

// Compresses n bytes in place at out's position, moving the position and size past the packed
// bytes. The source must not lie in out's block. False, with out unchanged, when out would
// pass 4 GiB.
bool ClassicLzoCompressTo(CClassicMemoryBuffer& out, const void* source, u32 n, u32& packed);
