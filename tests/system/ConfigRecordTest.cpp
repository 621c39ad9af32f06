// The settings record's members and defaults: lookups by id across the gap in its ids, the
// enumerations, the section defaults and safe mode.
#include "ConfigTestSupport.h"

#include "objectmodel/MwClassInfo.h"
#include "system/SystemConfig.h"
#include "system/SystemRegistry.h"

#include <gtest/gtest.h>

namespace
{

// Members are constructed in declaration order, so m_Scratch must stay above m_Environment, which
// is built from m_Scratch.m_Native. SetUp then runs before each test body, so the reference device
// is set before a body creates its CSystemConfig.
class ConfigRecord : public testing::Test
{
protected:
    sys_test::Scratch m_Scratch;
    config_test::SettingsEnvironment m_Environment{m_Scratch.m_Native};
    void SetUp() override { config_test::SetDevice(config_test::kReferenceDevice); }
};

// Every member of a class is found by its id and by its position, with its name.
void ExpectMembersById(const CMwNod& nod, u32 count)
{
    // Position 0 belongs to the base class id, so the object reports one member more than its
    // class record holds. With a count of 42 it reports 43, and the record's entry i sits at
    // position i + 1.
    EXPECT_EQ(nod.GetMemberCount(), count + 1);
    EXPECT_EQ(nod.GetMemberId(0), kMwClassId_CMwNod);
    const CMwClassInfo* record = nod.GetClassInfo();
    // A fatal check, because the loop indexes m_Members up to count. It leaves only this helper;
    // the calling test carries on.
    ASSERT_EQ(record->m_MemberCount, count);
    for (u32 i = 0; i < count; ++i)
    {
        const CMwMemberInfo* member = record->m_Members[i];
        SCOPED_TRACE(member->m_Name);
        EXPECT_EQ(nod.GetMemberId(i + 1), member->m_MemberId);
        // Compares pointers, so the lookup by id must return the very entry the class record
        // lists, not an equal copy.
        EXPECT_EQ(GetMemberInfoById(member->m_MemberId), member);
    }
}

} // namespace

TEST_F(ConfigRecord, members_resolve_by_id_across_the_gap)
{
    CSystemConfig config;
    ExpectMembersById(config, 42);
    ExpectMembersById(*config.m_Display, 33);
    // The id inside the gap must give null, while 0x0B00500B below it and 0x0B00500D above it
    // still resolve.
    EXPECT_EQ(GetMemberInfoById(0x0B00500C), nullptr);
    EXPECT_STREQ(GetMemberInfoById(0x0B00500D)->m_Name, "MasterServerLogin");
    EXPECT_STREQ(GetMemberInfoById(0x0B00502A)->m_Name, "InputsFreezeUnusedAxes");
    EXPECT_STREQ(GetMemberInfoById(0x0B00501E)->m_Label, "OppShadows");
    EXPECT_STREQ(GetMemberInfoById(0x0B00501E)->m_FieldName, "m_RkOpponentShadows");
    EXPECT_STREQ(GetMemberInfoById(0x0B01301B)->m_FieldName, "m_OptimizePartialDynaGeom");

    // Each row pins the number of value names and the last one, which catches a name added,
    // dropped or moved at the end. For 0x0B00500B, 19 values means index 18 must read
    // "|Connection|LAN".
    const struct
    {
        u32 m_Id;
        u32 m_Values;
        const char* m_Last;
    } enums[] = {
        {0x0B00500B, 19, "|Connection|LAN"},         {0x0B005016, 4, "|SeaQuality|Very High"},
        {0x0B005017, 3, "|BoatQuality|All High"},     {0x0B005018, 3, "|TeamMates|All Boats"},
        {0x0B005019, 3, "|TeamMates|All Boats"},      {0x0B00501A, 2, "|CarQuality|All High"},
        {0x0B00501B, 2, "|CarSmoke|My Car"},          {0x0B00501C, 3, "|CarProjectors|All Cars"},
        {0x0B00501D, 2, "|Opponents|Hide Too Close"}, {0x0B005022, 3, "|AudioQuality|High"},
        {0x0B005023, 3, "|Audio|SoftwareOnly"},       {0x0B005024, 3, "|Audio|HrtfFull"},
        {0x0B005026, 12, "|Speaker|No speakers"},     {0x0B013003, 3, "|GfxAuto|Nicer"},
        {0x0B013005, 6, "|DisplayPreset|VeryHigh Quality"}, {0x0B013006, 2, "32 bits"},
        {0x0B013007, 4, "|Antialiasing|6x"},          {0x0B013008, 4, "PC3"},
        {0x0B013009, 4, "|TexturesQuality|High"},     {0x0B01300A, 4, "|MaxFiltering|Anisotropic"},
        {0x0B01300B, 4, "|AnisoQ|16x"},               {0x0B01300C, 3, "|ZClip|Fixed"},
        {0x0B01300D, 3, "|ZClipAuto|Far"},            {0x0B013015, 5, "|Shadows|Complex"},
        {0x0B013016, 8, "|GpuSync|Immediate"},        {0x0B013018, 3, "|VertexProcess|Software"},
    };
    for (const auto& e : enums)
    {
        const CMwMemberInfo* member = GetMemberInfoById(e.m_Id);
        // This check and the count check are fatal because the lines after them dereference the
        // member and index its names. A failure ends the whole test, leaving later rows unchecked.
        ASSERT_NE(member, nullptr) << std::hex << e.m_Id;
        EXPECT_EQ(member->m_TypeCode, u32(kMwTypeEnum)) << member->m_Name;
        ASSERT_EQ(member->m_ValueCount, e.m_Values) << member->m_Name;
        EXPECT_STREQ(member->m_ValueNames[e.m_Values - 1], e.m_Last);
    }
    // These members carry 0x3F84; 0x0B005011 below differs from them only in bit 0x4.
    for (u32 id : {0x0B005010u, 0x0B005014u, 0x0B00501Au, 0x0B00501Fu, 0x0B013005u, 0x0B013006u, 0x0B013015u})
        EXPECT_EQ(GetMemberInfoById(id)->m_Flags, 0x3F84u) << std::hex << id;
    EXPECT_EQ(GetMemberInfoById(0x0B005011)->m_Flags, 0x3F80u);
    EXPECT_EQ(GetMemberInfoById(0x0B005001)->m_Access, u32(kMwAccessRead)) << "the display records are read only";
}

TEST_F(ConfigRecord, a_new_record_takes_every_section_default)
{
    // No reset is called here: construction alone must fill in the values checked below.
    CSystemConfig config;
    EXPECT_EQ(sys_test::S(config.m_Language), "en");
    EXPECT_EQ(config.m_NetworkServerPort, 2350u);
    EXPECT_EQ(config.m_NetworkConnection, 3u);
    // 200 * 1024 * 1024 bytes.
    EXPECT_EQ(config.m_FileTransferMaxCacheSize, 209715200u);
    EXPECT_EQ(config.m_AudioSpeakerConfig, 5u);
    EXPECT_EQ(config.m_InputsDeadZone, 0.05f);
    // A reference, so the checks after SetDisplaySafeDefaults see the new values only if that call
    // updates this same object in place.
    const CSystemConfigDisplay& safe = *config.m_DisplaySafe;
    EXPECT_EQ(safe.m_ColorDepth, 0u);
    EXPECT_EQ(safe.m_Resolution.m_Width, 640u);
    EXPECT_EQ(safe.m_VertexProcess, 2u);
    EXPECT_EQ(safe.m_GpuSyncTimeOut, 50000u);
    EXPECT_EQ(safe.m_Customize, 1u);
    // The safe display already has m_Customize at 1, yet the answer is false: it follows
    // m_Display's flag, and safe mode overrides even that.
    EXPECT_FALSE(config.IsDisplayCustom());
    config.m_Display->m_Customize = 1;
    EXPECT_TRUE(config.IsDisplayCustom());
    config.m_IsSafeMode = 1;
    EXPECT_FALSE(config.IsDisplayCustom());

    config.SetDisplaySafeDefaults(true, CSystemResolution{1024, 768});
    EXPECT_EQ(safe.m_ColorDepth, 1u);
    EXPECT_EQ(safe.m_Resolution.m_Height, 768u);
}

TEST_F(ConfigRecord, sections_reset_alone_and_safe_mode_keeps_the_display)
{
    CSystemConfig config;
    config.m_NetworkProxyLogin = "kept";
    config.m_MasterServerLogin = "kept too";
    // Starts away from the default of 2350, so the reset is visible.
    config.m_NetworkServerPort = 1;
    config.m_IsIgnorePlayerSkins = 1;
    config.SetNetworkDefaults();
    EXPECT_EQ(sys_test::S(config.m_NetworkProxyLogin), "kept");
    EXPECT_EQ(sys_test::S(config.m_MasterServerLogin), "kept too");
    EXPECT_EQ(config.m_NetworkServerPort, 2350u);
    // The network reset must leave this flag alone; SetRkDefaults is the call that clears it.
    EXPECT_EQ(config.m_IsIgnorePlayerSkins, 1u);
    config.SetRkDefaults();
    EXPECT_EQ(config.m_IsIgnorePlayerSkins, 0u);

    config.m_IsSafeMode = 1;
    config.m_Display->m_Resolution = {1920, 1080};
    // With safe mode on, the full reset must leave m_Display untouched, so the width stays 1920
    // instead of falling to the default 800.
    config.SetDefaults();
    EXPECT_EQ(config.m_Display->m_Resolution.m_Width, 1920u);
    config.m_IsSafeMode = 0;
    config.SetDisplayDefaults();
    EXPECT_EQ(config.m_Display->m_Resolution.m_Width, 800u);
}

TEST_F(ConfigRecord, the_language_comes_from_the_registry_else_the_system)
{
    {
        // Must precede the record, since the language is picked during construction. "fr_FR.UTF-8"
        // is cut down to "fr".
        sys_test::ScopedEnv french("LANG", "fr_FR.UTF-8");
        CSystemConfig config;
        EXPECT_EQ(sys_test::S(config.m_Language), "fr");
    }
    // Written only after the first record is gone, so that one had to fall back on LANG while the
    // next finds "de" in the registry.
    ASSERT_TRUE(RegistryWriteString("Language", "de"));
    CSystemConfig config;
    EXPECT_EQ(sys_test::S(config.m_Language), "de");
}
