// The graphics-card performance table: the header checks, the sorted search with its early ends,
// broken figures, the cards never or always found, and numbers under a comma-decimal locale.
#include "ConfigTestSupport.h"

#include "system/SystemGpuPerf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

namespace
{

// Writes small performance tables and checks which row FindGpuPerf picks for the current device,
// what it stores in the global device info and what it logs. RunCases takes every row of s_Cases
// through a fresh file and is run twice, in the starting locale and in a comma-decimal one. The
// remaining tests cover a table in memory and devices decided without a matching row. The log's
// secondary stream is captured so that its exact text can be compared.
const char* const kHeader = "1\r\nVendor Device Geom Aniso1 Aniso2 Aniso4 Aniso8 Aniso16 PArith11 PTexD11 PArith20\r\n";

struct TableCase
{
    const char* m_Name;
    std::string m_Text;
    bool m_Found;
    float m_Geom;                         // expected Geom afterwards (the figure before: -1)
};

// Rows are sorted by vendor, then device, as hexadecimal ids, and the card sought is 10de 0322.
// The row 1002 4150 is skipped although 4150 is above 0322, because its vendor is lower; 10de 0400
// ends the search, so the matching row after it is not reached. Figures are stored as they are
// read, which is why a broken or short row reports failure and still leaves Geom at 44.
const TableCase s_Cases[] = {
    {"found", std::string(kHeader) + "10DE 0322 95.5 1 2 3 4 5 6 7 8\r\n", true, 95.5f},
    {"ids in any case, blanks and tabs, empty lines",
     "\n1\n\nvendor\tDEVICE  geom aniso1 aniso2 aniso4 aniso8 aniso16 parith11 ptexd11 parith20 Extra\n\n"
     "  10de\t\t0322   12 1 2 3 4 5 6 7 8\n",
     true, 12.0f},
    {"lower rows skipped", std::string(kHeader) + "1002 4150 1 1 1 1 1 1 1 1 1\n10de 0100 2 1 1 1 1 1 1 1 1\n10de 0322 3 1 2 3 4 5 6 7 8\n", true, 3.0f},
    {"a higher vendor ends the search", std::string(kHeader) + "8086 2572 1 1 1 1 1 1 1 1 1\n10de 0322 3 1 2 3 4 5 6 7 8\n", false, -1.0f},
    {"a higher device ends the search", std::string(kHeader) + "10de 0400 1 1 1 1 1 1 1 1 1\n10de 0322 3 1 2 3 4 5 6 7 8\n", false, -1.0f},
    {"a row without a number ends the search", std::string(kHeader) + "row 0322 1 1 1 1 1 1 1 1 1\n10de 0322 3 1 2 3 4 5 6 7 8\n", false, -1.0f},
    {"a broken figure ends it, the ones before kept", std::string(kHeader) + "10de 0322 44 1 2 x 4 5 6 7 8\n", false, 44.0f},
    {"a short row", std::string(kHeader) + "10de 0322 44 1 2\n", false, 44.0f},
    {"version 2 is refused", "2\nVendor Device Geom Aniso1 Aniso2 Aniso4 Aniso8 Aniso16 PArith11 PTexD11 PArith20\n10de 0322 3 1 2 3 4 5 6 7 8\n", false, -1.0f},
    {"a column out of order", "1\nVendor Device Aniso1 Geom Aniso2 Aniso4 Aniso8 Aniso16 PArith11 PTexD11 PArith20\n10de 0322 3 1 2 3 4 5 6 7 8\n", false, -1.0f},
    {"a missing column", "1\nVendor Device Geom Aniso1 Aniso2 Aniso4 Aniso8 Aniso16 PArith11 PTexD11\n10de 0322 3 1 2 3 4 5 6 7 8\n", false, -1.0f},
    {"shorter than 5 bytes", "1\n", false, -1.0f},
    {"empty", "", false, -1.0f},
    {"binary bytes", std::string("\x00\xff\x01\x02\x03\x04\x05\x06", 8), false, -1.0f},
};

class GpuPerf : public testing::Test
{
protected:
    sys_test::Scratch m_Scratch;
    std::ostringstream m_Secondary;

    void SetUp() override
    {
        // The device info is global and the tests change its ids and shader level, so each one
        // starts by setting the device again.
        config_test::SetDevice(config_test::kReferenceDevice);
        CClassicLog::Get().m_Fourth = &m_Secondary;
    }
    void TearDown() override { CClassicLog::Get().m_Fourth = nullptr; }
    std::string Table(const std::string& text)
    {
        sys_test::WriteText(m_Scratch.N("GfxDevicePerfs.txt"), text);
        return sys_test::S(m_Scratch.P(u"GfxDevicePerfs.txt").GetNarrow());
    }
    void RunCases()
    {
        CSystemGpuPerf& perf = GetGfxDeviceInfo().m_GpuPerf;
        for (const TableCase& row : s_Cases)
        {
            SCOPED_TRACE(row.m_Name);
            perf = CSystemGpuPerf();
            // No table holds -1, so finding it afterwards proves that no Geom was stored.
            perf.m_Geom = -1.0f;
            perf.m_Flags = 0x6;
            const std::string path = Table(row.m_Text);
            m_Secondary.str("");
            EXPECT_EQ(FindGpuPerf(path.c_str()), row.m_Found);
            // Exact comparison works because the figures used, 95.5 included, have exact float
            // values. 95.5 is also the one that would go wrong if the locale's decimal comma were
            // applied.
            EXPECT_EQ(perf.m_Geom, row.m_Geom);
            EXPECT_EQ(perf.m_Flags & kGpuPerfFound, row.m_Found ? u32(kGpuPerfFound) : 0u);
            EXPECT_EQ(m_Secondary.str(), row.m_Found ? "[Sys] GpuPerf found in " + path + "\r\n" : "");
            if (row.m_Found)
            {
                // Each row that is found ends in the figures 1 to 8 after Geom, so a value equals
                // its column's place: Aniso16 is fifth, PTexD11 seventh and PArith20 eighth.
                EXPECT_EQ(perf.m_Aniso16, 5.0f);
                EXPECT_EQ(perf.m_PTexD11, 7.0f);
                EXPECT_EQ(perf.m_PArith20, 8.0f);
            }
        }
    }
};

} // namespace

TEST_F(GpuPerf, rows_are_searched_by_the_rules_of_the_table)
{
    RunCases();
}

TEST_F(GpuPerf, a_table_in_memory_is_searched_the_same_way)
{
    GetGfxDeviceInfo().m_GpuPerf = CSystemGpuPerf();
    EXPECT_TRUE(FindGpuPerfInText(CClassicString((std::string(kHeader) + "10de 0322 4 1 2 3 4 5 6 7 8\n").c_str()), "memory"));
    EXPECT_EQ(m_Secondary.str(), "[Sys] GpuPerf found in memory\r\n");
    EXPECT_FALSE(FindGpuPerfInText(CClassicString("2\n"), "memory"));
    // The flag is left from the successful search above; the failed one does not clear it.
    EXPECT_EQ(GetGfxDeviceInfo().m_GpuPerf.m_Flags, 1u) << "a refused header changes nothing";
}

TEST_F(GpuPerf, numbers_read_the_same_under_a_comma_decimal_locale)
{
    const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* set = nullptr;
    // Locale names differ between systems, so the first one accepted is used. A failed setlocale
    // returns null and changes nothing, so the skip below has nothing to restore.
    for (const char* locale : locales)
        if ((set = std::setlocale(LC_ALL, locale)))
            break;
    if (!set)
        GTEST_SKIP() << "no comma-decimal locale installed";
    RunCases();
    // The locale belongs to the whole process, so it goes back to "C", the one a program starts
    // with, before other tests run.
    std::setlocale(LC_ALL, "C");
}

TEST_F(GpuPerf, cards_without_ids_are_never_found_and_level_0_always)
{
    CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    const std::string path = Table(std::string(kHeader) + "0 0 3 1 2 3 4 5 6 7 8\n");
    device.m_VendorId = 0;
    EXPECT_FALSE(FindGpuPerf(path.c_str()));
    device.m_VendorId = 0x10DE;
    device.m_DeviceId = 0;
    EXPECT_FALSE(FindGpuPerf(path.c_str()));
    EXPECT_EQ(device.m_GpuPerf.m_Flags, 0u);

    device.m_DeviceId = 0x0322;
    device.m_ShaderLevel = 0;
    device.m_GpuPerf.m_Geom = 5.0f;
    device.m_GpuPerf.m_Flags = 0x6 | 0x10;
    // The path does not exist, so success shows that shader level 0 is answered without reading a
    // table. Geom drops from 5 to 0, and the flags go from 0x16 to 0x10 and, with the found bit,
    // to 0x11.
    EXPECT_TRUE(FindGpuPerf("/no/such/table.txt"));
    EXPECT_EQ(device.m_GpuPerf.m_Geom, 0.0f);
    EXPECT_EQ(device.m_GpuPerf.m_Flags, 0x11u) << "found, bits 1 and 2 cleared";

    // A table that cannot be read leaves the figures and the flag alone.
    device.m_ShaderLevel = 2;
    device.m_GpuPerf.m_Geom = 9.0f;
    EXPECT_FALSE(FindGpuPerf("/no/such/table.txt"));
    EXPECT_EQ(device.m_GpuPerf.m_Geom, 9.0f);
    // The found bit from the earlier call survives a search that returned false, so the return
    // value, not the flag, tells how the latest search went.
    EXPECT_EQ(device.m_GpuPerf.m_Flags, 0x11u);
    EXPECT_FALSE(FindGpuPerf("")) << "no default table without the System engine";
}
