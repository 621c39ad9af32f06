// Checks that every CRC-32 method gives the same value on any input and alignment.
#include "utilities/ClassicHash.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t skip = data[0] % 16 < size ? data[0] % 16 : 0;
    const unsigned char* body = data + skip;
    const size_t length = size - skip;
    const u32 tables = Crc32UpdateTables(0, body, length);
    if (Crc32HasClmul() && Crc32UpdateClmul(0, body, length) != tables)
        std::abort();
    return 0;
}
