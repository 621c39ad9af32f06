// The settings file: the default record saved byte for byte under fixed devices (binary and
// text), every written chunk round-tripped with values that are not the defaults, one file per
// chunk of older versions, the protected passwords, and files that must not load.
#include "ConfigTestSupport.h"
#include "KvnTestTree.h"

#include "platform/protect/Protect.h"
#include "system/SystemConfig.h"

#include <functional>
#include <sstream>

using config_test::DeviceProfile;
using config_test::Encoder;

namespace
{

// The display values the defaults derive from the device; everything else of a new record is
// the same on every machine.
struct ExpectedDisplay
{
    // The members are initialised by position in kReferenceDisplay and s_DefaultCases. Shadows
    // come before anisotropy here, as in chunk 0x0B01300D.
    u32 m_ZClip, m_ZClipAuto, m_WaterGeom, m_ShowBackground, m_DisableZBufferRange;
    u32 m_Textures, m_Shader, m_Filtering, m_Shadows, m_Aniso;
};

// A new record's file, value by value from the format: the twelve written chunks in id order,
// the display record's ten inside chunk 0x0B005020.
std::string ExpectedDefaultFile(bool text, const ExpectedDisplay& d)
{
    // The header is followed by the chunks and then by the closing mark that End writes. The same
    // calls build the binary and the text form, so one description of the format serves both.
    Encoder file{text, Encoder::Header(text, 0x0B005000)};
    // The body is filled in an encoder of its own before the frame is written, because the size
    // stands in front of the data. The language chunk shows the frame in binary: id, mark, size 6,
    // then a string length of 4 bytes and the 2 letters.
    const auto chunk = [](Encoder& into, u32 id, const std::function<void(Encoder&)>& fill) {
        Encoder body = into.Body();
        fill(body);
        into.Chunk(id, body);
    };
    chunk(file, 0x0B005008, [](Encoder& b) { b.String("en"); });
    // An empty string is stored as a zero length of 4 bytes, so the six strings make a chunk of 24
    // bytes.
    chunk(file, 0x0B005009, [](Encoder& b) {
        for (int i = 0; i < 6; ++i)
            b.String("");
    });
    chunk(file, 0x0B00500B, [](Encoder& b) {
        b.U32(1); // sea
        b.U32(1); // team mates
        b.U32(1); // stems
        b.U32(1); // boats
    });
    // The slots are login, password, one more string, the registered switch and a number. A Bool
    // takes 4 bytes in binary like a U32, which gives 20 bytes here.
    chunk(file, 0x0B005012, [](Encoder& b) {
        b.String("");
        b.String("");
        b.String("");
        b.Bool(0);
        b.U32(0);
    });
    chunk(file, 0x0B00501D, [](Encoder& b) {
        b.Bool(0);
        b.Bool(0);
    });
    chunk(file, 0x0B00501E, [](Encoder& b) {
        b.U32(0);
        b.U32(1);
        b.U32(1);
        b.U32(1);
        b.Bool(0);
    });
    // A whole display record is nested in this chunk: a switch, ten framed chunks and a closing
    // mark of its own. The data of the ten chunks is 144 bytes and their frames 120, so with 4
    // bytes each for the switch and the mark the size is 272, or 0x110 in the dump.
    chunk(file, 0x0B005020, [&](Encoder& b) {
        b.Bool(0);
        chunk(b, 0x0B013001, [](Encoder& c) {
            c.U32(800);
            c.U32(600);
            c.U32(0);
            c.U32(1);
            c.U32(0);
            c.U32(0);
            c.Bool(0);
            c.Bool(1);
        });
        chunk(b, 0x0B013003, [](Encoder& c) {
            c.Bool(0);
            c.U32(7);
            c.Bool(0);
            c.U32(0);
            c.Bool(0);
            c.Bool(1);
        });
        chunk(b, 0x0B013004, [](Encoder& c) { c.Bool(0); });
        chunk(b, 0x0B013005, [](Encoder& c) { c.Bool(0); });
        // The first two values depend on the device; the 10 is the same on every machine.
        chunk(b, 0x0B013008, [&](Encoder& c) {
            c.U32(d.m_ZClip);
            c.U32(d.m_ZClipAuto);
            c.U32(10);
        });
        chunk(b, 0x0B013009, [&](Encoder& c) {
            c.U32(d.m_WaterGeom);
            c.U32(0);
            c.Bool(0);
            c.Bool(d.m_ShowBackground);
        });
        chunk(b, 0x0B01300A, [](Encoder& c) {
            c.Bool(0);
            c.Bool(0);
        });
        chunk(b, 0x0B01300B, [&](Encoder& c) {
            c.Bool(d.m_DisableZBufferRange);
            c.Float(0.0f);
        });
        // The five quality values come after three fixed ones. The order of these calls is the
        // order in the file, so it may change only together with the stored format.
        chunk(b, 0x0B01300D, [&](Encoder& c) {
            c.U32(1);
            c.Bool(0);
            c.U32(0);
            c.U32(d.m_Textures);
            c.U32(d.m_Shader);
            c.U32(d.m_Filtering);
            c.U32(d.m_Shadows);
            c.U32(d.m_Aniso);
        });
        chunk(b, 0x0B01300E, [](Encoder& c) { c.Bool(0); });
        // This ends the nested record, not the file. Its 4 bytes count in the size of the
        // surrounding chunk, and the file gets its own mark at the end.
        b.End();
    });
    chunk(file, 0x0B005022, [](Encoder& b) {
        b.Float(0.05f);
        b.Float(1.0f);
        b.Bool(0);
        b.Bool(1);
    });
    // The cache limit 209715200 is 200 * 1024 * 1024, which the dump shows in little-endian order
    // as 0000800c.
    chunk(file, 0x0B005023, [](Encoder& b) {
        b.Bool(1);
        b.Bool(1);
        b.U32(209715200);
        b.String("");
    });
    // The proxy switch comes first, then the proxy login, the proxy password and the master server
    // address. The number 2350 is the server port, 2e090000 in the dump, and the closing 3 is the
    // connection.
    chunk(file, 0x0B005024, [](Encoder& b) {
        b.Bool(0);
        b.String("");
        b.String("");
        b.String("");
        b.U32(2350);
        b.U32(0);
        b.Bool(0);
        b.String("");
        b.U32(3);
    });
    chunk(file, 0x0B005025, [](Encoder& b) { b.U32(5); });
    chunk(file, 0x0B005026, [](Encoder& b) {
        b.Bool(1);
        b.Float(1.0f);
        b.Float(1.0f);
        b.U32(1);
        b.U32(0);
        b.U32(0);
        b.Bool(1);
    });
    file.End();
    return file.m_Out;
}

// The settings file of the reference device, as a hand dump gives it (639 bytes).
const char* const kReferenceFileHex =
    "4b564e0600425555450050000b000000000100000000000000"
    "0850000b 50494b53 06000000 02000000 656e"
    "0950000b 50494b53 18000000 000000000000000000000000000000000000000000000000"
    "0b50000b 50494b53 10000000 01000000 01000000 01000000 01000000"
    "1250000b 50494b53 14000000 00000000 00000000 00000000 00000000 00000000"
    "1d50000b 50494b53 08000000 00000000 00000000"
    "1e50000b 50494b53 14000000 00000000 01000000 01000000 01000000 00000000"
    "2050000b 50494b53 10010000 00000000"
    "  0130010b 50494b53 20000000 20030000 58020000 00000000 01000000 00000000 00000000 00000000 01000000"
    "  0330010b 50494b53 18000000 00000000 07000000 00000000 00000000 00000000 01000000"
    "  0430010b 50494b53 04000000 00000000"
    "  0530010b 50494b53 04000000 00000000"
    "  0830010b 50494b53 0c000000 01000000 02000000 0a000000"
    "  0930010b 50494b53 10000000 00000000 00000000 00000000 01000000"
    "  0a30010b 50494b53 08000000 00000000 00000000"
    "  0b30010b 50494b53 08000000 01000000 00000000"
    "  0d30010b 50494b53 20000000 01000000 00000000 00000000 03000000 01000000 03000000 02000000 00000000"
    "  0e30010b 50494b53 04000000 00000000"
    "  01decafa"
    "2250000b 50494b53 10000000 cdcc4c3d 0000803f 00000000 01000000"
    "2350000b 50494b53 10000000 01000000 01000000 0000800c 00000000"
    "2450000b 50494b53 24000000 00000000 00000000 00000000 00000000 2e090000 00000000 00000000 00000000 03000000"
    "2550000b 50494b53 04000000 05000000"
    "2650000b 50494b53 1c000000 01000000 0000803f 0000803f 01000000 00000000 00000000 01000000"
    "01decafa";

// These are the values of the fall-back on shader level 2: clipping in mode 2, filtering 3, shader
// 1, shadows 2, anisotropy 0. The fifth value is 1 because the defaults switch the depth range off
// for this card.
const ExpectedDisplay kReferenceDisplay = {1, 2, 0, 1, 1, 3, 1, 3, 2, 0};

// Devices that take different branches of the defaults, with what each gives.
struct DefaultCase
{
    DeviceProfile m_Device;
    ExpectedDisplay m_Display;
};
// Both version words pack two 16-bit parts, the higher part in the upper half: this one is 6.14,
// and the rows add 10 and the build number.
const u32 kDriver6_14 = 6u << 16 | 14u;
// A member that the automatic choice leaves alone keeps the value the record starts with:
// anisotropy is 1 in the level1 row, and the clipping mode is 1 where clipping is off. The two
// driver rows differ only in the build, 6693 against 6692, and only in the depth range switch.
const DefaultCase s_DefaultCases[] = {
    {config_test::kReferenceDevice, kReferenceDisplay},
    // Shader level 0: found without a table, every figure 0.
    {{"level0", 0x1002, 0x4150, 0, 0, 64}, {0, 1, 0, 1, 0, 0, 0, 1, 1, 1}},
    // No ids: never found; level 3 by the capability table.
    {{"no ids", 0, 0, 3, kGfxFlagDxt, 256}, {0, 1, 1, 1, 0, 3, 2, 3, 2, 1}},
    {{"driver 6693", 0x10DE, 0x0391, 3, kGfxFlagDxt, 256, kDriver6_14, 10u << 16 | 6693u}, {0, 1, 1, 1, 0, 3, 2, 3, 2, 1}},
    {{"driver 6692", 0x10DE, 0x0391, 3, kGfxFlagDxt, 256, kDriver6_14, 10u << 16 | 6692u}, {0, 1, 1, 1, 1, 3, 2, 3, 2, 1}},
    {{"level1", 0x8086, 0x2572, 1, kGfxFlagDxt, 32}, {1, 1, 0, 1, 0, 1, 1, 2, 1, 1}},
    // Without DXT the memory counts a third: 128 MB gives 42.
    {{"no dxt", 0x10DE, 0x0322, 2, kGfxFlagDepthTexture, 128}, {1, 2, 0, 1, 1, 1, 1, 3, 2, 0}},
};

class ConfigFiles : public KvnFiles
{
protected:
    // The scratch folder belongs to the base class, so it exists before this member is built from
    // its path and outlives it.
    config_test::SettingsEnvironment m_Environment{m_Scratch.m_Native};

    void SetUp() override
    {
        // The base set-up has to be called by hand, since this override replaces it.
        KvnFiles::SetUp();
        config_test::SetDevice(config_test::kReferenceDevice);
    }
};

// Sixteen bytes go on a line, so a failed comparison shows the differing line and with it the
// offset in the file.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The cast to u8 matters where char is signed: the byte 0xFA would otherwise widen to
        // fffffffa and be cut short by the buffer, which has room for the two digits and the
        // terminator.
        std::snprintf(pair, sizeof pair, "%02x", unsigned(u8(bytes[i])));
        out += pair;
        out += (i % 16 == 15) ? "\n" : " ";
    }
    return out;
}

} // namespace

TEST_F(ConfigFiles, the_default_record_of_the_reference_device_is_the_hand_dumped_file)
{
    CKvnNodRef config(new CSystemConfig);
    ASSERT_EQ(Save(u"Default.SystemConfig.Kvn", config.m_Nod), 1u);
    const std::string bytes = Bytes("Default.SystemConfig.Kvn");
    // The size adds up as 25 bytes of header, 12 frames of 12 bytes, 466 bytes of chunk data and 4
    // bytes of closing mark.
    EXPECT_EQ(bytes.size(), 639u);
    EXPECT_EQ(Hex(bytes), Hex(KvnBin(kReferenceFileHex))) << "a first save with flags 0 is binary";
    // The hand dump and the encoder are two separate descriptions of the same file. Their
    // agreement here is what lets the next test rely on the encoder alone for the other devices.
    EXPECT_EQ(bytes, ExpectedDefaultFile(false, kReferenceDisplay));
}

TEST_F(ConfigFiles, default_records_under_each_device_are_the_files_the_format_gives)
{
    for (const DefaultCase& row : s_DefaultCases)
    {
        SCOPED_TRACE(row.m_Device.m_Name);
        // The device has to be set before the record is made, because a new record takes its
        // display values from the device at that moment.
        config_test::SetDevice(row.m_Device);
        CKvnNodRef config(new CSystemConfig);
        for (const bool text : {false, true})
        {
            const std::u16string name = text ? u"Text.SystemConfig.Kvn" : u"Binary.SystemConfig.Kvn";
            // Both names are used again for every device, and what a save does depends on the file
            // it finds: one with equal content is left alone. Removing the old file makes each
            // save a first save.
            std::filesystem::remove(Native(text ? "Text.SystemConfig.Kvn" : "Binary.SystemConfig.Kvn"));
            FreshTree();
            ASSERT_EQ(Save(name, config.m_Nod, text ? u32(kKvnSaveText) : 0u), 1u);
            const std::string bytes = Bytes(text ? "Text.SystemConfig.Kvn" : "Binary.SystemConfig.Kvn");
            EXPECT_EQ(bytes, ExpectedDefaultFile(text, row.m_Display)) << (text ? "text" : "binary");

            // Loaded on the same machine, it saves to the same bytes: the file is left alone.
            FreshTree();
            CKvnNodRef loaded;
            ASSERT_EQ(Load(name, loaded), 1u);
            ASSERT_NE(loaded.m_Nod, nullptr);
            ASSERT_EQ(loaded.m_Nod->GetClassId(), kSystemClassId_CSystemConfig);
            // The log is emptied here so that the line looked for below can only come from the
            // second save.
            TakeKvnLog();
            // No form is asked for here, yet the text file counts as unchanged too, so the save is
            // compared in the form the file already has.
            ASSERT_EQ(Save(name, loaded.m_Nod), 1u);
            EXPECT_NE(TakeKvnLog().find("no change detected"), std::string::npos);
        }
    }
    // The binary size is checked against the dump; this fixed number does the same for the text
    // form, which has no dump.
    EXPECT_EQ(ExpectedDefaultFile(true, kReferenceDisplay).size(), 989u);
}

/*
================
Round trip
================
*/

namespace
{

// Every stored value of a record, one per line.
std::string Describe(const CSystemConfig& c)
{
    // The round trip compares records through this text, so a member missing here can change on
    // its way through a file without a failure. A newly stored member belongs both here and in
    // SetNonDefaults.
    std::ostringstream s;
    s << sys_test::S(c.m_Language) << ' ' << c.m_CarriedValue;
    for (const CClassicString& carried : c.m_CarriedStrings)
        s << " [" << sys_test::S(carried) << ']';
    s << '\n'
      << c.m_IsSafeMode << ' ' << c.m_NetworkUseProxy << ' ' << sys_test::S(c.m_NetworkProxyLogin) << ' '
      << sys_test::S(c.m_NetworkProxyPassword) << ' ' << sys_test::S(c.m_NetworkMasterServerAddress) << ' '
      << c.m_NetworkServerPort << ' ' << c.m_NetworkClientPort << ' ' << c.m_NetworkForceUseLocalAddress << ' '
      << sys_test::S(c.m_NetworkForceServerAddress) << ' ' << c.m_NetworkConnection << '\n'
      << sys_test::S(c.m_MasterServerLogin) << ' ' << sys_test::S(c.m_MasterServerPassword) << ' '
      << c.m_MasterServerIsRegistred << '\n'
      << c.m_FileTransferEnableDownload << ' ' << c.m_FileTransferEnableUpload << ' '
      << c.m_FileTransferMaxCacheSize << ' ' << sys_test::S(c.m_FileTransferAutoUpdateDBUrl) << '\n'
      << c.m_IsIgnorePlayerSkins << ' ' << c.m_IsSkipRollingDemo << ' ' << c.m_Hul5SeaQuality << ' '
      << c.m_Hul5BoatQuality << ' ' << c.m_Hul5TeamMate << ' ' << c.m_Hul5Stem << ' ' << c.m_RkCarQuality << ' '
      << c.m_RkCarSmoke << ' ' << c.m_RkCarProjector << ' ' << c.m_RkOpponents << ' ' << c.m_RkOpponentShadows << '\n'
      << c.m_AudioEnabled << ' ' << c.m_AudioSoundVolume << ' ' << c.m_AudioMusicVolume << ' '
      << c.m_AudioGlobalQuality << ' ' << c.m_AudioAcceleration << ' ' << c.m_AudioQuality3d << ' '
      << c.m_AudioUseEAX << ' ' << c.m_AudioSpeakerConfig << '\n'
      << c.m_InputsDeadZone << ' ' << c.m_InputsSensitivity << ' ' << c.m_InputsAlternateMethod << ' '
      << c.m_InputsFreezeUnusedAxes << '\n';
    const CSystemConfigDisplay& d = *c.m_Display;
    s << d.m_Resolution.m_Width << 'x' << d.m_Resolution.m_Height << ' ' << d.m_WindowSizeIndex << ' '
      << d.m_FullScreen << ' ' << d.m_RefreshRate << ' ' << d.m_VSync << ' ' << d.m_AutoScale << ' ' << d.m_Customize
      << ' ' << d.m_Preset << ' ' << d.m_ColorDepth << ' ' << d.m_Antialiasing << ' ' << d.m_ShaderQuality << ' '
      << d.m_TexturesQuality << ' ' << d.m_MaxFiltering << ' ' << d.m_AnisoQuality << ' ' << d.m_ZClip << ' '
      << d.m_ZClipAuto << ' ' << d.m_ZClipNbBlock << ' ' << d.m_WaterGeom << ' ' << d.m_WaterComplex << ' '
      << d.m_PostFxEnable << ' ' << d.m_ForceFxColors << ' ' << d.m_ForceFxMotionBlur << ' ' << d.m_ShowBackground
      << ' ' << d.m_Shadows << ' ' << d.m_GpuSync << ' ' << d.m_GpuSyncTimeOut << ' ' << d.m_VertexProcess << ' '
      << d.m_DisableShadowBuffer << ' ' << d.m_EmulateCursorGDI << ' ' << d.m_OptimizePartialDynaGeom << ' '
      << d.m_IgnoreDriverCrashes << ' ' << d.m_DisableColorWriteMask << ' ' << d.m_DisableZBufferRange << ' '
      << d.m_EnableFullscreenGDI << ' ' << d.m_AgpUseFactor << '\n';
    return s.str();
}

// Every stored value away from its default (the display edited by hand, post effects on so the
// forced flags stay).
void SetNonDefaults(CSystemConfig& c)
{
    c.m_Language = "fr";
    c.m_CarriedValue = 77;
    // Each string carries its own index, so two that change places on the way through the file
    // make the descriptions differ.
    for (u32 i = 0; i < kConfigCarriedStringCount; ++i)
        c.m_CarriedStrings[i] = std::string("carried " + std::to_string(i)).c_str();
    c.m_NetworkUseProxy = 1;
    c.m_NetworkProxyLogin = "proxy user";
    // Both passwords contain the word "secret", which the round trip searches for in the written
    // image. If the word changes here, that search has to change with it.
    c.m_NetworkProxyPassword = "proxy secret";
    c.m_NetworkMasterServerAddress = "master.example";
    c.m_NetworkServerPort = 2360;
    c.m_NetworkClientPort = 2361;
    c.m_NetworkForceUseLocalAddress = 1;
    c.m_NetworkForceServerAddress = "10.0.0.2";
    c.m_NetworkConnection = 18;
    c.m_MasterServerLogin = "player";
    c.m_MasterServerPassword = "account secret";
    c.m_MasterServerIsRegistred = 1;
    c.m_FileTransferEnableDownload = 0;
    c.m_FileTransferEnableUpload = 0;
    c.m_FileTransferMaxCacheSize = 12345;
    c.m_FileTransferAutoUpdateDBUrl = "http://db.example/x";
    c.m_IsIgnorePlayerSkins = 1;
    c.m_IsSkipRollingDemo = 1;
    c.m_Hul5SeaQuality = 3;
    c.m_Hul5BoatQuality = 2;
    c.m_Hul5TeamMate = 0;
    c.m_Hul5Stem = 2;
    c.m_RkCarQuality = 1;
    c.m_RkCarSmoke = 0;
    c.m_RkCarProjector = 2;
    c.m_RkOpponents = 0;
    c.m_RkOpponentShadows = 1;
    c.m_AudioEnabled = 0;
    // The fractions used in this record, such as 0.25, 0.75 and 4.5, are exact in binary and short
    // in decimal, so the text form gives back the same number.
    c.m_AudioSoundVolume = 0.25f;
    c.m_AudioMusicVolume = 0.75f;
    c.m_AudioGlobalQuality = 2;
    c.m_AudioAcceleration = 1;
    c.m_AudioQuality3d = 2;
    c.m_AudioUseEAX = 0;
    c.m_AudioSpeakerConfig = 11;
    c.m_InputsDeadZone = 0.5f;
    c.m_InputsSensitivity = 4.5f;
    c.m_InputsAlternateMethod = 1;
    c.m_InputsFreezeUnusedAxes = 0;
    CSystemConfigDisplay& d = *c.m_Display;
    d.m_Resolution = {1280, 1024};
    d.m_WindowSizeIndex = 2;
    d.m_FullScreen = 0;
    d.m_RefreshRate = 85;
    d.m_VSync = 1;
    d.m_AutoScale = 2;
    // Only customised with preset 0 lets the hand-made quality values survive a load. With 0 here
    // the automatic choice would be made again, and with a preset from 1 to 5 its values would
    // replace the ones below.
    d.m_Customize = 1;
    d.m_Preset = 0;
    d.m_ColorDepth = 0;
    d.m_Antialiasing = 3;
    d.m_ShaderQuality = 2;
    d.m_TexturesQuality = 1;
    d.m_MaxFiltering = 2;
    d.m_AnisoQuality = 3;
    d.m_ZClip = 2;
    d.m_ZClipAuto = 0;
    d.m_ZClipNbBlock = 33;
    d.m_WaterGeom = 0;
    d.m_WaterComplex = 1;
    d.m_PostFxEnable = 1;
    d.m_ForceFxColors = 1;
    d.m_ForceFxMotionBlur = 1;
    d.m_ShowBackground = 0;
    // No preset and no automatic rule in these tests gives shadows above 3, so a 4 read back must
    // come from the file.
    d.m_Shadows = 4;
    d.m_GpuSync = 2;
    d.m_VertexProcess = 1;
    d.m_DisableShadowBuffer = 1;
    d.m_EmulateCursorGDI = 1;
    d.m_OptimizePartialDynaGeom = 1;
    d.m_IgnoreDriverCrashes = 0;
    d.m_DisableColorWriteMask = 1;
    d.m_DisableZBufferRange = 1;
    d.m_EnableFullscreenGDI = 1;
    d.m_AgpUseFactor = 0.5f;
}

} // namespace

TEST_F(ConfigFiles, every_written_chunk_carries_its_values_back_in_both_forms)
{
    CKvnNodRef config(new CSystemConfig);
    CSystemConfig& original = *static_cast<CSystemConfig*>(config.m_Nod);
    SetNonDefaults(original);
    const std::string described = Describe(original);
    // The four passes are plain binary, text, compressed binary and compressed text, all written
    // from the same record.
    for (const u32 flags : {0u, u32(kKvnSaveText), u32(kKvnSaveCompressed), u32(kKvnSaveText | kKvnSaveCompressed)})
    {
        SCOPED_TRACE(flags);
        const std::string image = KvnWriteImage(config.m_Nod, flags);
        EXPECT_EQ(image.find("secret"), std::string::npos) << "passwords are stored protected";
        CKvnNodRef loaded(KvnReadImage(image));
        // KvnReadImage returns a node with one reference for the caller and the holder adds
        // another, so the first is given back here. The null test is needed because the assertion
        // comes only afterwards.
        if (loaded.m_Nod)
            loaded.m_Nod->Release(); // the holder took its own
        ASSERT_NE(loaded.m_Nod, nullptr);
        const CSystemConfig& back = *static_cast<CSystemConfig*>(loaded.m_Nod);
        EXPECT_EQ(Describe(back), described);
        // The safe display is a second display record beside the one in the file. After a load it
        // must still have the value that a new settings record gives it.
        EXPECT_EQ(back.m_DisplaySafe->m_GpuSyncTimeOut, 50000u) << "the safe display is never stored";
        // This equality is what allows a save without changes to leave a file alone: if a password
        // were protected anew with another result, each save would look like a change.
        EXPECT_EQ(KvnWriteImage(loaded.m_Nod, flags), image) << "unchanged passwords keep their protected text";
    }
}

TEST_F(ConfigFiles, the_login_is_logged_after_its_chunk_in_both_directions)
{
    std::ostringstream secondary;
    CClassicLog::Get().m_Fourth = &secondary;
    CKvnNodRef config(new CSystemConfig);
    static_cast<CSystemConfig*>(config.m_Nod)->m_MasterServerLogin = "player";
    static_cast<CSystemConfig*>(config.m_Nod)->m_MasterServerPassword = "hidden words";
    const std::string image = KvnWriteImage(config.m_Nod, 0);
    CKvnNodRef loaded(KvnReadImage(image));
    loaded.m_Nod->Release();
    // The stream is local and the log holds a pointer to it, so the pointer is cleared before the
    // stream goes out of scope.
    CClassicLog::Get().m_Fourth = nullptr;
    // The line may arrive in either of the two logs, so both are joined before counting.
    const std::string log = secondary.str() + TakeKvnLog();
    size_t count = 0;
    for (size_t at = log.find("[Sys] Login = player\r\n"); at != std::string::npos; at = log.find("[Sys] Login = player", at + 1))
        ++count;
    // One line comes from writing the image and one from reading it back.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(log.find("hidden"), std::string::npos) << "no password is logged";
}

/*
================
Passwords
================
*/

TEST_F(ConfigFiles, a_plain_password_of_an_older_file_loads_and_is_protected_on_the_next_save)
{
    // Despite its name, this encoder holds the whole file from header to closing mark; the
    // variable named chunk is the body of its single chunk.
    Encoder body{false, Encoder::Header(false, 0x0B005000)};
    Encoder chunk = body.Body();
    chunk.String("player");
    // The text stands in the password slot without the marker of the protector, as an older file
    // has it. The chunk id is the one still written today, so only the marker tells the two kinds
    // apart.
    chunk.String("plain words");
    chunk.String("");
    chunk.Bool(1);
    chunk.U32(0);
    body.Chunk(0x0B005012, chunk);
    body.End();
    sys_test::WriteText(Native("Old.SystemConfig.Kvn"), body.m_Out);

    CKvnNodRef loaded;
    ASSERT_EQ(Load(u"Old.SystemConfig.Kvn", loaded), 1u);
    CSystemConfig& config = *static_cast<CSystemConfig*>(loaded.m_Nod);
    EXPECT_EQ(sys_test::S(config.m_MasterServerPassword), "plain words");
    // The record has not been edited since the load, yet the save must rewrite the file, because
    // the protected text differs from the plain text it holds.
    ASSERT_EQ(Save(u"Old.SystemConfig.Kvn", loaded.m_Nod), 1u);
    const std::string saved = Bytes("Old.SystemConfig.Kvn");
    EXPECT_EQ(saved.find("plain words"), std::string::npos);
    EXPECT_NE(saved.find(platform::PasswordProtector::kMarker), std::string::npos);

    // Another user's key cannot read it: the password is empty, the warning shows no value.
    FreshTree();
    // The key is looked for below this folder, so pointing the variable at another one has the
    // effect of a different user. The setting lasts to the end of the test unless the later one
    // covers it.
    sys_test::ScopedEnv otherUser("XDG_DATA_HOME", m_Scratch.N("other-data"));
    // Drops what the earlier loads and saves logged, so the warning checked below belongs to the
    // next load.
    TakeKvnLog();
    CKvnNodRef again;
    ASSERT_EQ(Load(u"Old.SystemConfig.Kvn", again), 1u);
    // An unreadable password costs only its own value: the load above still returned 1 and gave a
    // record.
    EXPECT_EQ(sys_test::S(static_cast<CSystemConfig*>(again.m_Nod)->m_MasterServerPassword), "");
    const std::string log = TakeKvnLog();
    EXPECT_NE(log.find("[Sys] WARNING : a stored password cannot be read"), std::string::npos);
    EXPECT_EQ(log.find("plain words"), std::string::npos);

    // Without a key to be had, a password is never written in the clear: its slot stays empty.
    sys_test::WriteText(m_Scratch.N("not-a-folder"), "x");
    // The path names a plain file, so no folder and no key can be made below it. This object is
    // destroyed before otherUser, which puts the two settings back in the right order.
    sys_test::ScopedEnv noKey("XDG_DATA_HOME", m_Scratch.N("not-a-folder"));
    static_cast<CSystemConfig*>(again.m_Nod)->m_NetworkProxyPassword = "proxy words";
    // The save still reports success although one password could not be protected. Only that slot
    // is left empty, and the warning tells of it.
    ASSERT_EQ(Save(u"Old.SystemConfig.Kvn", again.m_Nod), 1u);
    EXPECT_EQ(Bytes("Old.SystemConfig.Kvn").find("proxy words"), std::string::npos);
    EXPECT_NE(TakeKvnLog().find("[Sys] WARNING : a password could not be protected"), std::string::npos);
}

/*
================
Chunks of older versions
================
*/

namespace
{

// Writes the data of one chunk, or a series of chunks, into the encoder it is given.
typedef std::function<void(Encoder&)> Fill;
typedef std::function<void(const CSystemConfig&)> Check;

// A chunk of the settings record, framed.
void Chunk(Encoder& into, u32 id, const Fill& fill)
{
    // As in the default file, the data is complete before the frame is written, since its size
    // comes first.
    Encoder body = into.Body();
    fill(body);
    into.Chunk(id, body);
}

// Chunk 0x0B005020 holding these display chunks.
void DisplayChunks(Encoder& into, const Fill& fill)
{
    // The layout is the one of the current file, with the switch in front and the record's own
    // closing mark behind, so only the chunks inside are old.
    Chunk(into, 0x0B005020, [&](Encoder& b) {
        b.Bool(0);
        fill(b);
        b.End();
    });
}

// The display block of the older chunks: width, height, [window index], textures, colour,
// shader, antialiasing, refresh, vsync, full screen, filtering, shadows, level.
void DisplayBlock(Encoder& e, bool windowIndex, u32 level)
{
    // The quality values are chosen to show whether the level replaced them. With level 1 preset 2
    // takes over, so textures go from 2 to 1, shader from 2 to 1 and shadows from 3 to 1. With
    // level 4 the values written here stay.
    e.U32(1024);
    e.U32(768);
    // Only the later block layouts have this value. Leaving it out or in for the wrong chunk would
    // shift every value after it by one.
    if (windowIndex)
        e.U32(3);
    e.U32(2);  // textures
    e.U32(0);  // 16 bits
    e.U32(2);  // shader
    e.U32(2);  // antialiasing 4x
    e.U32(75); // Hz
    e.Bool(1);
    e.Bool(0);
    e.U32(2);  // trilinear
    e.U32(3);  // high
    e.U32(level);
}

// These three values follow the block in the chunks from 0x0B005014 on and land in the shadow
// buffer switch, the GPU sync and the emulated cursor, as ExpectShadowTail checks.
void ShadowTail(Encoder& e)
{
    e.Bool(1);
    e.U32(3);
    e.Bool(1);
}

// The older chunks keep the account login, password and registered value in front of the network
// settings or in a chunk with them; here the account strings come first and the switch after them
// is the use of the proxy.
void LegacyNetwork(Encoder& e)
{
    e.String("player");
    e.String("pw");
    e.Bool(1);
    e.String("proxy");
    e.String("ppw");
    e.String("ms.example");
    e.U32(2351);
    e.U32(2352);
    e.Bool(1);
    e.String("1.2.3.4");
}

void ExpectLegacyNetwork(const CSystemConfig& c)
{
    EXPECT_EQ(sys_test::S(c.m_MasterServerLogin), "player");
    EXPECT_EQ(sys_test::S(c.m_MasterServerPassword), "pw");
    EXPECT_EQ(c.m_NetworkUseProxy, 1u);
    EXPECT_EQ(sys_test::S(c.m_NetworkProxyLogin), "proxy");
    EXPECT_EQ(sys_test::S(c.m_NetworkProxyPassword), "ppw");
    EXPECT_EQ(sys_test::S(c.m_NetworkMasterServerAddress), "ms.example");
    EXPECT_EQ(c.m_NetworkServerPort, 2351u);
    EXPECT_EQ(c.m_NetworkClientPort, 2352u);
    EXPECT_EQ(c.m_NetworkForceUseLocalAddress, 1u);
    EXPECT_EQ(sys_test::S(c.m_NetworkForceServerAddress), "1.2.3.4");
}

// Checks only the values that no quality level touches. Antialiasing is left to the rows because
// some chunks drop it and others keep it. A chunk without a window index is expected to leave 0.
void ExpectBlock(const CSystemConfigDisplay& d, u32 windowIndex)
{
    EXPECT_EQ(d.m_Resolution.m_Width, 1024u);
    EXPECT_EQ(d.m_Resolution.m_Height, 768u);
    EXPECT_EQ(d.m_WindowSizeIndex, windowIndex);
    EXPECT_EQ(d.m_ColorDepth, 0u);
    EXPECT_EQ(d.m_RefreshRate, 75u);
    EXPECT_EQ(d.m_VSync, 1u);
    EXPECT_EQ(d.m_FullScreen, 0u);
}

// The level applied: 1 is preset Low.
void ExpectLowPreset(const CSystemConfigDisplay& d)
{
    // Level 1 maps to preset 2, one higher, because preset 0 means none. The four quality values
    // are those of that preset and not those of DisplayBlock.
    EXPECT_EQ(d.m_Customize, 1u);
    EXPECT_EQ(d.m_Preset, 2u);
    EXPECT_EQ(d.m_TexturesQuality, 1u);
    EXPECT_EQ(d.m_ShaderQuality, 1u);
    EXPECT_EQ(d.m_MaxFiltering, 2u);
    EXPECT_EQ(d.m_Shadows, 1u);
}

void ExpectShadowTail(const CSystemConfigDisplay& d)
{
    EXPECT_EQ(d.m_DisableShadowBuffer, 1u);
    EXPECT_EQ(d.m_GpuSync, 3u);
    EXPECT_EQ(d.m_EmulateCursorGDI, 1u);
}

// The four values of chunk 0x0B005011, then for the written chunk's form the shadows switch.
void RkValues(Encoder& e, u32 quality, u32 opponents)
{
    // The order is car quality, smoke, projector and opponents. The fixed 0 and 2 in the middle
    // are the smoke and projector values that the rows check.
    e.U32(quality);
    e.U32(0);
    e.U32(2);
    e.U32(opponents);
}

void RkChunk(Encoder& e, u32 quality, u32 opponents)
{
    RkValues(e, quality, opponents);
    e.Bool(1);
}

// One older file and what must be found in the record after loading it. The name goes into the
// trace, so a failure in the shared loop tells which row it belongs to.
struct LegacyCase
{
    const char* m_Name;
    Fill m_Body;                          // the chunks of the file
    Check m_Check;
};

// Each row is loaded as a file of its own into a new record, so a member that its chunks do not
// write is expected at its default. Where a row has two chunks, the first moves members away from
// their defaults to make visible what the second writes or resets.
const LegacyCase s_LegacyCases[] = {
    {"0x0B005000 resolution index past the table",
     [](Encoder& e) {
         // The first value is an index into a table of resolutions, not a width. The index 7 lies
         // past the table and must give 1600x1200.
         Chunk(e, 0x0B005000, [](Encoder& c) {
             c.U32(7);
             c.U32(2);
             c.U32(0);
             c.U32(1);
             c.U32(3);
             c.U32(60);
             c.Bool(1);
             c.Bool(0);
             c.U32(2);
             c.U32(3);
         });
     },
     [](const CSystemConfig& c) {
         const CSystemConfigDisplay& d = *c.m_Display;
         EXPECT_EQ(d.m_Resolution.m_Width, 1600u);
         EXPECT_EQ(d.m_Resolution.m_Height, 1200u);
         EXPECT_EQ(d.m_Antialiasing, 0u);
         EXPECT_EQ(d.m_ColorDepth, 0u);
         EXPECT_EQ(d.m_RefreshRate, 60u);
         EXPECT_EQ(d.m_VSync, 1u);
         EXPECT_EQ(d.m_FullScreen, 0u);
     }},
    {"0x0B005001", [](Encoder& e) { Chunk(e, 0x0B005001, LegacyNetwork); }, ExpectLegacyNetwork},
    {"0x0B005002 dropped, the next chunk read",
     [](Encoder& e) {
         // The content of this chunk lands nowhere. The chunk after it is there to prove that the
         // reader skipped exactly the framed size and found the next id.
         Chunk(e, 0x0B005002, [](Encoder& c) { c.String("anything"); });
         Chunk(e, 0x0B00500C, [](Encoder& c) { c.Bool(1); });
     },
     [](const CSystemConfig& c) { EXPECT_EQ(c.m_IsIgnorePlayerSkins, 1u); }},
    {"0x0B005004",
     [](Encoder& e) {
         Chunk(e, 0x0B005004, [](Encoder& c) {
             c.Bool(0);
             c.Float(0.5f);
             c.Float(0.25f);
             c.U32(2);
             c.U32(1);
             c.Bool(0);
             c.U32(9);
             c.U32(9);
             c.U32(9);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_AudioEnabled, 0u);
         EXPECT_EQ(c.m_AudioSoundVolume, 0.5f);
         EXPECT_EQ(c.m_AudioMusicVolume, 0.25f);
         EXPECT_EQ(c.m_AudioAcceleration, 2u);
         EXPECT_EQ(c.m_AudioQuality3d, 1u);
         EXPECT_EQ(c.m_AudioUseEAX, 0u);
         // The three closing values of 9 are read past and dropped. The global quality keeps its
         // default of 1.
         EXPECT_EQ(c.m_AudioGlobalQuality, 1u);
     }},
    {"0x0B005005",
     [](Encoder& e) {
         Chunk(e, 0x0B005005, [](Encoder& c) {
             c.U32(3);
             c.U32(2);
             c.U32(0);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_Hul5SeaQuality, 3u);
         EXPECT_EQ(c.m_Hul5TeamMate, 2u);
         EXPECT_EQ(c.m_Hul5Stem, 0u);
         // The chunk holds only sea, team mates and stems; the boats came later and keep their
         // default.
         EXPECT_EQ(c.m_Hul5BoatQuality, 1u);
     }},
    {"0x0B005006 level 1",
     [](Encoder& e) { Chunk(e, 0x0B005006, [](Encoder& c) { DisplayBlock(c, false, 1); }); },
     [](const CSystemConfig& c) {
         ExpectBlock(*c.m_Display, 0);
         ExpectLowPreset(*c.m_Display);
         // The block says 2, but this chunk drops its antialiasing. From 0x0B005016 on the value
         // is kept.
         EXPECT_EQ(c.m_Display->m_Antialiasing, 0u);
     }},
    {"0x0B005007",
     [](Encoder& e) {
         Chunk(e, 0x0B005007, [](Encoder& c) {
             c.String("player");
             c.String("pw");
             c.String("dropped");
             c.Bool(1);
             // Eight raw bytes are appended directly, which works because the file is binary. The
             // explicit length takes the literal as exactly eight bytes, and none of the checked
             // members comes from them.
             c.m_Out += std::string("\xD5\x07\x0C\x0F\x77\xDF\xCF\x07", 8);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(sys_test::S(c.m_MasterServerLogin), "player");
         EXPECT_EQ(sys_test::S(c.m_MasterServerPassword), "pw");
         EXPECT_EQ(c.m_MasterServerIsRegistred, 1u);
     }},
    {"0x0B00500A level 4 keeps the values",
     [](Encoder& e) {
         Chunk(e, 0x0B00500A, [](Encoder& c) {
             DisplayBlock(c, false, 4);
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) {
         const CSystemConfigDisplay& d = *c.m_Display;
         ExpectBlock(d, 0);
         EXPECT_EQ(d.m_Customize, 1u);
         // Level 4 means customised without a preset, so the values of the block stay: textures 2,
         // shader 2 and shadows 3, where a preset would have replaced them.
         EXPECT_EQ(d.m_Preset, 0u);
         EXPECT_EQ(d.m_TexturesQuality, 2u);
         EXPECT_EQ(d.m_ShaderQuality, 2u);
         EXPECT_EQ(d.m_MaxFiltering, 2u);
         EXPECT_EQ(d.m_Shadows, 3u);
         EXPECT_EQ(d.m_Antialiasing, 0u);
         EXPECT_EQ(d.m_DisableShadowBuffer, 1u);
     }},
    {"0x0B00500D",
     [](Encoder& e) {
         Chunk(e, 0x0B00500D, [](Encoder& c) {
             LegacyNetwork(c);
             c.U32(18);
         });
     },
     [](const CSystemConfig& c) {
         ExpectLegacyNetwork(c);
         EXPECT_EQ(c.m_NetworkConnection, 18u);
     }},
    {"0x0B00500E lowers the car quality",
     [](Encoder& e) {
         // Sets quality and opponents to 0 first. The following chunk must then raise the quality
         // to 1, which is its own 2 less one, and put the opponents back to 1. Its last value, 9,
         // is dropped.
         Chunk(e, 0x0B005011, [](Encoder& c) { RkValues(c, 0, 0); });
         Chunk(e, 0x0B00500E, [](Encoder& c) {
             c.U32(2);
             c.U32(0);
             c.U32(9);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_RkCarQuality, 1u);
         EXPECT_EQ(c.m_RkCarSmoke, 0u);
         EXPECT_EQ(c.m_RkOpponents, 1u);
     }},
    {"0x0B00500E keeps quality 0",
     [](Encoder& e) {
         // The lowering by one has to stop at 0, because the value is unsigned and would otherwise
         // wrap to 4294967295.
         Chunk(e, 0x0B00500E, [](Encoder& c) {
             c.U32(0);
             c.U32(1);
             c.U32(9);
         });
     },
     [](const CSystemConfig& c) { EXPECT_EQ(c.m_RkCarQuality, 0u); }},
    {"0x0B00500F",
     [](Encoder& e) {
         // Gives all four inputs values away from their defaults. The older chunk has only the
         // first two, and reading it must also set the other two back to 0 and 1.
         Chunk(e, 0x0B005022, [](Encoder& c) {
             c.Float(0.1f);
             c.Float(2.0f);
             c.Bool(1);
             c.Bool(0);
         });
         Chunk(e, 0x0B00500F, [](Encoder& c) {
             c.Float(0.2f);
             c.Float(3.0f);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_InputsDeadZone, 0.2f);
         EXPECT_EQ(c.m_InputsSensitivity, 3.0f);
         EXPECT_EQ(c.m_InputsAlternateMethod, 0u);
         EXPECT_EQ(c.m_InputsFreezeUnusedAxes, 1u);
     }},
    {"0x0B005010",
     [](Encoder& e) {
         Chunk(e, 0x0B005011, [](Encoder& c) { RkValues(c, 0, 0); });
         // Unlike 0x0B00500E, this chunk stores its quality as it is, so 1 stays 1. The fourth
         // value is dropped and the opponents return to 1 from the 0 set before.
         Chunk(e, 0x0B005010, [](Encoder& c) {
             c.U32(1);
             c.U32(0);
             c.U32(2);
             c.U32(9);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_RkCarQuality, 1u);
         EXPECT_EQ(c.m_RkCarProjector, 2u);
         EXPECT_EQ(c.m_RkOpponents, 1u);
     }},
    {"0x0B005011",
     [](Encoder& e) {
         Chunk(e, 0x0B005011, [](Encoder& c) {
             c.U32(1);
             c.U32(0);
             c.U32(2);
             c.U32(0);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_RkCarQuality, 1u);
         EXPECT_EQ(c.m_RkCarSmoke, 0u);
         EXPECT_EQ(c.m_RkCarProjector, 2u);
         EXPECT_EQ(c.m_RkOpponents, 0u);
     }},
    {"0x0B005013", [](Encoder& e) { Chunk(e, 0x0B005013, [](Encoder& c) { RkChunk(c, 1, 0); }); },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_RkCarQuality, 1u);
         EXPECT_EQ(c.m_RkOpponents, 0u);
         // The fifth value, absent from 0x0B005011, is the switch for the opponents' shadows. The
         // default is 0, so the 1 must come from the chunk.
         EXPECT_EQ(c.m_RkOpponentShadows, 1u);
     }},
    {"0x0B005015 over 0x0B005014 over 0x0B00500A",
     [](Encoder& e) {
         Chunk(e, 0x0B005015, [](Encoder& c) {
             DisplayBlock(c, false, 1);
             c.Bool(1);
             c.U32(3);
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) {
         ExpectBlock(*c.m_Display, 0);
         ExpectLowPreset(*c.m_Display);
         ExpectShadowTail(*c.m_Display);
     }},
    {"0x0B005016 keeps the antialiasing",
     [](Encoder& e) {
         Chunk(e, 0x0B005016, [](Encoder& c) {
             DisplayBlock(c, false, 1);
             ShadowTail(c);
         });
     },
     [](const CSystemConfig& c) {
         ExpectLowPreset(*c.m_Display);
         ExpectShadowTail(*c.m_Display);
         // This is the first row where the antialiasing of the block reaches the record.
         EXPECT_EQ(c.m_Display->m_Antialiasing, 2u);
     }},
    {"0x0B005017 with the window size",
     [](Encoder& e) {
         Chunk(e, 0x0B005017, [](Encoder& c) {
             DisplayBlock(c, true, 1);
             ShadowTail(c);
         });
     },
     [](const CSystemConfig& c) {
         ExpectBlock(*c.m_Display, 3);
         ExpectLowPreset(*c.m_Display);
         ExpectShadowTail(*c.m_Display);
     }},
    {"0x0B005018 software vertices",
     [](Encoder& e) {
         Chunk(e, 0x0B005018, [](Encoder& c) {
             DisplayBlock(c, true, 1);
             ShadowTail(c);
             // The software switch is a plain yes or no here and becomes vertex processing 2. The
             // next chunk stores the number itself, so there a 1 stays 1.
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) {
         ExpectBlock(*c.m_Display, 3);
         EXPECT_EQ(c.m_Display->m_VertexProcess, 2u);
     }},
    {"0x0B005019 with a level for the automatic choice",
     [](Encoder& e) {
         Chunk(e, 0x0B005019, [](Encoder& c) {
             // A level of 9 is past the customised level 4 and so gives the automatic choice,
             // which replaces the quality values of the block.
             DisplayBlock(c, true, 9);
             ShadowTail(c);
             c.U32(1);
         });
     },
     [](const CSystemConfig& c) {
         const CSystemConfigDisplay& d = *c.m_Display;
         EXPECT_EQ(d.m_VertexProcess, 1u);
         EXPECT_EQ(d.m_Customize, 0u);
         EXPECT_EQ(d.m_ZClipAuto, 2u) << "the shader-level table of the reference device";
     }},
    {"0x0B00501A",
     [](Encoder& e) {
         Chunk(e, 0x0B00501A, [](Encoder& c) {
             LegacyNetwork(c);
             c.U32(4);
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) {
         ExpectLegacyNetwork(c);
         EXPECT_EQ(c.m_NetworkConnection, 4u);
     }},
    {"0x0B00501B drops the partial geometry switch",
     [](Encoder& e) {
         Chunk(e, 0x0B00501B, [](Encoder& c) {
             RkChunk(c, 1, 0);
             // The switch is present in the file but must not reach the record. In 0x0B00501C the
             // same layout is used and the switch counts.
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_RkOpponents, 0u);
         EXPECT_EQ(c.m_Display->m_OptimizePartialDynaGeom, 0u);
     }},
    {"0x0B00501C",
     [](Encoder& e) {
         Chunk(e, 0x0B00501C, [](Encoder& c) {
             RkChunk(c, 1, 0);
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) { EXPECT_EQ(c.m_Display->m_OptimizePartialDynaGeom, 1u); }},
    {"0x0B00501F level 0",
     [](Encoder& e) {
         Chunk(e, 0x0B00501F, [](Encoder& c) {
             DisplayBlock(c, true, 0);
             ShadowTail(c);
             c.U32(2);
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) {
         const CSystemConfigDisplay& d = *c.m_Display;
         EXPECT_EQ(d.m_Preset, 1u);
         EXPECT_EQ(d.m_TexturesQuality, 0u);
         EXPECT_EQ(d.m_VertexProcess, 2u);
         EXPECT_EQ(d.m_OptimizePartialDynaGeom, 1u);
     }},
    {"0x0B005021",
     [](Encoder& e) {
         // Sets the freezing of unused axes to 0, so that the older chunk, which has no such
         // value, can be seen to put it back to 1.
         Chunk(e, 0x0B005022, [](Encoder& c) {
             c.Float(0.1f);
             c.Float(2.0f);
             c.Bool(0);
             c.Bool(0);
         });
         Chunk(e, 0x0B005021, [](Encoder& c) {
             c.Float(0.3f);
             c.Float(2.5f);
             c.Bool(1);
         });
     },
     [](const CSystemConfig& c) {
         EXPECT_EQ(c.m_InputsDeadZone, 0.3f);
         EXPECT_EQ(c.m_InputsAlternateMethod, 1u);
         EXPECT_EQ(c.m_InputsFreezeUnusedAxes, 1u);
     }},
    {"0x0B005003 unframed reads nothing",
     [](Encoder& e) {
         // Only the id is written, without mark, size or data. The reader has to go on directly
         // with the next id, which the chunk after it proves.
         e.Hex(0x0B005003);
         Chunk(e, 0x0B00500C, [](Encoder& c) { c.Bool(1); });
     },
     [](const CSystemConfig& c) { EXPECT_EQ(c.m_IsIgnorePlayerSkins, 1u); }},

    // The display record's own older chunks.
    {"display 0x0B013000",
     [](Encoder& e) {
         DisplayChunks(e, [](Encoder& b) {
             Chunk(b, 0x0B013000, [](Encoder& c) {
                 DisplayBlock(c, true, 1);
                 ShadowTail(c);
                 c.U32(1);
                 c.Bool(1);
             });
         });
     },
     [](const CSystemConfig& c) {
         ExpectBlock(*c.m_Display, 3);
         ExpectLowPreset(*c.m_Display);
         ExpectShadowTail(*c.m_Display);
         EXPECT_EQ(c.m_Display->m_VertexProcess, 1u);
         EXPECT_EQ(c.m_Display->m_OptimizePartialDynaGeom, 1u);
     }},
    {"display 0x0B013002 old level 2",
     [](Encoder& e) {
         DisplayChunks(e, [](Encoder& b) {
             Chunk(b, 0x0B013002, [](Encoder& c) {
                 c.U32(0);
                 c.U32(0);
                 c.U32(0);
                 c.U32(0);
                 c.U32(2);
             });
         });
     },
     [](const CSystemConfig& c) {
         // This older numbering has its own mapping: level 2 gives preset 4, while the levels of
         // the settings chunks would give preset 3.
         EXPECT_EQ(c.m_Display->m_Preset, 4u);
         EXPECT_EQ(c.m_Display->m_TexturesQuality, 3u);
     }},
    {"display 0x0B013002 old level 7",
     [](Encoder& e) {
         DisplayChunks(e, [](Encoder& b) {
             // In this chunk a level of 7 ends at preset 1, whereas a high level in a settings
             // chunk leads to the automatic choice.
             Chunk(b, 0x0B013002, [](Encoder& c) {
                 c.U32(0);
                 c.U32(0);
                 c.U32(0);
                 c.U32(0);
                 c.U32(7);
             });
         });
     },
     [](const CSystemConfig& c) { EXPECT_EQ(c.m_Display->m_Preset, 1u); }},
    {"display 0x0B01300C then 0x0B013006",
     [](Encoder& e) {
         DisplayChunks(e, [](Encoder& b) {
             // The chunks apply in file order, not in id order. The first one ends with 3, but the
             // anisotropy must be the 2 of the second, which comes later in the file.
             Chunk(b, 0x0B01300C, [](Encoder& c) {
                 c.Bool(1);
                 c.U32(0);
                 c.U32(2);
                 c.U32(1);
                 c.U32(2);
                 c.U32(4);
                 c.U32(3);
             });
             Chunk(b, 0x0B013006, [](Encoder& c) { c.U32(2); });
         });
     },
     [](const CSystemConfig& c) {
         const CSystemConfigDisplay& d = *c.m_Display;
         EXPECT_EQ(d.m_Customize, 1u);
         EXPECT_EQ(d.m_TexturesQuality, 2u);
         EXPECT_EQ(d.m_ShaderQuality, 1u);
         EXPECT_EQ(d.m_MaxFiltering, 2u);
         EXPECT_EQ(d.m_Shadows, 4u);
         EXPECT_EQ(d.m_AnisoQuality, 2u);
     }},
    {"display 0x0B013007 level 4",
     [](Encoder& e) {
         DisplayChunks(e, [](Encoder& b) {
             // The two fours are the shadows and the level. As the level keeps the values of the
             // chunk, even a filtering of 0 must arrive unchanged.
             Chunk(b, 0x0B013007, [](Encoder& c) {
                 c.U32(1);
                 c.U32(3);
                 c.U32(0);
                 c.U32(4);
                 c.U32(4);
                 c.U32(3);
             });
         });
     },
     [](const CSystemConfig& c) {
         const CSystemConfigDisplay& d = *c.m_Display;
         EXPECT_EQ(d.m_Customize, 1u);
         EXPECT_EQ(d.m_Preset, 0u);
         EXPECT_EQ(d.m_TexturesQuality, 1u);
         EXPECT_EQ(d.m_ShaderQuality, 3u);
         EXPECT_EQ(d.m_MaxFiltering, 0u);
         EXPECT_EQ(d.m_Shadows, 4u);
         EXPECT_EQ(d.m_AnisoQuality, 3u);
     }},
};

class ConfigLegacy : public testing::Test
{
protected:
    // Has to stand before m_Environment, which is built from its path.
    sys_test::Scratch m_Scratch;
    config_test::SettingsEnvironment m_Environment{m_Scratch.m_Native};
    void SetUp() override { config_test::SetDevice(config_test::kReferenceDevice); }
};

} // namespace

TEST_F(ConfigLegacy, each_chunk_of_an_older_version_lands_in_its_members)
{
    for (const LegacyCase& row : s_LegacyCases)
    {
        SCOPED_TRACE(row.m_Name);
        Encoder file{false, Encoder::Header(false, 0x0B005000)};
        row.m_Body(file);
        file.End();
        CMwNod* loaded = KvnReadImage(file.m_Out);
        // An assertion leaves the whole test, so a row that does not load also ends the loop; the
        // trace names the row.
        ASSERT_NE(loaded, nullptr) << TakeKvnLog();
        // The cast below does not check the type, so the class is confirmed first.
        ASSERT_EQ(loaded->GetClassId(), kSystemClassId_CSystemConfig);
        row.m_Check(*static_cast<CSystemConfig*>(loaded));
        loaded->Release();
    }
}

TEST_F(ConfigLegacy, an_enumeration_out_of_range_is_stored_as_read)
{
    Encoder file{false, Encoder::Header(false, 0x0B005000)};
    // The number is above 2147483647, so it also shows that the value is neither limited nor
    // treated as signed on its way into the record.
    Chunk(file, 0x0B005025, [](Encoder& c) { c.U32(4000000000u); });
    file.End();
    CMwNod* loaded = KvnReadImage(file.m_Out);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<CSystemConfig*>(loaded)->m_AudioSpeakerConfig, 4000000000u);
    loaded->Release();
}

TEST_F(ConfigLegacy, truncated_and_foreign_files_fail_with_a_line_and_a_newer_version_is_refused)
{
    Encoder good{false, Encoder::Header(false, 0x0B005000)};
    Chunk(good, 0x0B005005, [](Encoder& c) {
        c.U32(1);
        c.U32(1);
        c.U32(1);
    });
    good.End();
    const std::string bytes = good.m_Out;
    TakeKvnLog();
    // The whole image has 53 bytes: 25 of header, a frame of 12, three values of 4 and the closing
    // mark. The cuts keep 52, 47, 40 and 30 bytes and so end inside the closing mark, the third
    // value, the first value and the mark of the frame.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 6, size_t(40), size_t(30)})
    {
        SCOPED_TRACE(cut);
        EXPECT_EQ(KvnReadImage(bytes.substr(0, cut)), nullptr);
        // Taking the log also empties it, so each cut has to produce a line of its own.
        EXPECT_NE(TakeKvnLog(), "");
    }
    std::string newer = bytes;
    // The fourth byte holds the low half of the format version, which is 6 in these files.
    newer[3] = 7;
    EXPECT_EQ(KvnReadImage(newer), nullptr);

    // A chunk whose size claims more than the file holds.
    Encoder lying{false, Encoder::Header(false, 0x0B005000)};
    // The frame is written by hand because Chunk would put in the true size. The mark is the same
    // four bytes, 50494b53, that frames the other chunks.
    lying.Hex(0x0B005009);
    lying.U32(0x534B4950);
    // The value is below 2147483648, so it stays positive even as a signed number, and only a
    // comparison with what is left of the file can catch it.
    lying.U32(0x7FFFFFF0);
    lying.U32(0x7FFFFFF0); // a string length far past the end
    EXPECT_EQ(KvnReadImage(lying.m_Out), nullptr);
    EXPECT_NE(TakeKvnLog(), "");
}
