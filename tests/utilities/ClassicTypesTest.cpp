/*
 * Checks that little-endian stores and loads agree at unaligned offsets: 0x11223344 stored at byte
 * 1 puts 0x44 there and 0x11 at byte 4.
 */
#include "utilities/ClassicTypes.h"

#include <gtest/gtest.h>

TEST(ClassicTypes, little_endian_fields_load_and_store_at_any_alignment)
{
    unsigned char bytes[12] = {};
    ClassicStoreU32(bytes + 1, 0x11223344u);
    EXPECT_EQ(bytes[1], 0x44);
    EXPECT_EQ(bytes[4], 0x11);
    EXPECT_EQ(ClassicLoadU32(bytes + 1), 0x11223344u);
    ClassicStoreU16(bytes + 5, 0xBEEF);
    EXPECT_EQ(ClassicLoadU16(bytes + 5), 0xBEEF);
    ClassicStoreU64(bytes + 3, 0x0102030405060708ull);
    EXPECT_EQ(bytes[3], 0x08);
    EXPECT_EQ(ClassicLoadU64(bytes + 3), 0x0102030405060708ull);
}
